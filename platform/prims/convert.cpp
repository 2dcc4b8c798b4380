#include "platform/prims/convert.h"

#include <cstddef>
#include <type_traits>

// The row kernels are plain loops that the compiler vectorises; each is cloned for AVX2 and
// for the baseline, and the loader picks the clone once. Every result is an exact integer
// function of its input, so the clones agree to the bit.
#define KX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

namespace {

template <class T>
T* RowAt(T* base, int32_t step, int32_t y) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + std::ptrdiff_t(y) * step);
}

IppStatus CheckRegion(PlaneSize size, int32_t srcStep, int32_t dstStep) {
  if (size.width <= 0 || size.height <= 0) return kStsSizeErr;
  if (srcStep <= 0 || dstStep <= 0) return kStsStepErr;
  return kStsNoErr;
}

// NaN fails the first test and becomes 0; the clamp keeps the truncation in range.
inline int32_t TruncSaturate(float v, float ceiling) {
  float c = v > 0.0f ? v : 0.0f;
  c = c < ceiling ? c : ceiling;
  return int32_t(c);
}

KX_VECTOR_CLONES void Rows8u32f(const uint8_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                                PlaneSize size) {
  for (int32_t y = 0; y < size.height; ++y) {
    const uint8_t* __restrict s = RowAt(src, srcStep, y);
    float* __restrict d = RowAt(dst, dstStep, y);
    for (int32_t x = 0; x < size.width; ++x) d[x] = float(s[x]);
  }
}

KX_VECTOR_CLONES void Rows16u32f(const uint16_t* src, int32_t srcStep, float* dst,
                                 int32_t dstStep, PlaneSize size) {
  for (int32_t y = 0; y < size.height; ++y) {
    const uint16_t* __restrict s = RowAt(src, srcStep, y);
    float* __restrict d = RowAt(dst, dstStep, y);
    for (int32_t x = 0; x < size.width; ++x) d[x] = float(s[x]);
  }
}

KX_VECTOR_CLONES void Rows32f8u(const float* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                                PlaneSize size) {
  for (int32_t y = 0; y < size.height; ++y) {
    const float* __restrict s = RowAt(src, srcStep, y);
    uint8_t* __restrict d = RowAt(dst, dstStep, y);
    for (int32_t x = 0; x < size.width; ++x) d[x] = uint8_t(TruncSaturate(s[x], 255.0f));
  }
}

KX_VECTOR_CLONES void Rows32f16u(const float* src, int32_t srcStep, uint16_t* dst,
                                 int32_t dstStep, PlaneSize size, float ceiling) {
  for (int32_t y = 0; y < size.height; ++y) {
    const float* __restrict s = RowAt(src, srcStep, y);
    uint16_t* __restrict d = RowAt(dst, dstStep, y);
    for (int32_t x = 0; x < size.width; ++x) d[x] = uint16_t(TruncSaturate(s[x], ceiling));
  }
}

template <class T>
inline void SplitRows(const T* src, int32_t srcStep, T* const dst[3], int32_t dstStep,
                      PlaneSize size) {
  for (int32_t y = 0; y < size.height; ++y) {
    const T* __restrict s = RowAt(src, srcStep, y);
    T* __restrict d0 = RowAt(dst[0], dstStep, y);
    T* __restrict d1 = RowAt(dst[1], dstStep, y);
    T* __restrict d2 = RowAt(dst[2], dstStep, y);
    for (int32_t x = 0; x < size.width; ++x) {
      d0[x] = s[3 * x];
      d1[x] = s[3 * x + 1];
      d2[x] = s[3 * x + 2];
    }
  }
}

template <class T>
inline void MergeRows(const T* const src[3], int32_t srcStep, T* dst, int32_t dstStep,
                      PlaneSize size) {
  for (int32_t y = 0; y < size.height; ++y) {
    const T* __restrict s0 = RowAt(src[0], srcStep, y);
    const T* __restrict s1 = RowAt(src[1], srcStep, y);
    const T* __restrict s2 = RowAt(src[2], srcStep, y);
    T* __restrict d = RowAt(dst, dstStep, y);
    for (int32_t x = 0; x < size.width; ++x) {
      d[3 * x] = s0[x];
      d[3 * x + 1] = s1[x];
      d[3 * x + 2] = s2[x];
    }
  }
}

