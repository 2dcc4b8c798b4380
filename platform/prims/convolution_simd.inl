// Row and column convolution, written once over a vector of KX_SIMD_BYTES bytes and stamped
// out per path (simd_path.h). Internal to convolution.cpp. Every output is
// ((w0 x s0 + w1 x s1) + w2 x s2) + ..., the same in each lane as in the scalar tail.

using V = float __attribute__((vector_size(KX_SIMD_BYTES)));
constexpr int32_t kLanes = KX_SIMD_BYTES / 4;

static inline __attribute__((always_inline)) V LoadV(const float* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

static inline __attribute__((always_inline)) void StoreV(float* p, V v) { __builtin_memcpy(p, &v, sizeof v); }

// out[x] = sum_i w[i] x p[x + i] for x < n; p[0 .. n + taps - 1) is readable.
void ConvRow(const float* p, float* out, int32_t n, const float* w, int32_t taps) {
  int32_t x = 0;
  for (; x + 4 * kLanes <= n; x += 4 * kLanes) {
    const float* q = p + x;
    V a0 = w[0] * LoadV(q), a1 = w[0] * LoadV(q + kLanes);
    V a2 = w[0] * LoadV(q + 2 * kLanes), a3 = w[0] * LoadV(q + 3 * kLanes);
    for (int32_t i = 1; i < taps; ++i) {
      const float wi = w[i];
      a0 += wi * LoadV(q + i);
      a1 += wi * LoadV(q + i + kLanes);
      a2 += wi * LoadV(q + i + 2 * kLanes);
      a3 += wi * LoadV(q + i + 3 * kLanes);
    }
    StoreV(out + x, a0);
    StoreV(out + x + kLanes, a1);
    StoreV(out + x + 2 * kLanes, a2);
    StoreV(out + x + 3 * kLanes, a3);
  }
  for (; x + kLanes <= n; x += kLanes) {
    V a = w[0] * LoadV(p + x);
    for (int32_t i = 1; i < taps; ++i) a += w[i] * LoadV(p + x + i);
    StoreV(out + x, a);
  }
  for (; x < n; ++x) {
    float a = w[0] * p[x];
    for (int32_t i = 1; i < taps; ++i) a += w[i] * p[x + i];
    out[x] = a;
  }
}

// out[x] = sum_i w[i] x rows[i][x] for x < n, rows[i] the row `step` bytes x i below top.
void ConvColumn(const float* top, ptrdiff_t step, float* out, int32_t n, const float* w, int32_t taps) {
  auto rowAt = [&](int32_t i) { return reinterpret_cast<const float*>(reinterpret_cast<const char*>(top) + step * i); };
  int32_t x = 0;
  for (; x + 4 * kLanes <= n; x += 4 * kLanes) {
    const float* r = top + x;
    V a0 = w[0] * LoadV(r), a1 = w[0] * LoadV(r + kLanes);
    V a2 = w[0] * LoadV(r + 2 * kLanes), a3 = w[0] * LoadV(r + 3 * kLanes);
    for (int32_t i = 1; i < taps; ++i) {
      const float wi = w[i];
      r = rowAt(i) + x;
      a0 += wi * LoadV(r);
      a1 += wi * LoadV(r + kLanes);
      a2 += wi * LoadV(r + 2 * kLanes);
      a3 += wi * LoadV(r + 3 * kLanes);
    }
    StoreV(out + x, a0);
    StoreV(out + x + kLanes, a1);
    StoreV(out + x + 2 * kLanes, a2);
    StoreV(out + x + 3 * kLanes, a3);
  }
  for (; x + kLanes <= n; x += kLanes) {
    V a = w[0] * LoadV(top + x);
    for (int32_t i = 1; i < taps; ++i) a += w[i] * LoadV(rowAt(i) + x);
    StoreV(out + x, a);
  }
  for (; x < n; ++x) {
    float a = w[0] * top[x];
    for (int32_t i = 1; i < taps; ++i) a += w[i] * rowAt(i)[x];
    out[x] = a;
  }
}
