// The loops under every per-pixel primitive: argument checks, row addressing, and the plane
// drivers that choose between the in-place and the separate-planes path. The row kernels
// are plain loops over contiguous floats that the compiler vectorises; `__restrict` is only
// promised where the planes are distinct, and a plane given as both source and destination
// takes the in-place kernel, which reads each pixel before writing it.
// Internal to the primitives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "platform/prims/types.h"

// Hot entry points are compiled for AVX2 and for the x86-64 baseline; the loader picks one.
// Both compute the same IEEE operations (no contraction, no reassociation), so they give the
// same bits. The choice needs the ELF loader's indirect functions; a Windows library keeps
// the baseline, which gives those same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__)
#define KX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KX_VECTOR_CLONES
#endif
#define KX_ALWAYS_INLINE inline __attribute__((always_inline))

namespace kx::prims {

// NULL first, then the size, then every step: the order in which the statuses are reported.
inline IppStatus CheckArgs(std::initializer_list<const void*> pointers, PlaneSize size,
                           std::initializer_list<int32_t> steps) {
  for (const void* p : pointers) {
    if (!p) return kStsNullPtrErr;
  }
  if (size.width <= 0 || size.height <= 0) return kStsSizeErr;
  for (int32_t s : steps) {
    if (s <= 0) return kStsStepErr;
  }
  return kStsNoErr;
}

template <class T>
KX_ALWAYS_INLINE T* RowOf(T* plane, int32_t step, int32_t row) {
  using Byte = std::conditional_t<std::is_const_v<T>, const char, char>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(plane) + ptrdiff_t(row) * step);
}

template <class F>
KX_ALWAYS_INLINE void MapRow(const float* __restrict s, float* __restrict d, int32_t n, F f) {
  for (int32_t i = 0; i < n; ++i) d[i] = f(s[i]);
}

template <class F>
KX_ALWAYS_INLINE void MapRowInPlace(float* d, int32_t n, F f) {
  for (int32_t i = 0; i < n; ++i) d[i] = f(d[i]);
}

template <class F>
KX_ALWAYS_INLINE void ZipRow(const float* __restrict a, const float* __restrict b, float* __restrict d, int32_t n,
                             F f) {
  for (int32_t i = 0; i < n; ++i) d[i] = f(a[i], b[i]);
}

// d = f(a, d): the destination is the second operand.
template <class F>
KX_ALWAYS_INLINE void ZipRowIntoSecond(const float* __restrict a, float* __restrict d, int32_t n, F f) {
  for (int32_t i = 0; i < n; ++i) d[i] = f(a[i], d[i]);
}

inline bool SamePlane(const float* a, int32_t aStep, const float* b, int32_t bStep) {
  return a == b && aStep == bStep;
}

// dst = f(src) over the region; dst may be src.
template <class F>
KX_ALWAYS_INLINE void MapPlane(const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size, F f) {
  if (SamePlane(src, srcStep, dst, dstStep)) {
    for (int32_t y = 0; y < size.height; ++y) MapRowInPlace(RowOf(dst, dstStep, y), size.width, f);
  } else {
    for (int32_t y = 0; y < size.height; ++y) {
      MapRow(RowOf(src, srcStep, y), RowOf(dst, dstStep, y), size.width, f);
    }
  }
}

// dst = f(src1, src2) over the region; dst may be either source, or both.
template <class F>
KX_ALWAYS_INLINE void ZipPlane(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, float* dst,
                               int32_t dstStep, PlaneSize size, F f) {
  const bool into1 = SamePlane(src1, src1Step, dst, dstStep);
  const bool into2 = SamePlane(src2, src2Step, dst, dstStep);
  for (int32_t y = 0; y < size.height; ++y) {
    float* d = RowOf(dst, dstStep, y);
    if (into1 && into2) {
      MapRowInPlace(d, size.width, [f](float x) { return f(x, x); });
    } else if (into2) {
      ZipRowIntoSecond(RowOf(src1, src1Step, y), d, size.width, f);
    } else if (into1) {
      ZipRowIntoSecond(RowOf(src2, src2Step, y), d, size.width, [f](float b, float a) { return f(a, b); });
    } else {
      ZipRow(RowOf(src1, src1Step, y), RowOf(src2, src2Step, y), d, size.width, f);
    }
  }
}

}  // namespace kx::prims
