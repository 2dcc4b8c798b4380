// The row forms of Expf and Logf, stamped out per vector path (simd_path.h). Internal to
// maths.cpp. Each lane performs the scalar fast form's operations (ExpCore, LogFast and the
// rounding test are shared templates), in doubles, on the compiler's vector types; a lane whose
// argument lies outside the fast form's range or whose value is too near a midpoint takes the
// scalar function, which computes the same value again and decides. So every element equals
// the single call's result, on every path.

using VD = double __attribute__((vector_size(KX_SIMD_BYTES)));
using VU = uint64_t __attribute__((vector_size(KX_SIMD_BYTES)));
using VL = int64_t __attribute__((vector_size(KX_SIMD_BYTES)));
using VH = float __attribute__((vector_size(KX_SIMD_BYTES / 2)));
constexpr int32_t kLanes = KX_SIMD_BYTES / 8;

#include "platform/prims/maths_core.inl"

// base[index] for each lane, as bits; the wider paths gather in one instruction.
static KX_MATHS_INLINE VU Gather(const double* base, VL index) {
#if KX_SIMD_BYTES == 64
  return reinterpret_cast<VU>(_mm512_i64gather_epi64(reinterpret_cast<__m512i>(index), base, 8));
#elif KX_SIMD_BYTES == 32
  return reinterpret_cast<VU>(
      _mm256_i64gather_epi64(reinterpret_cast<const long long*>(base), reinterpret_cast<__m256i>(index), 8));
#else
  VU t;
  for (int32_t l = 0; l < kLanes; ++l) t[l] = Bits(base[index[l]]);
  return t;
#endif
}

// Whether every lane of a comparison's result is true.
static KX_MATHS_INLINE bool AllTrue(VL m) {
#if KX_SIMD_BYTES == 64
  return _mm512_movepi64_mask(reinterpret_cast<__m512i>(m)) == 0xff;
#elif KX_SIMD_BYTES == 32
  return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) == 0xf;
#else
  return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) == 0x3;
#endif
}

// The tables' fields as arrays of doubles: an entry of kExp2Table is 2 doubles, of kLogTable 3.
struct VectorOps {
  static KX_MATHS_INLINE VU Exp2HiBits(VL j) { return Gather(&kExp2Table[0].hi, j * 2); }
  static KX_MATHS_INLINE VD Invc(VL i) { return __builtin_bit_cast(VD, Gather(&kLogTable[0].invc, i * 3)); }
  static KX_MATHS_INLINE VD LogcHi(VL i) { return __builtin_bit_cast(VD, Gather(&kLogTable[0].logcHi, i * 3)); }
};

// One vector of results y = F::Fast(x) for the floats xf, stored at d: lanes outside
// F::InRange or too near a midpoint take F::Scalar.
template <class F>
KX_MATHS_INLINE void StoreLanes(float* d, VH xf, VD x, VD y) {
  const VU b = __builtin_bit_cast(VU, y);
  const VL ok = F::InRange(x) & FloatIsNormal(b) & AwayFromMidpoint(b, F::kTolerance);
  VH out = __builtin_convertvector(y, VH);
  if (!AllTrue(ok)) {
    for (int32_t l = 0; l < kLanes; ++l) {
      if (ok[l] == 0) out[l] = F::Scalar(xf[l]);
    }
  }
  std::memcpy(d, &out, sizeof out);
}

// n elements of s through F, two vectors at a time (their long chains of operations overlap),
// the rest one by one; d may be s: each pair is read before it is written. (The functions are
// named in structs because GCC gives lambdas no target.)
template <class F>
KX_MATHS_INLINE void VectorRow(const float* s, float* d, int32_t n) {
  int32_t i = 0;
  for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
    VH xf0, xf1;
    std::memcpy(&xf0, s + i, sizeof xf0);
    std::memcpy(&xf1, s + i + kLanes, sizeof xf1);
    const VD x0 = __builtin_convertvector(xf0, VD);
    const VD x1 = __builtin_convertvector(xf1, VD);
    const VD y0 = F::Fast(x0);
    const VD y1 = F::Fast(x1);
    StoreLanes<F>(d + i, xf0, x0, y0);
    StoreLanes<F>(d + i + kLanes, xf1, x1, y1);
  }
  for (; i < n; ++i) d[i] = F::Scalar(s[i]);
}

struct ExpfLanes {
  static constexpr uint64_t kTolerance = kExpfTolerance;
  static KX_MATHS_INLINE VD Fast(VD x) { return ExpCore<VD, VU, VL, VectorOps>(x); }
  static KX_MATHS_INLINE VL InRange(VD x) { return (x >= -104.0) & (x <= 89.0); }
  static float Scalar(float x) { return Expf(x); }
};

struct LogfLanes {
  static constexpr uint64_t kTolerance = kLogfTolerance;
  static KX_MATHS_INLINE VD Fast(VD x) { return LogFast<VD, VU, VL, VectorOps>(x); }
  static KX_MATHS_INLINE VL InRange(VD x) { return (x > 0.0) & (x <= double(std::numeric_limits<float>::max())); }
  static float Scalar(float x) { return Logf(x); }
};

void ExpfRow(const float* s, float* d, int32_t n) { VectorRow<ExpfLanes>(s, d, n); }
void LogfRow(const float* s, float* d, int32_t n) { VectorRow<LogfLanes>(s, d, n); }
