// Minimum and maximum over rows of pixels, written once over a vector of KX_SIMD_BYTES bytes
// and stamped out per path (simd_path.h). Internal to rank_filters.cpp.
//
// The running value takes the next pixel only when it is strictly smaller (larger), so a
// pixel that is not a number never replaces the running value, and each lane gives exactly
// what the scalar tail gives.

using V = float __attribute__((vector_size(KX_SIMD_BYTES)));
constexpr int32_t kLanes = KX_SIMD_BYTES / 4;

static inline __attribute__((always_inline)) V LoadV(const float* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <bool kMax, class T>
static inline __attribute__((always_inline)) T Take(T acc, T next) {
  if constexpr (kMax) {
    return next > acc ? next : acc;
  } else {
    return next < acc ? next : acc;
  }
}

// out[x] = the minimum (maximum) of p[x .. x + taps - 1] for x < n.
template <bool kMax>
static void RankRow(const float* p, float* out, int32_t n, int32_t taps) {
  int32_t x = 0;
  for (; x + 2 * kLanes <= n; x += 2 * kLanes) {
    V a0 = LoadV(p + x), a1 = LoadV(p + x + kLanes);
    for (int32_t i = 1; i < taps; ++i) {
      a0 = Take<kMax>(a0, LoadV(p + x + i));
      a1 = Take<kMax>(a1, LoadV(p + x + i + kLanes));
    }
    __builtin_memcpy(out + x, &a0, sizeof a0);
    __builtin_memcpy(out + x + kLanes, &a1, sizeof a1);
  }
  for (; x + kLanes <= n; x += kLanes) {
    V a = LoadV(p + x);
    for (int32_t i = 1; i < taps; ++i) a = Take<kMax>(a, LoadV(p + x + i));
    __builtin_memcpy(out + x, &a, sizeof a);
  }
  for (; x < n; ++x) {
    float a = p[x];
    for (int32_t i = 1; i < taps; ++i) a = Take<kMax>(a, p[x + i]);
    out[x] = a;
  }
}

// out[x] = the minimum (maximum) of rows[0][x], rows[1][x], ... rows[count - 1][x] for x < n.
template <bool kMax>
static void RankRows(const float* const* rows, int32_t count, float* out, int32_t n) {
  int32_t x = 0;
  for (; x + 2 * kLanes <= n; x += 2 * kLanes) {
    V a0 = LoadV(rows[0] + x), a1 = LoadV(rows[0] + x + kLanes);
    for (int32_t i = 1; i < count; ++i) {
      a0 = Take<kMax>(a0, LoadV(rows[i] + x));
      a1 = Take<kMax>(a1, LoadV(rows[i] + x + kLanes));
    }
    __builtin_memcpy(out + x, &a0, sizeof a0);
    __builtin_memcpy(out + x + kLanes, &a1, sizeof a1);
  }
  for (; x + kLanes <= n; x += kLanes) {
    V a = LoadV(rows[0] + x);
    for (int32_t i = 1; i < count; ++i) a = Take<kMax>(a, LoadV(rows[i] + x));
    __builtin_memcpy(out + x, &a, sizeof a);
  }
  for (; x < n; ++x) {
    float a = rows[0][x];
    for (int32_t i = 1; i < count; ++i) a = Take<kMax>(a, rows[i][x]);
    out[x] = a;
  }
}

void MinRow(const float* p, float* out, int32_t n, int32_t taps) { RankRow<false>(p, out, n, taps); }
void MaxRow(const float* p, float* out, int32_t n, int32_t taps) { RankRow<true>(p, out, n, taps); }
void MinRows(const float* const* rows, int32_t count, float* out, int32_t n) { RankRows<false>(rows, count, out, n); }
void MaxRows(const float* const* rows, int32_t count, float* out, int32_t n) { RankRows<true>(rows, count, out, n); }
