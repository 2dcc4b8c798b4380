/*
 * Resizes float planes linearly from tables built once. ResizeLinearInit writes a header, then two
 * source indices and a fraction for each destination column and row. ResizeGetBufferSize and
 * ResizeLinear32f both check the header's marker and use its destination size. The resize cuts the
 * tile's rows into stripes, each with its own buffer slice; a stripe resizes source rows along x
 * into a two-row cache and blends two cached rows into each output row.
 */
#include "platform/prims/resize.h"

#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/prims/stripes.h"
#include "platform/prims/simd_path.h"

namespace kx::prims {
#define KX_SIMD_KERNELS "platform/prims/resize_simd.inl"
#include "platform/prims/simd_instantiate.inl"
#undef KX_SIMD_KERNELS
}  // namespace kx::prims

namespace {

using kx::prims::SimdPath;

// Written by the set-up and checked before any other use; a spec without it gives -13.
constexpr uint32_t kSpecMagic = 0x4B585253u;
constexpr int64_t kHeaderBytes = 64;
// Cached rows are rounded up to a multiple of 16 floats: a width of 100 takes 112.
constexpr int32_t kRowAlignFloats = 16;
constexpr int32_t kMaxStripes = 64;

struct SpecHeader {
  uint32_t magic;
  PlaneSize src;
  PlaneSize dst;
};

// The set-up block (spec): per destination column the two source columns and the fraction, then
// the same per destination row.
struct Tables {
  int32_t* x0;
  int32_t* x1;
  float* fx;
  int32_t* y0;
  int32_t* y1;
  float* fy;
};

// Lays the six arrays back to back after the header: three of dst.width entries, then three of
// dst.height, at 4 bytes each. The const_cast lets a read-only spec give the same pointers.
template <class Byte>
Tables TablesOf(Byte* spec, PlaneSize dst) {
  auto at = [&](int64_t offset) { return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(spec)) + offset; };
  const int64_t w = dst.width, h = dst.height;
  Tables t;
  t.x0 = reinterpret_cast<int32_t*>(at(kHeaderBytes));
  t.x1 = t.x0 + w;
  t.fx = reinterpret_cast<float*>(t.x1 + w);
  t.y0 = reinterpret_cast<int32_t*>(t.fx + w);
  t.y1 = t.y0 + h;
  t.fy = reinterpret_cast<float*>(t.y1 + h);
  return t;
}

// Each column and each row takes 12 bytes, for two indices and a fraction: a 640 x 480 destination
// takes 64 + 12 x 1120 = 13504 bytes.
int64_t SpecBytes(PlaneSize dst) { return kHeaderBytes + 12 * (int64_t(dst.width) + dst.height); }

int32_t RowFloats(PlaneSize dst) { return (dst.width + kRowAlignFloats - 1) / kRowAlignFloats * kRowAlignFloats; }

// The stripe limit shared by the buffer query and the resize: the processor count, clamped to 1 ..
// 64.
int32_t StripeCapacity() { return std::clamp(omp_get_num_procs(), 1, kMaxStripes); }

// Source positions of n destination pixels over a source of `size` pixels.
void FillAxis(int32_t size, int32_t n, int32_t* i0, int32_t* i1, float* f) {
  // Example, 4 source pixels to 8: the scale is 0.5. d = 1 gives s = 0.25, so pixels 0 and 1 with
  // fraction 0.25. d = 7 gives s = 3.25, whose floor 3 equals size - 1, so both indices are 3 and
  // the fraction is 0.
  const double scale = double(size) / double(n);
  for (int32_t d = 0; d < n; ++d) {
    const double s = (d + 0.5) * scale - 0.5;
    const double fl = std::floor(s);
    // Both edge branches keep every index within 0 .. size - 1 and set the fraction to 0.
    if (s <= 0.0) {
      i0[d] = i1[d] = 0;
      f[d] = 0.0f;
    } else if (fl >= size - 1) {
      i0[d] = i1[d] = size - 1;
      f[d] = 0.0f;
    } else {
      i0[d] = int32_t(fl);
      i1[d] = i0[d] + 1;
      f[d] = float(s - fl);
    }
  }
}

struct Kernels {
  void (*row)(const float*, const int32_t*, const int32_t*, const float*, float*, int32_t);
  void (*column)(const float*, const float*, float, float*, int32_t);
};

Kernels PickKernels() {
  switch (kx::prims::ActiveSimdPath()) {
    case SimdPath::kAvx512: return {kx::prims::avx512::ResizeRowPass, kx::prims::avx512::ResizeColumnPass};
    case SimdPath::kAvx2: return {kx::prims::avx2::ResizeRowPass, kx::prims::avx2::ResizeColumnPass};
    default: return {kx::prims::sse2::ResizeRowPass, kx::prims::sse2::ResizeColumnPass};
  }
}

}  // namespace

IppStatus ResizeGetSize(PlaneSize srcSize, PlaneSize dstSize, int32_t interpolation, int32_t antialiasing,
                        int32_t* specSize, int32_t* initBufferSize) {
  if (!specSize || !initBufferSize) return kStsNullPtrErr;
  if (srcSize.width <= 0 || srcSize.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0) return kStsSizeErr;
  if (interpolation != kInterpolationLinear || antialiasing != 0) return kStsBadArgErr;
  const int64_t bytes = SpecBytes(dstSize);
  if (bytes > std::numeric_limits<int32_t>::max()) return kStsSizeErr;
  *specSize = int32_t(bytes);
  *initBufferSize = 0;
  return kStsNoErr;
}

