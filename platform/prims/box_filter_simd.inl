// The column step of the box filter, written once over a vector of KX_SIMD_BYTES bytes and
// stamped out per path (simd_path.h). Internal to box_filter.cpp. Each lane does exactly what
// the scalar loop would, so every path gives the same bits.

using VD = double __attribute__((vector_size(KX_SIMD_BYTES)));
using VF = float __attribute__((vector_size(KX_SIMD_BYTES / 2)));
constexpr int32_t kLanesD = KX_SIMD_BYTES / 8;

static inline __attribute__((always_inline)) VD LoadD(const double* p) {
  VD v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// acc += row over n doubles; both are readable and writable up to n rounded up to the lanes.
void BoxAccumulate(double* acc, const double* row, int32_t n) {
  for (int32_t x = 0; x < n; x += kLanesD) {
    const VD a = LoadD(acc + x) + LoadD(row + x);
    __builtin_memcpy(acc + x, &a, sizeof a);
  }
}

// out[x] = (float)(acc[x] x scale) for exactly n floats; then, when add is given,
// acc[x] = (acc[x] + add[x]) - drop[x]: the window moves one row down.
void BoxEmitAndSlide(double* acc, const double* add, const double* drop, double scale, float* out, int32_t n) {
  int32_t x = 0;
  for (; x < n; x += kLanesD) {
    const VD a = LoadD(acc + x);
    const VF f = __builtin_convertvector(a * scale, VF);
    if (x + kLanesD <= n) {
      __builtin_memcpy(out + x, &f, sizeof f);
    } else {
      __builtin_memcpy(out + x, &f, sizeof(float) * size_t(n - x));
    }
    if (add) {
      const VD next = (a + LoadD(add + x)) - LoadD(drop + x);
      __builtin_memcpy(acc + x, &next, sizeof next);
    }
  }
}
