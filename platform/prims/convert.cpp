/*
 * Converts one-plane images between 8-bit, 16-bit and float samples, and splits three-channel
 * interleaved rows into three planes or merges them back. Each public entry checks pointers first,
 * then region and steps through CheckRegion, then the rounding mode where there is one, and only
 * then passes the whole region to a row routine that finds each row by byte step through RowAt.
 * The narrowing routines pick an AVX2 or SSE2 row function once per call, and each of those ends
 * its row with the scalar TruncSaturate loop from wherever its vector loop stopped.
 */
#include "platform/prims/convert.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstddef>
#include <type_traits>

#include "platform/prims/plane_loops.h"
#include "platform/prims/simd_path.h"

// Most row kernels are plain loops that the compiler vectorises; each is cloned for AVX2 and
// for the baseline, and the loader picks the clone once. The float-to-integer rows, which the
// compiler vectorises poorly, carry SSE2 and AVX2 forms chosen by the primitives' vector path.
// Every result is an exact integer function of its input, so all paths agree to the bit.

namespace {

// Steps count bytes, so the pointer moves as a byte pointer of matching constness, and y is
// widened to ptrdiff_t before the multiply so the offset is not computed in 32 bits; with step
// 4096 and y 3, a float pointer moves 12288 bytes, 3072 floats.
template <class T>
T* RowAt(T* base, int32_t step, int32_t y) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + std::ptrdiff_t(y) * step);
}

// Size is tested before the steps, so a call with both wrong reports kStsSizeErr; a zero width or
// height is refused, not treated as nothing to do.
IppStatus CheckRegion(PlaneSize size, int32_t srcStep, int32_t dstStep) {
  if (size.width <= 0 || size.height <= 0) return kStsSizeErr;
  if (srcStep <= 0 || dstStep <= 0) return kStsStepErr;
  return kStsNoErr;
}

// NaN fails the first test and becomes 0; the clamp keeps the truncation in range.
inline int32_t TruncSaturate(float v, float ceiling) {
  // Example with ceiling 255: 300.7 clamps to 255, 12.9 truncates to 12, and -3.2 becomes 0.
  float c = v > 0.0f ? v : 0.0f;
  c = c < ceiling ? c : ceiling;
  // The cast is in range because c lies in [0, ceiling] and every caller passes a ceiling of at
  // most 65535.
  return int32_t(c);
}

KX_VECTOR_CLONES void Rows8u32f(const uint8_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                                PlaneSize size) {
  for (int32_t y = 0; y < size.height; ++y) {
    const uint8_t* __restrict s = RowAt(src, srcStep, y);
    float* __restrict d = RowAt(dst, dstStep, y);
    // Every 8-bit value is exactly representable as a float, so the result is exact.
    for (int32_t x = 0; x < size.width; ++x) d[x] = float(s[x]);
  }
}

KX_VECTOR_CLONES void Rows16u32f(const uint16_t* src, int32_t srcStep, float* dst,
                                 int32_t dstStep, PlaneSize size) {
  for (int32_t y = 0; y < size.height; ++y) {
    const uint16_t* __restrict s = RowAt(src, srcStep, y);
    float* __restrict d = RowAt(dst, dstStep, y);
    // Values up to 65535 are below 2^24, so each converts to float exactly.
    for (int32_t x = 0; x < size.width; ++x) d[x] = float(s[x]);
  }
}

// Float to integer rows: clamp into [0, ceiling] with max/min (max(NaN, 0) is 0), truncate,
// then narrow with saturating packs that never saturate, since the values are in range. The
// vector paths do per lane exactly what TruncSaturate does, and the tails use it.
void Row32f8uScalar(const float* s, uint8_t* d, int32_t n, int32_t x) {
  // Starts at x, the index where a vector loop stopped; with x equal to n it writes nothing.
  for (; x < n; ++x) d[x] = uint8_t(TruncSaturate(s[x], 255.0f));
}
void Row32f16uScalar(const float* s, uint16_t* d, int32_t n, int32_t x, float ceiling) {
  for (; x < n; ++x) d[x] = uint16_t(TruncSaturate(s[x], ceiling));
}

// Each iteration takes 16 floats as four groups of four: signed 32-to-16 packs pair the groups,
// values at most 255 pass unchanged, and an unsigned 16-to-8 pack yields 16 bytes in source order.
// A row of 37 runs two iterations to x = 32 and leaves 5 for the scalar loop.
void Row32f8uSse2(const float* s, uint8_t* d, int32_t n) {
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  auto lane = [&](int32_t x) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(s + x), zero), top));
  };
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i lo = _mm_packs_epi32(lane(x), lane(x + 4));
    const __m128i hi = _mm_packs_epi32(lane(x + 8), lane(x + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
  }
  Row32f8uScalar(s, d, n, x);
}

// SSE2 has no unsigned 32-to-16 pack: shift into the signed range, pack, shift back.
void Row32f16uSse2(const float* s, uint16_t* d, int32_t n, float ceiling) {
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(ceiling);
  // Example with ceiling 65535: 65535 - 32768 = 32767 packs to 0x7FFF and XOR 0x8000 gives 0xFFFF,
  // while 0 - 32768 packs to 0x8000 and XOR gives 0; the XOR on the top bit adds 32768 back modulo
  // 2^16.
  const __m128i bias32 = _mm_set1_epi32(32768), bias16 = _mm_set1_epi16(int16_t(0x8000));
  auto lane = [&](int32_t x) {
    const __m128i i = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(s + x), zero), top));
    return _mm_sub_epi32(i, bias32);
  };
  int32_t x = 0;
  // Eight floats per iteration; the remaining width under 8 goes to the scalar loop.
  for (; x + 8 <= n; x += 8) {
    const __m128i packed = _mm_xor_si128(_mm_packs_epi32(lane(x), lane(x + 4)), bias16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), packed);
  }
  Row32f16uScalar(s, d, n, x, ceiling);
}