IppStatus ResizeLinearInit(PlaneSize srcSize, PlaneSize dstSize, uint8_t* spec) {
  if (!spec) return kStsNullPtrErr;
  if (srcSize.width <= 0 || srcSize.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0) return kStsSizeErr;
  if (SpecBytes(dstSize) > std::numeric_limits<int32_t>::max()) return kStsSizeErr;
  const SpecHeader h{kSpecMagic, srcSize, dstSize};
  std::memcpy(spec, &h, sizeof h);
  const Tables t = TablesOf(spec, dstSize);
  FillAxis(srcSize.width, dstSize.width, t.x0, t.x1, t.fx);
  FillAxis(srcSize.height, dstSize.height, t.y0, t.y1, t.fy);
  return kStsNoErr;
}

IppStatus ResizeGetBufferSize(const uint8_t* spec, PlaneSize dstSize, int32_t channels, int32_t* bufferSize) {
  if (!spec || !bufferSize) return kStsNullPtrErr;
  if (dstSize.width <= 0 || dstSize.height <= 0) return kStsSizeErr;
  if (channels != 1) return kStsNumChannelsErr;
  SpecHeader h;
  std::memcpy(&h, spec, sizeof h);
  if (h.magic != kSpecMagic) return kStsContextMatchErr;
  // Room for the set-up's whole destination width, whatever tile is asked for.
  const int64_t bytes = int64_t(StripeCapacity()) * 2 * RowFloats(h.dst) * 4;
  // Two cached rows for each possible stripe, for the set-up's whole width: 8 processors and a
  // width of 100 take 8 x 2 x 112 x 4 = 7168 bytes.
  if (bytes > std::numeric_limits<int32_t>::max()) return kStsSizeErr;
  *bufferSize = int32_t(bytes);
  return kStsNoErr;
}

IppStatus ResizeLinear32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlanePoint dstOffset,
                          PlaneSize dstSize, int32_t border, const float* /*borderValue*/, const uint8_t* spec,
                          uint8_t* buffer) {
  if (!src || !dst || !spec || !buffer) return kStsNullPtrErr;
  if (dstSize.width <= 0 || dstSize.height <= 0) return kStsSizeErr;
  if (srcStep <= 0 || dstStep <= 0) return kStsStepErr;
  if (border != kBorderReplicate) return kStsBorderErr;
  SpecHeader h;
  std::memcpy(&h, spec, sizeof h);
  if (h.magic != kSpecMagic) return kStsContextMatchErr;
  // Summed in 64 bits, so an offset near the int32 limit cannot wrap past the check.
  if (dstOffset.x < 0 || dstOffset.y < 0 || int64_t(dstOffset.x) + dstSize.width > h.dst.width ||
      int64_t(dstOffset.y) + dstSize.height > h.dst.height) {
    return kStsSizeErr;
  }

  const Tables t = TablesOf(spec, h.dst);
  const Kernels kernels = PickKernels();
  const int32_t rowFloats = RowFloats(h.dst);
  // Capped by StripeCapacity, the same count the buffer query multiplied by, so every stripe index
  // has its own slice of the buffer.
  const int32_t stripes =
      kx::prims::StripeCount(dstSize.height, dstSize.width, 1, kx::prims::kMinStripePixels, StripeCapacity());
  const char* s = reinterpret_cast<const char*>(src);
  char* d = reinterpret_cast<char*>(dst);
  // Shifted by the tile's offset, so the row kernel's column 0 is the tile's first column.
  const int32_t* x0 = t.x0 + dstOffset.x;
  const int32_t* x1 = t.x1 + dstOffset.x;
  const float* fx = t.fx + dstOffset.x;

  kx::ParallelFor(stripes, [&](int64_t stripe) {
    const int32_t a = kx::prims::StripeBegin(dstSize.height, stripe, stripes);
    const int32_t b = kx::prims::StripeBegin(dstSize.height, stripe + 1, stripes);
    // Source row j, resized along the row, lives in buffer (j & 1); two consecutive rows never
    // share one.
    float* rows[2];
    rows[0] = reinterpret_cast<float*>(buffer) + int64_t(stripe) * 2 * rowFloats;
    rows[1] = rows[0] + rowFloats;
    int32_t held[2] = {-1, -1};
    auto resized = [&](int32_t j) {
      float* r = rows[j & 1];
      // A row is resized only when its slot holds another one. Source indices never fall as
      // destination rows advance, so neighbouring output rows reuse rows already cached.
      if (held[j & 1] != j) {
        kernels.row(reinterpret_cast<const float*>(s + ptrdiff_t(j) * srcStep), x0, x1, fx, r, dstSize.width);
        held[j & 1] = j;
      }
      return r;
    };
    for (int32_t y = a; y < b; ++y) {
      const int32_t oy = dstOffset.y + y;
      float* out = reinterpret_cast<float*>(d + ptrdiff_t(y) * dstStep);
      const float* r0 = resized(t.y0[oy]);
      // Equal indices occur only at the edges, where the fraction is 0, so the row is copied as it
      // stands.
      if (t.y1[oy] == t.y0[oy]) {
        std::memcpy(out, r0, size_t(dstSize.width) * 4);
      } else {
        // y1 = y0 + 1 lies in the other slot, so fetching it leaves r0 intact.
        kernels.column(r0, resized(t.y1[oy]), t.fy[oy], out, dstSize.width);
      }
    }
  });
  return kStsNoErr;
}
