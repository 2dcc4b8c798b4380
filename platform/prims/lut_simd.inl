// The look-up row kernel, stamped out per vector path (simd_path.h). Internal to lut.cpp.
// The vector forms take the same steps as the scalar tail: max(t, 0) and min(t, kMaxIndexF)
// return their second operand for a NaN exactly as the comparisons below do.

// The largest float below 2^31, so that the conversion never overflows.
constexpr float kMaxIndexF = 2147483520.0f;

static inline __attribute__((always_inline)) int32_t LookUpIndex(float v, float scale, int32_t last) {
  float t = v * scale;
  t = t > 0.0f ? t : 0.0f;
  t = t < kMaxIndexF ? t : kMaxIndexF;
  const int32_t i = int32_t(t);
  return i < last ? i : last;
}

void LookUpRow(float* row, int32_t n, float scale, const float* table, int32_t entries) {
  const int32_t last = entries - 1;
  int32_t x = 0;
#if KX_SIMD_BYTES == 64
  const __m512 vScale = _mm512_set1_ps(scale), vZero = _mm512_setzero_ps(), vMax = _mm512_set1_ps(kMaxIndexF);
  const __m512i vLast = _mm512_set1_epi32(last);
  for (; x + 16 <= n; x += 16) {
    __m512 t = _mm512_mul_ps(_mm512_loadu_ps(row + x), vScale);
    t = _mm512_min_ps(_mm512_max_ps(t, vZero), vMax);
    const __m512i i = _mm512_min_epi32(_mm512_cvttps_epi32(t), vLast);
    _mm512_storeu_ps(row + x, _mm512_i32gather_ps(i, table, 4));
  }
#elif KX_SIMD_BYTES == 32
  const __m256 vScale = _mm256_set1_ps(scale), vZero = _mm256_setzero_ps(), vMax = _mm256_set1_ps(kMaxIndexF);
  const __m256i vLast = _mm256_set1_epi32(last);
  for (; x + 8 <= n; x += 8) {
    __m256 t = _mm256_mul_ps(_mm256_loadu_ps(row + x), vScale);
    t = _mm256_min_ps(_mm256_max_ps(t, vZero), vMax);
    const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(t), vLast);
    _mm256_storeu_ps(row + x, _mm256_i32gather_ps(table, i, 4));
  }
#endif
  for (; x < n; ++x) row[x] = table[LookUpIndex(row[x], scale, last)];
}
