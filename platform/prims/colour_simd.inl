// The colour row kernels, stamped out per vector path (simd_path.h). Internal to colour.cpp.
// They are written on the compiler's vector types, so that every path performs the same IEEE
// operations on each lane, in the same order: all paths give the same bits. Nothing is
// contracted or reassociated (-ffp-contract=off), and there is no approximate reciprocal.

using VF = float __attribute__((vector_size(KX_SIMD_BYTES)));
using VI = int32_t __attribute__((vector_size(KX_SIMD_BYTES)));
// Bit patterns are added as unsigned: lanes whose result is not selected may wrap.
using VU = uint32_t __attribute__((vector_size(KX_SIMD_BYTES)));
constexpr int32_t kLanes = KX_SIMD_BYTES / 4;

static inline __attribute__((always_inline)) VF Load(const float* p) {
  VF v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

static inline __attribute__((always_inline)) void Store(float* p, VF v) { std::memcpy(p, &v, sizeof v); }

static inline __attribute__((always_inline)) VF Splat(float v) { return VF{} + v; }

// The colour twist of one row of three planes: each pixel's inputs are read before its
// outputs are written, so the destination may be the source.
void ColourTwistRow(const float* s0, const float* s1, const float* s2, float* d0, float* d1, float* d2, int32_t n,
                    const float m[3][4]) {
  int32_t x = 0;
  for (; x + kLanes <= n; x += kLanes) {
    const VF a = Load(s0 + x), b = Load(s1 + x), c = Load(s2 + x);
    const VF o0 = m[0][0] * a + m[0][1] * b + m[0][2] * c + m[0][3];
    const VF o1 = m[1][0] * a + m[1][1] * b + m[1][2] * c + m[1][3];
    const VF o2 = m[2][0] * a + m[2][1] * b + m[2][2] * c + m[2][3];
    Store(d0 + x, o0);
    Store(d1 + x, o1);
    Store(d2 + x, o2);
  }
  for (; x < n; ++x) TwistPixel(s0[x], s1[x], s2[x], d0 + x, d1 + x, d2 + x, m);
}

// log2 of a positive normal float: the exponent, and ln of the mantissa taken into
// [sqrt(1/2), sqrt(2)) through the series of atanh, whose terms beyond s^9 stay below the
// float's resolution there.
static inline __attribute__((always_inline)) VF Log2Positive(VF x) {
  const VI bits = reinterpret_cast<VI>(x);
  VI e = ((bits >> 23) & 0xff) - 127;
  VF m = reinterpret_cast<VF>((bits & 0x007fffff) | 0x3f800000);
  const VI high = m > Splat(1.41421356f);
  m = high ? m * 0.5f : m;
  e = e - high;  // a true comparison is -1
  const VF s = (m - 1.0f) / (m + 1.0f);
  const VF s2 = s * s;
  const VF series = (((s2 * (1.0f / 9.0f) + 1.0f / 7.0f) * s2 + 1.0f / 5.0f) * s2 + 1.0f / 3.0f) * s2 + 1.0f;
  return __builtin_convertvector(e, VF) + (s + s) * series * 1.44269504f;
}

// 2^y for |y| < 100: 2^trunc(y) in the exponent times the Taylor series of e^(f ln 2) for the
// fraction f in (-1, 1), carried to the ninth power.
static inline __attribute__((always_inline)) VF Exp2(VF y) {
  const VI n = __builtin_convertvector(y, VI);
  const VF z = (y - __builtin_convertvector(n, VF)) * 0.693147181f;
  VF p = Splat(1.0f / 362880.0f);
  p = p * z + 1.0f / 40320.0f;
  p = p * z + 1.0f / 5040.0f;
  p = p * z + 1.0f / 720.0f;
  p = p * z + 1.0f / 120.0f;
  p = p * z + 1.0f / 24.0f;
  p = p * z + 1.0f / 6.0f;
  p = p * z + 0.5f;
  p = p * z + 1.0f;
  p = p * z + 1.0f;
  return reinterpret_cast<VF>(reinterpret_cast<VU>(p) + (reinterpret_cast<VU>(n) << 23));
}

// The sRGB transfer function, decoded; the divisions by constants are multiplications by
// their reciprocals here.
static inline __attribute__((always_inline)) VF LinearV(VF c) {
  const VF power = Exp2(2.4f * Log2Positive((c + 0.055f) * float(1.0 / 1.055)));
  return c <= Splat(0.04045f) ? c * float(1.0 / 12.92) : power;
}

// The cube root of a positive normal float: a guess from a third of its bit pattern (within
// a few percent), then two steps of Halley's iteration, each of which cubes the error.
static inline __attribute__((always_inline)) VF CbrtPositive(VF t) {
  const VF thirdOfBits = __builtin_convertvector(reinterpret_cast<VI>(t), VF) * (1.0f / 3.0f);
  VF y = reinterpret_cast<VF>(reinterpret_cast<VU>(__builtin_convertvector(thirdOfBits, VI)) + 709921077u);
  for (int i = 0; i < 2; ++i) {
    const VF y3 = y * y * y;
    y = y * (y3 + t + t) / (y3 + y3 + t);
  }
  return y;
}

// The CIE 1976 companding of a white-relative tristimulus value.
static inline __attribute__((always_inline)) VF LabFV(VF t) {
  constexpr float kEpsilon = 216.0f / 24389.0f;
  constexpr float kKappa = 24389.0f / 27.0f;
  const VF root = CbrtPositive(t);
  return t > Splat(kEpsilon) ? root : float(kKappa / 116.0) * t + float(16.0 / 116.0);
}

// Interleaved RGB to L*a*b* over n pixels; d may be s. Pixels go through the vector form in
// blocks, read into planes before any is written; a pixel with a component outside
// [-kLabVectorRange, kLabVectorRange] or not finite, where the series above do not hold,
// takes the scalar form.
void RgbToLabRow(const float* s, float* d, int32_t n) {
  constexpr int32_t kBlock = 64;
  alignas(64) float r[kBlock], g[kBlock], b[kBlock];
  for (int32_t x0 = 0; x0 < n; x0 += kBlock) {
    const int32_t count = n - x0 < kBlock ? n - x0 : kBlock;
    const float* in = s + 3 * int64_t(x0);
    for (int32_t i = 0; i < count; ++i) r[i] = in[3 * i], g[i] = in[3 * i + 1], b[i] = in[3 * i + 2];
    for (int32_t i = count; i < kBlock; ++i) r[i] = g[i] = b[i] = 0.0f;
    VI inside = VI{} - 1;
    for (int32_t i = 0; i < kBlock; i += kLanes) {
      const VF cr = Load(r + i), cg = Load(g + i), cb = Load(b + i);
      const VF range = Splat(kLabVectorRange);
      inside &= (cr >= -range) & (cr <= range) & (cg >= -range) & (cg <= range) & (cb >= -range) & (cb <= range);
      const VF lr = LinearV(cr), lg = LinearV(cg), lb = LinearV(cb);
      // The white point divides the coefficients of X and Z once, in double.
      const VF fx = LabFV(float(0.4124564 / 0.95047) * lr + float(0.3575761 / 0.95047) * lg +
                          float(0.1804375 / 0.95047) * lb);
      const VF fy = LabFV(0.2126729f * lr + 0.7151522f * lg + 0.0721750f * lb);
      const VF fz = LabFV(float(0.0193339 / 1.08883) * lr + float(0.1191920 / 1.08883) * lg +
                          float(0.9503041 / 1.08883) * lb);
      Store(r + i, 116.0f * fy - 16.0f);
      Store(g + i, 500.0f * (fx - fy));
      Store(b + i, 200.0f * (fy - fz));
    }
    bool outside = false;
    for (int32_t k = 0; k < kLanes; ++k) outside |= inside[k] == 0;
    float* out = d + 3 * int64_t(x0);
    if (outside) {
      for (int32_t i = 0; i < count; ++i) {
        if (!LabVectorDomain(in[3 * i], in[3 * i + 1], in[3 * i + 2])) {
          LabPixel(in[3 * i], in[3 * i + 1], in[3 * i + 2], &r[i], &g[i], &b[i]);
        }
      }
    }
    for (int32_t i = 0; i < count; ++i) out[3 * i] = r[i], out[3 * i + 1] = g[i], out[3 * i + 2] = b[i];
  }
}

// L* alone of n pixels of three planes: on every pixel the operations RgbToLabRow performs
// for L*, so both give the same bits; the pixels it would leave to the scalar form take it
// here too. The last partial vector is computed in a padded copy.
void RgbToLightnessRow(const float* s0, const float* s1, const float* s2, float* d, int32_t n) {
  alignas(64) float r[kLanes], g[kLanes], b[kLanes], l[kLanes];
  for (int32_t x0 = 0; x0 < n; x0 += kLanes) {
    const int32_t count = n - x0 < kLanes ? n - x0 : kLanes;
    VF cr, cg, cb;
    if (count == kLanes) {
      cr = Load(s0 + x0), cg = Load(s1 + x0), cb = Load(s2 + x0);
    } else {
      for (int32_t i = 0; i < kLanes; ++i) {
        r[i] = i < count ? s0[x0 + i] : 0.0f;
        g[i] = i < count ? s1[x0 + i] : 0.0f;
        b[i] = i < count ? s2[x0 + i] : 0.0f;
      }
      cr = Load(r), cg = Load(g), cb = Load(b);
    }
    const VF range = Splat(kLabVectorRange);
    const VI inside = (cr >= -range) & (cr <= range) & (cg >= -range) & (cg <= range) & (cb >= -range) & (cb <= range);
    const VF lr = LinearV(cr), lg = LinearV(cg), lb = LinearV(cb);
    const VF fy = LabFV(0.2126729f * lr + 0.7151522f * lg + 0.0721750f * lb);
    Store(l, 116.0f * fy - 16.0f);
    bool outside = false;
    for (int32_t k = 0; k < kLanes; ++k) outside |= inside[k] == 0;
    if (outside) {
      for (int32_t i = 0; i < count; ++i) {
        if (!LabVectorDomain(s0[x0 + i], s1[x0 + i], s2[x0 + i])) {
          float a, bb;
          LabPixel(s0[x0 + i], s1[x0 + i], s2[x0 + i], &l[i], &a, &bb);
        }
      }
    }
    for (int32_t i = 0; i < count; ++i) d[x0 + i] = l[i];
  }
}