// Loads eight floats at p and clamps them to [0, top] before truncating, so the conversion only
// ever sees in-range values.
__attribute__((target("avx2"))) inline __m256i ClampTruncAvx2(const float* p, __m256 top) {
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(p), _mm256_setzero_ps()), top));
}

__attribute__((target("avx2"))) void Row32f8uAvx2(const float* s, uint8_t* d, int32_t n) {
  const __m256 top = _mm256_set1_ps(255.0f);
  // The packs work within 128-bit halves; this puts the 32 bytes back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    // AVX2 has an unsigned 32-to-16 pack, so no bias is needed here, unlike the SSE2 row.
    const __m256i lo = _mm256_packus_epi32(ClampTruncAvx2(s + x, top), ClampTruncAvx2(s + x + 8, top));
    const __m256i hi =
        _mm256_packus_epi32(ClampTruncAvx2(s + x + 16, top), ClampTruncAvx2(s + x + 24, top));
    // After both packs the eight dwords hold floats 0-3, 8-11, 16-19, 24-27, 4-7, 12-15, 20-23,
    // 28-31; gathering dwords 0, 4, 1, 5, 2, 6, 3, 7 restores 0-31.
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), bytes);
  }
  Row32f8uScalar(s, d, n, x);
}

__attribute__((target("avx2"))) void Row32f16uAvx2(const float* s, uint16_t* d, int32_t n,
                                                   float ceiling) {
  const __m256 top = _mm256_set1_ps(ceiling);
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m256i packed =
        _mm256_packus_epi32(ClampTruncAvx2(s + x, top), ClampTruncAvx2(s + x + 8, top));
    // 0xD8 picks 64-bit quarters 0, 2, 1, 3: the pack leaves floats 0-3, 8-11, 4-7, 12-15 in the
    // four quarters, and swapping the middle two restores 0-15.
    const __m256i words = _mm256_permute4x64_epi64(packed, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), words);
  }
  Row32f16uScalar(s, d, n, x, ceiling);
}

void Rows32f8u(const float* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, PlaneSize size) {
  // Every path except kSse2 uses the AVX2 rows; the choice is made once, outside the row loop.
  const bool avx2 = kx::prims::ActiveSimdPath() != kx::prims::SimdPath::kSse2;
  for (int32_t y = 0; y < size.height; ++y) {
    const float* s = RowAt(src, srcStep, y);
    uint8_t* d = RowAt(dst, dstStep, y);
    // Each row function handles its own tail, so widths that are not a multiple of 32 are fine.
    avx2 ? Row32f8uAvx2(s, d, size.width) : Row32f8uSse2(s, d, size.width);
  }
}

void Rows32f16u(const float* src, int32_t srcStep, uint16_t* dst, int32_t dstStep,
                PlaneSize size, float ceiling) {
  const bool avx2 = kx::prims::ActiveSimdPath() != kx::prims::SimdPath::kSse2;
  for (int32_t y = 0; y < size.height; ++y) {
    const float* s = RowAt(src, srcStep, y);
    uint16_t* d = RowAt(dst, dstStep, y);
    avx2 ? Row32f16uAvx2(s, d, size.width, ceiling) : Row32f16uSse2(s, d, size.width, ceiling);
  }
}

// Pixel x of a source row is samples 3x, 3x+1 and 3x+2, so a source row spans 3 x width samples
// while each plane row spans width; all three planes are addressed with the one dstStep. The
// __restrict pointers require that no source row overlaps a destination row.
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

// The inverse of SplitRows: sample x of plane k goes to 3x + k of the interleaved row, and the
// rows again must not overlap.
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

// Each element type gets its own cloned wrapper, so every copy of the template loop is built for
// both targets.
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

// The array pointer itself is tested before any element is read.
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
  // Only truncation toward zero is implemented; since this test follows the region checks, a bad
  // size is reported ahead of a bad mode.
  if (roundMode != kRoundZero) return kStsRoundModeErr;
  Rows32f8u(src, srcStep, dst, dstStep, size);
  return kStsNoErr;
}

IppStatus ConvertPlane32f16u(const float* src, int32_t srcStep, uint16_t* dst, int32_t dstStep,
                             PlaneSize size, int32_t roundMode) {
  // 65535 is the full 16-bit range, so no value is clamped below the type's maximum.
  return ConvertPlane32f16uCeiling(src, srcStep, dst, dstStep, size, roundMode, 65535);
}

IppStatus ConvertPlane32f16uCeiling(const float* src, int32_t srcStep, uint16_t* dst,
                                    int32_t dstStep, PlaneSize size, int32_t roundMode,
                                    uint16_t ceiling) {
  if (!src || !dst) return kStsNullPtrErr;
  if (IppStatus s = CheckRegion(size, srcStep, dstStep)) return s;
  if (roundMode != kRoundZero) return kStsRoundModeErr;
  // float(ceiling) is exact because every uint16_t value is below 2^24.
  Rows32f16u(src, srcStep, dst, dstStep, size, float(ceiling));
  return kStsNoErr;
}

IppStatus SplitC3P3_8u(const uint8_t* src, int32_t srcStep, uint8_t* const dst[3],
                       int32_t dstStep, PlaneSize size) {
  if (!src || AnyNull(dst)) return kStsNullPtrErr;
  // One dstStep serves all three destination planes.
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
  // A null source array or any null plane in it gives kStsNullPtrErr before the region is checked.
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
