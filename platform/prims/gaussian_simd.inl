// Row and column passes of the Gaussian filter, written once over a vector of KX_SIMD_BYTES
// bytes and stamped out per path (simd_path.h). Internal to gaussian.cpp.
//
// Each output is c - sum_{k=K..1} w_k ((c + c) - (x_{+k} + x_{-k})), c the centre sample and
// the centre weight implied as 1 - 2 sum w_k. On a flat area every bracket is exactly 0, so
// the flat value comes back bit for bit however the weights rounded. The taps run from the
// outermost (smallest) weight inwards, and four vectors are in flight so that the additions
// of one accumulator do not wait on each other.

using V = float __attribute__((vector_size(KX_SIMD_BYTES)));
constexpr int32_t kLanes = KX_SIMD_BYTES / 4;

static inline __attribute__((always_inline)) V LoadV(const float* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

static inline __attribute__((always_inline)) void StoreV(float* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// n outputs (a multiple of kLanes) from p, where p[-K .. n + K) is readable.
void GaussRowPass(const float* p, float* out, int32_t n, const float* w, int32_t K) {
  int32_t x = 0;
  for (; x + 4 * kLanes <= n; x += 4 * kLanes) {
    const float* q = p + x;
    const V c0 = LoadV(q), c1 = LoadV(q + kLanes), c2 = LoadV(q + 2 * kLanes), c3 = LoadV(q + 3 * kLanes);
    const V d0 = c0 + c0, d1 = c1 + c1, d2 = c2 + c2, d3 = c3 + c3;
    V a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (int32_t k = K; k >= 1; --k) {
      const float* r = q + k;
      const float* l = q - k;
      const float wk = w[k];
      a0 += wk * (d0 - (LoadV(r) + LoadV(l)));
      a1 += wk * (d1 - (LoadV(r + kLanes) + LoadV(l + kLanes)));
      a2 += wk * (d2 - (LoadV(r + 2 * kLanes) + LoadV(l + 2 * kLanes)));
      a3 += wk * (d3 - (LoadV(r + 3 * kLanes) + LoadV(l + 3 * kLanes)));
    }
    StoreV(out + x, c0 - a0);
    StoreV(out + x + kLanes, c1 - a1);
    StoreV(out + x + 2 * kLanes, c2 - a2);
    StoreV(out + x + 3 * kLanes, c3 - a3);
  }
  for (; x < n; x += kLanes) {
    const float* q = p + x;
    const V c = LoadV(q);
    const V d = c + c;
    V a = {};
    for (int32_t k = K; k >= 1; --k) a += w[k] * (d - (LoadV(q + k) + LoadV(q - k)));
    StoreV(out + x, c - a);
  }
}

static inline __attribute__((always_inline)) V GaussColumnVector(const float* const* taps, int32_t x,
                                                                 const float* w, int32_t K) {
  const V c = LoadV(taps[K] + x);
  const V d = c + c;
  V a = {};
  for (int32_t k = K; k >= 1; --k) a += w[k] * (d - (LoadV(taps[K + k] + x) + LoadV(taps[K - k] + x)));
  return c - a;
}

// count outputs from columns x0 .. x0 + count - 1 of the 2K + 1 rows taps[0..2K] (taps[K] the
// centre row). The rows are readable up to x0 + count rounded up to a multiple of kLanes; out
// receives exactly count floats.
void GaussColumnPass(const float* const* taps, int32_t x0, float* out, int32_t count, const float* w, int32_t K) {
  int32_t i = 0;
  for (; i + 4 * kLanes <= count; i += 4 * kLanes) {
    const int32_t x = x0 + i;
    const V c0 = LoadV(taps[K] + x), c1 = LoadV(taps[K] + x + kLanes);
    const V c2 = LoadV(taps[K] + x + 2 * kLanes), c3 = LoadV(taps[K] + x + 3 * kLanes);
    const V d0 = c0 + c0, d1 = c1 + c1, d2 = c2 + c2, d3 = c3 + c3;
    V a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (int32_t k = K; k >= 1; --k) {
      const float* r = taps[K + k] + x;
      const float* l = taps[K - k] + x;
      const float wk = w[k];
      a0 += wk * (d0 - (LoadV(r) + LoadV(l)));
      a1 += wk * (d1 - (LoadV(r + kLanes) + LoadV(l + kLanes)));
      a2 += wk * (d2 - (LoadV(r + 2 * kLanes) + LoadV(l + 2 * kLanes)));
      a3 += wk * (d3 - (LoadV(r + 3 * kLanes) + LoadV(l + 3 * kLanes)));
    }
    StoreV(out + i, c0 - a0);
    StoreV(out + i + kLanes, c1 - a1);
    StoreV(out + i + 2 * kLanes, c2 - a2);
    StoreV(out + i + 3 * kLanes, c3 - a3);
  }
  for (; i + kLanes <= count; i += kLanes) StoreV(out + i, GaussColumnVector(taps, x0 + i, w, K));
  if (i < count) {
    float tail[kLanes];
    StoreV(tail, GaussColumnVector(taps, x0 + i, w, K));
    __builtin_memcpy(out + i, tail, sizeof(float) * size_t(count - i));
  }
}
