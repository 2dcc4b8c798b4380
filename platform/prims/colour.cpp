#include "platform/prims/colour.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/prims/plane_loops.h"
#include "platform/prims/stripes.h"

namespace {

using kx::prims::CheckArgs;
using kx::prims::RowOf;

template <class Body>
void ForEachRow(PlaneSize roi, Body&& body) {
  kx::prims::ForRowStripes(roi.height, roi.width, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) body(y);
  });
}

// The sRGB transfer function, decoded.
inline float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The CIE 1976 companding of a white-relative tristimulus value.
inline float LabF(float t) {
  constexpr float kEpsilon = 216.0f / 24389.0f;
  constexpr float kKappa = 24389.0f / 27.0f;
  return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0f) / 116.0f;
}

}  // namespace

IppStatus ColorTwist32f_P3R(const float* const src[3], int32_t srcStep, float* const dst[3], int32_t dstStep,
                            PlaneSize roi, const float twist[3][4]) {
  if (!src || !dst) return kStsNullPtrErr;
  if (IppStatus st = CheckArgs({src[0], src[1], src[2], dst[0], dst[1], dst[2], twist}, roi, {srcStep, dstStep})) {
    return st;
  }
  float m[3][4];
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 4; ++k) m[c][k] = twist[c][k];
  ForEachRow(roi, [&](int32_t y) {
    const float* s0 = RowOf(src[0], srcStep, y);
    const float* s1 = RowOf(src[1], srcStep, y);
    const float* s2 = RowOf(src[2], srcStep, y);
    float* d0 = RowOf(dst[0], dstStep, y);
    float* d1 = RowOf(dst[1], dstStep, y);
    float* d2 = RowOf(dst[2], dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) {
      const float a = s0[x], b = s1[x], c = s2[x];
      const float o0 = m[0][0] * a + m[0][1] * b + m[0][2] * c + m[0][3];
      const float o1 = m[1][0] * a + m[1][1] * b + m[1][2] * c + m[1][3];
      const float o2 = m[2][0] * a + m[2][1] * b + m[2][2] * c + m[2][3];
      d0[x] = o0;
      d1[x] = o1;
      d2[x] = o2;
    }
  });
  return kStsNoErr;
}

IppStatus RGBToLab32f_C3R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize roi) {
  if (IppStatus st = CheckArgs({src, dst}, roi, {srcStep, dstStep})) return st;
  ForEachRow(roi, [&](int32_t y) {
    const float* s = RowOf(src, srcStep, y);
    float* d = RowOf(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) {
      const float r = Linear(s[3 * x]), g = Linear(s[3 * x + 1]), b = Linear(s[3 * x + 2]);
      const float fx = LabF((0.4124564f * r + 0.3575761f * g + 0.1804375f * b) / 0.95047f);
      const float fy = LabF(0.2126729f * r + 0.7151522f * g + 0.0721750f * b);
      const float fz = LabF((0.0193339f * r + 0.1191920f * g + 0.9503041f * b) / 1.08883f);
      d[3 * x] = 116.0f * fy - 16.0f;
      d[3 * x + 1] = 500.0f * (fx - fy);
      d[3 * x + 2] = 200.0f * (fy - fz);
    }
  });
  return kStsNoErr;
}
