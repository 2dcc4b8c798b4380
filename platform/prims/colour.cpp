/*
 * Converts float colour data three ways: the 3 x 4 colour twist, interleaved RGB to L*a*b*, and L*
 * alone from three planes. Each entry point checks its arguments, picks the row kernel for the
 * active vector path once, and then ForEachRow hands row stripes to ForRowStripes, calling that
 * kernel once per row. The scalar helpers come before the kernel include so that the kernels can
 * see them.
 */
#include "platform/prims/colour.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/prims/maths.h"
#include "platform/prims/plane_loops.h"
#include "platform/prims/simd_path.h"
#include "platform/prims/stripes.h"

namespace kx::prims {

// The scalar forms, which the vector kernels below use for the pixels they leave.
namespace {

// The inputs arrive by value, so all three are read before any output is stored; this is what
// keeps a twist into its own source planes valid.
inline void TwistPixel(float a, float b, float c, float* d0, float* d1, float* d2, const float m[3][4]) {
  const float o0 = m[0][0] * a + m[0][1] * b + m[0][2] * c + m[0][3];
  const float o1 = m[1][0] * a + m[1][1] * b + m[1][2] * c + m[1][3];
  const float o2 = m[2][0] * a + m[2][1] * b + m[2][2] * c + m[2][3];
  *d0 = o0;
  *d1 = o1;
  *d2 = o2;
}

// The sRGB transfer function, decoded.
inline float Linear(float c) { return c <= 0.04045f ? c / 12.92f : Powf((c + 0.055f) / 1.055f, 2.4f); }

// The CIE 1976 companding of a white-relative tristimulus value.
inline float LabF(float t) {
  // kEpsilon is (6/29)^3, about 0.008856. At t = kEpsilon the linear branch gives (8 + 16) / 116 =
  // 6/29, the same as the cube root, so the two branches meet there.
  constexpr float kEpsilon = 216.0f / 24389.0f;
  constexpr float kKappa = 24389.0f / 27.0f;
  return t > kEpsilon ? Cbrtf(t) : (kKappa * t + 16.0f) / 116.0f;
}

inline void LabPixel(float cr, float cg, float cb, float* l, float* a, float* b) {
  const float r = Linear(cr), g = Linear(cg), bl = Linear(cb);
  // X and Z are divided by the D65 white, and Y's white is 1. For white (1, 1, 1) each row sums to
  // its white (0.95047, 1.0000001, 1.08883), so fx, fy and fz are about 1, giving L* ≈ 100 and a*,
  // b* ≈ 0.
  const float fx = LabF((0.4124564f * r + 0.3575761f * g + 0.1804375f * bl) / 0.95047f);
  const float fy = LabF(0.2126729f * r + 0.7151522f * g + 0.0721750f * bl);
  const float fz = LabF((0.0193339f * r + 0.1191920f * g + 0.9503041f * bl) / 1.08883f);
  *l = 116.0f * fy - 16.0f;
  *a = 500.0f * (fx - fy);
  *b = 200.0f * (fy - fz);
}

// Components the vector form of the L*a*b* conversion takes: far beyond any colour of the
// cube, while its power and root series stay exact to the float.
constexpr float kLabVectorRange = 16.0f;

// A NaN component makes its comparison false, so this returns false for it.
inline bool LabVectorDomain(float r, float g, float b) {
  return std::fabs(r) <= kLabVectorRange && std::fabs(g) <= kLabVectorRange && std::fabs(b) <= kLabVectorRange;
}

}  // namespace

// The avx512, avx2 and sse2 kernels named below come from this instantiation inside kx::prims.
#define KX_SIMD_KERNELS "platform/prims/colour_simd.inl"
#include "platform/prims/simd_instantiate.inl"
#undef KX_SIMD_KERNELS

}  // namespace kx::prims

