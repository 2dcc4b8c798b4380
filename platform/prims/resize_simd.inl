// The two passes of the linear resize, stamped out per vector path (simd_path.h). Internal to
// resize.cpp. Both interpolate as a + f (b - a), which gives a back exactly when b equals a:
// a flat plane stays flat to the bit.

using V = float __attribute__((vector_size(KX_SIMD_BYTES)));
constexpr int32_t kLanes = KX_SIMD_BYTES / 4;

// Along the row: out[x] = s[i0[x]] + f[x] (s[i1[x]] - s[i0[x]]), n outputs.
void ResizeRowPass(const float* s, const int32_t* i0, const int32_t* i1, const float* f, float* out, int32_t n) {
  int32_t x = 0;
#if KX_SIMD_BYTES == 64
  for (; x + 16 <= n; x += 16) {
    const __m512 a = _mm512_i32gather_ps(_mm512_loadu_si512(i0 + x), s, 4);
    const __m512 b = _mm512_i32gather_ps(_mm512_loadu_si512(i1 + x), s, 4);
    _mm512_storeu_ps(out + x, _mm512_add_ps(a, _mm512_mul_ps(_mm512_loadu_ps(f + x), _mm512_sub_ps(b, a))));
  }
#elif KX_SIMD_BYTES == 32
  for (; x + 8 <= n; x += 8) {
    const __m256 a = _mm256_i32gather_ps(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + x)), 4);
    const __m256 b = _mm256_i32gather_ps(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i1 + x)), 4);
    _mm256_storeu_ps(out + x, _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(f + x), _mm256_sub_ps(b, a))));
  }
#endif
  for (; x < n; ++x) {
    const float a = s[i0[x]];
    out[x] = a + f[x] * (s[i1[x]] - a);
  }
}

static inline __attribute__((always_inline)) V LerpVector(const float* a, const float* b, float f, int32_t x) {
  V va, vb;
  __builtin_memcpy(&va, a + x, sizeof va);
  __builtin_memcpy(&vb, b + x, sizeof vb);
  return va + f * (vb - va);
}

// Between two rows: out[x] = a[x] + f (b[x] - a[x]) for count values; a and b are readable up
// to count rounded up to a multiple of kLanes.
void ResizeColumnPass(const float* a, const float* b, float f, float* out, int32_t count) {
  int32_t x = 0;
  for (; x + 4 * kLanes <= count; x += 4 * kLanes) {
    const V r0 = LerpVector(a, b, f, x), r1 = LerpVector(a, b, f, x + kLanes);
    const V r2 = LerpVector(a, b, f, x + 2 * kLanes), r3 = LerpVector(a, b, f, x + 3 * kLanes);
    __builtin_memcpy(out + x, &r0, sizeof r0);
    __builtin_memcpy(out + x + kLanes, &r1, sizeof r1);
    __builtin_memcpy(out + x + 2 * kLanes, &r2, sizeof r2);
    __builtin_memcpy(out + x + 3 * kLanes, &r3, sizeof r3);
  }
  for (; x + kLanes <= count; x += kLanes) {
    const V r = LerpVector(a, b, f, x);
    __builtin_memcpy(out + x, &r, sizeof r);
  }
  if (x < count) {
    const V r = LerpVector(a, b, f, x);
    __builtin_memcpy(out + x, &r, sizeof(float) * size_t(count - x));
  }
}