KX_VECTOR_CLONES void Split8u(const uint8_t* src, int32_t srcStep, uint8_t* const dst[3],
                              int32_t dstStep, PlaneSize size) {
  SplitRows(src, srcStep, dst, dstStep, size);
}
KX_VECTOR_CLONES void Split16u(const uint16_t* src, int32_t srcStep, uint16_t* const dst[3],
                               int32_t dstStep, PlaneSize size) {
  SplitRows(src, srcStep, dst, dstStep, size);
}
KX_VECTOR_CLONES void Split32f(const float* src, int32_t srcStep, float* const dst[3],
                               int32_t dstStep, PlaneSize size) {
  SplitRows(src, srcStep, dst, dstStep, size);
}
KX_VECTOR_CLONES void Merge8u(const uint8_t* const src[3], int32_t srcStep, uint8_t* dst,
                              int32_t dstStep, PlaneSize size) {
  MergeRows(src, srcStep, dst, dstStep, size);
}
KX_VECTOR_CLONES void Merge16u(const uint16_t* const src[3], int32_t srcStep, uint16_t* dst,
                               int32_t dstStep, PlaneSize size) {
  MergeRows(src, srcStep, dst, dstStep, size);
}
KX_VECTOR_CLONES void Merge32f(const float* const src[3], int32_t srcStep, float* dst,
                               int32_t dstStep, PlaneSize size) {
  MergeRows(src, srcStep, dst, dstStep, size);
}

template <class T>
bool AnyNull(T* const planes[3]) {
  return !planes || !planes[0] || !planes[1] || !planes[2];
}

}  // namespace

IppStatus ConvertPlane8u32f(const uint8_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                            PlaneSize size) {
  if (!src || !dst) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  Rows8u32f(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}

IppStatus ConvertPlane16u32f(const uint16_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                             PlaneSize size) {
  if (!src || !dst) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  Rows16u32f(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}

IppStatus ConvertPlane32f8u(const float* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                            PlaneSize size, int32_t roundMode) {
  if (!src || !dst) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  if (roundMode != kRoundZero) return kStsRoundModeErr;
  Rows32f8u(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}

IppStatus ConvertPlane32f16u(const float* src, int32_t srcStep, uint16_t* dst, int32_t dstStep,
                             PlaneSize size, int32_t roundMode) {
  return ConvertPlane32f16uCeiling(src, srcStep, dst, dstStep, size, roundMode, 65535);
}

IppStatus ConvertPlane32f16uCeiling(const float* src, int32_t srcStep, uint16_t* dst,
                                    int32_t dstStep, PlaneSize size, int32_t roundMode,
                                    uint16_t ceiling) {
  if (!src || !dst) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  if (roundMode != kRoundZero) return kStsRoundModeErr;
  Rows32f16u(src, srcStep, dst, dstStep, size, float(ceiling));
  return kStsNoErr;
}

IppStatus SplitC3P3_8u(const uint8_t* src, int32_t srcStep, uint8_t* const dst[3],
                       int32_t dstStep, PlaneSize size) {
  if (!src || AnyNull(dst)) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  Split8u(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}

IppStatus SplitC3P3_16u(const uint16_t* src, int32_t srcStep, uint16_t* const dst[3],
                        int32_t dstStep, PlaneSize size) {
  if (!src || AnyNull(dst)) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  Split16u(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}

IppStatus SplitC3P3_32f(const float* src, int32_t srcStep, float* const dst[3], int32_t dstStep,
                        PlaneSize size) {
  if (!src || AnyNull(dst)) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  Split32f(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}

IppStatus MergeP3C3_8u(const uint8_t* const src[3], int32_t srcStep, uint8_t* dst,
                       int32_t dstStep, PlaneSize size) {
  if (AnyNull(src) || !dst) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  Merge8u(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}

IppStatus MergeP3C3_16u(const uint16_t* const src[3], int32_t srcStep, uint16_t* dst,
                        int32_t dstStep, PlaneSize size) {
  if (AnyNull(src) || !dst) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  Merge16u(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}

IppStatus MergeP3C3_32f(const float* const src[3], int32_t srcStep, float* dst, int32_t dstStep,
                        PlaneSize size) {
  if (AnyNull(src) || !dst) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  Merge32f(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}