namespace {

using kx::prims::CheckArgs;
using kx::prims::RowOf;
using kx::prims::SimdPath;

template <class Body>
void ForEachRow(PlaneSize roi, Body&& body) {
  kx::prims::ForRowStripes(roi.height, roi.width, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) body(y);
  });
}

using TwistRow = void (*)(const float*, const float*, const float*, float*, float*, float*, int32_t,
                          const float[3][4]);
using LabRow = void (*)(const float*, float*, int32_t);

// Any path other than AVX-512 or AVX2 falls back to the SSE2 kernel.
TwistRow ActiveTwistRow() {
  switch (kx::prims::ActiveSimdPath()) {
    case SimdPath::kAvx512: return kx::prims::avx512::ColourTwistRow;
    case SimdPath::kAvx2: return kx::prims::avx2::ColourTwistRow;
    default: return kx::prims::sse2::ColourTwistRow;
  }
}

using LightnessRow = void (*)(const float*, const float*, const float*, float*, int32_t);

LightnessRow ActiveLightnessRow() {
  switch (kx::prims::ActiveSimdPath()) {
    case SimdPath::kAvx512: return kx::prims::avx512::RgbToLightnessRow;
    case SimdPath::kAvx2: return kx::prims::avx2::RgbToLightnessRow;
    default: return kx::prims::sse2::RgbToLightnessRow;
  }
}

LabRow ActiveLabRow() {
  switch (kx::prims::ActiveSimdPath()) {
    case SimdPath::kAvx512: return kx::prims::avx512::RgbToLabRow;
    case SimdPath::kAvx2: return kx::prims::avx2::RgbToLabRow;
    default: return kx::prims::sse2::RgbToLabRow;
  }
}

}  // namespace

IppStatus ColorTwist32f_P3R(const float* const src[3], int32_t srcStep, float* const dst[3], int32_t dstStep,
                            PlaneSize roi, const float twist[3][4]) {
  // The pointer arrays must be checked before they are indexed; CheckArgs then checks the six
  // planes and the matrix.
  if (!src || !dst) return kStsNullPtrErr;
  if (IppStatus st = CheckArgs({src[0], src[1], src[2], dst[0], dst[1], dst[2], twist}, roi, {srcStep, dstStep})) {
    return st;
  }
  float m[3][4];
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 4; ++k) m[c][k] = twist[c][k];
  const TwistRow row = ActiveTwistRow();
  // Each row reads and writes only its own pixels, so the stripes can run on any thread in any
  // order.
  ForEachRow(roi, [&](int32_t y) {
    row(RowOf(src[0], srcStep, y), RowOf(src[1], srcStep, y), RowOf(src[2], srcStep, y), RowOf(dst[0], dstStep, y),
        RowOf(dst[1], dstStep, y), RowOf(dst[2], dstStep, y), roi.width, m);
  });
  return kStsNoErr;
}

IppStatus RGBToLab32f_C3R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi) {
  if (IppStatus st = CheckArgs({src, dst}, roi, {srcStep, dstStep})) return st;
  const LabRow row = ActiveLabRow();
  ForEachRow(roi, [&](int32_t y) { row(RowOf(src, srcStep, y), RowOf(dst, dstStep, y), roi.width); });
  return kStsNoErr;
}

IppStatus RGBToLabLightness32f_P3C1R(const float* const src[3], int32_t srcStep, float* dst, int32_t dstStep,
                                     PlaneSize roi) {
  // Only the src array needs this early check; dst is a plain pointer that CheckArgs covers.
  if (!src) return kStsNullPtrErr;
  if (IppStatus st = CheckArgs({src[0], src[1], src[2], dst}, roi, {srcStep, dstStep})) return st;
  const LightnessRow row = ActiveLightnessRow();
  ForEachRow(roi, [&](int32_t y) {
    row(RowOf(src[0], srcStep, y), RowOf(src[1], srcStep, y), RowOf(src[2], srcStep, y), RowOf(dst, dstStep, y),
        roi.width);
  });
  return kStsNoErr;
}
