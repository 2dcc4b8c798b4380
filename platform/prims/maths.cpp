#include "platform/prims/maths.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/prims/simd_path.h"

// Method. Each single-precision function is first evaluated in double with a proven relative
// error far below half a float ulp, and the result is kept if both ends of its error interval
// round to the same float. Otherwise (about one argument in a million) a slower form in
// double-double arithmetic, good to about 2^-100, decides; its sum is rounded to odd in double
// and then to float, which rounds the double-double value correctly. Exact midpoints between
// floats only arise for Powf, which finds them by exact integer arithmetic. The tables are
// written out in hexadecimal from a multiple-precision run (bench/maths_exhaustive.cpp
// --tables prints them).

#define KX_MATHS_INLINE inline __attribute__((always_inline))

// The vector forms' templates are instantiated at the end of the file, outside the target
// regions, and GCC warns about the calling convention of out-of-line copies that are never
// made (every one is inlined into its path's kernel).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace kx::prims {
namespace {

inline uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
inline double FromBits(uint64_t u) { return std::bit_cast<double>(u); }

// 2^m for -1022 <= m <= 1023.
inline double Pow2(int64_t m) { return FromBits(uint64_t(m + 1023) << 52); }

// v * 2^m for v in [0.5, 4), rounded once even when the result is subnormal or overflows.
inline double Scale(double v, int64_t m) {
  if (m > 1023) return v * Pow2(1023) * Pow2(m - 1023);
  if (m < -1022) return v * Pow2(m + 600) * Pow2(-600);
  return v * Pow2(m);
}

// ---- Double-double arithmetic: a value hi + lo with |lo| <= ulp(hi) / 2.
struct DD {
  double hi, lo;
};

inline DD TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// |a| >= |b| or a == 0.
inline DD FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

inline void Split(double a, double* hi, double* lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  *hi = c - (c - a);
  *lo = a - *hi;
}

// The exact product, without a fused multiply-add (Dekker).
inline DD TwoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  Split(a, &ah, &al);
  Split(b, &bh, &bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline DD Add(DD a, DD b) {
  DD s = TwoSum(a.hi, b.hi);
  const DD t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

inline DD Mul(DD a, DD b) {
  DD p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

inline DD Div(DD a, double d) {
  const double q = a.hi / d;
  const DD p = TwoProd(q, d);
  const double r = (((a.hi - p.hi) - p.lo) + a.lo) / d;
  return FastTwoSum(q, r);
}

// hi + lo rounded to float once: hi is rounded to odd by the sign of lo, which keeps the
// information a later rounding to 24 bits needs, then converted.
inline float RoundToFloat(DD v) {
  if (v.lo != 0.0) {
    uint64_t b = Bits(v.hi);
    if ((b & 1) == 0) b += ((v.lo > 0.0) == (v.hi > 0.0)) ? 1 : uint64_t(-1);
    v.hi = FromBits(b);
  }
  return float(v.hi);
}

// ---- Tables.

// 2^(j/64) as double-double.
constexpr DD kExp2Table[64] = {
    {0x1p+0, 0x0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92dep+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80dp-59},
    {0x1.486a2b5c13cdp+0, 0x1.3c1a3b69062fp-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e5p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f09p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6bp-54},
    {0x1.f50765b6e454p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

// ln2/64 in three parts; the first has 36 bits, so that k times it is exact for |k| < 2^17.
constexpr double kLHi = 0x1.62e42fefap-7;
constexpr double kLMid = 0x1.cf79abc9e3b3ap-46;
constexpr double kLLo = -0x1.ff0342542fc33p-100;
constexpr double kInvL = 0x1.71547652b82fep+6;  // 64/ln2
constexpr double kShift = 0x1.8p52;  // adding it rounds a double below 2^51 to an integer

// 1/n! as double-double.
constexpr DD kInverseFactorial[13] = {
    {0x1p+0, 0x0p+0},  // 1/0!
    {0x1p+0, 0x0p+0},  // 1/1!
    {0x1p-1, 0x0p+0},  // 1/2!
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},  // 1/3!
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},  // 1/4!
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},  // 1/5!
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},  // 1/6!
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},  // 1/7!
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},  // 1/8!
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6cp-73},  // 1/9!
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},  // 1/10!
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},  // 1/11!
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},  // 1/12!
};

// Reduction of the logarithm: a float's mantissa z in [0.6875, 1.375) falls into one of 128
// intervals (1/256 wide below 1, 1/128 above); invc is 1/c for the interval's centre c, rounded
// to 24 bits so that z * invc is exact, and logc is -log(invc) as double-double. The two
// intervals that meet at 1 take c = 1, so that a result near 0 is not the difference of two
// larger terms.
struct LogEntry {
  double invc, logcHi, logcLo;
};
constexpr LogEntry kLogTable[128] = {
    {0x1.734f0cp+0, -0x1.7cc7f6f346a0cp-2, 0x1.638033ae992aep-60},
    {0x1.713786p+0, -0x1.76feea5d4716ap-2, 0x1.9a0db037ec934p-56},
    {0x1.6f2602p+0, -0x1.713e35386a177p-2, 0x1.7fe79b1d59e41p-56},
    {0x1.6d1a62p+0, -0x1.6b85b3abfa3fap-2, -0x1.a40d332ff2a3fp-57},
    {0x1.6b149p+0, -0x1.65d556f4ce004p-2, 0x1.9605ad3e8483bp-56},
    {0x1.691474p+0, -0x1.602d09a7091eap-2, -0x1.12edc8315e6bbp-59},
    {0x1.6719f4p+0, -0x1.5a8caf83edf9bp-2, 0x1.dbb0a7f5b7836p-56},
    {0x1.6524f8p+0, -0x1.54f430c7be1a7p-2, 0x1.659fb9add722fp-57},
    {0x1.63356cp+0, -0x1.4f638013a980cp-2, -0x1.a9a690bbcc2c5p-59},
    {0x1.614b36p+0, -0x1.49da7dbfcc41ap-2, -0x1.92cdaaef39fddp-56},
    {0x1.5f6644p+0, -0x1.4459202d39f3fp-2, -0x1.a2edbb1647005p-56},
    {0x1.5d867cp+0, -0x1.3edf45841683dp-2, -0x1.61d6805503b2ep-56},
    {0x1.5babccp+0, -0x1.396ce231bbf51p-2, -0x1.b4ea63072b644p-57},
    {0x1.59d62p+0, -0x1.3401e3eaecb92p-2, 0x1.e6aaa4dce4fd4p-57},
    {0x1.58056p+0, -0x1.2e9e2b8e12286p-2, 0x1.e7dae5d9d17bep-58},
    {0x1.56397cp+0, -0x1.2941b0b986b7ap-2, 0x1.44b72f6c32ba5p-56},
    {0x1.54725ep+0, -0x1.23ec584deba46p-2, 0x1.69914b323a107p-57},
    {0x1.52aff6p+0, -0x1.1e9e183c899eep-2, -0x1.82b0fa819e349p-58},
    {0x1.50f22ep+0, -0x1.1956d385bc2fap-2, -0x1.271d68d22dc07p-56},
    {0x1.4f38f6p+0, -0x1.14167e6767782p-2, -0x1.a3024d732193fp-56},
    {0x1.4d843cp+0, -0x1.0edd064378081p-2, 0x1.2b5a4f75aeadap-56},
    {0x1.4bd3eep+0, -0x1.09aa57a26c6d4p-2, 0x1.029e8c9cfbeacp-56},
    {0x1.4a27fap+0, -0x1.047e5e31e83aap-2, -0x1.000d0a1e6cfcp-57},
    {0x1.488052p+0, -0x1.feb22276a07ccp-3, -0x1.a7de006adaa19p-57},
    {0x1.46dce4p+0, -0x1.f474b5c4df214p-3, -0x1.40e3058e4f93p-60},
    {0x1.453d9ep+0, -0x1.ea4448d84aaf3p-3, -0x1.63c6e5e4c4a36p-57},
    {0x1.43a274p+0, -0x1.e020d27235a9p-3, -0x1.fb529131e139ap-57},
    {0x1.420b52p+0, -0x1.d60a15710350ep-3, -0x1.3c40ecfb308e3p-58},
    {0x1.40782ep+0, -0x1.cc001295b3c2fp-3, 0x1.2d2e64f67d3d6p-57},
    {0x1.3ee8f4p+0, -0x1.c20289a17f9b3p-3, -0x1.6d1aa31edfb45p-57},
    {0x1.3d5d9ap+0, -0x1.b81178d3823b1p-3, 0x1.7ce1f12bb0ebcp-57},
    {0x1.3bd60ep+0, -0x1.ae2ca9be72bcdp-3, 0x1.45a34ee98423fp-57},
    {0x1.3a5244p+0, -0x1.a4540b3e6aafcp-3, 0x1.28df6f14320e7p-58},
    {0x1.38d22ep+0, -0x1.9a877e06baa1ep-3, 0x1.9207531a8a38bp-59},
    {0x1.3755bep+0, -0x1.90c6e177cbcb7p-3, -0x1.b112d8651d7f3p-59},
    {0x1.35dce6p+0, -0x1.8712139d0e994p-3, -0x1.bd85f35f3d7f5p-57},
    {0x1.34679ap+0, -0x1.7d68fe72f5ab3p-3, -0x1.5be80a20c7057p-57},
    {0x1.32f5cep+0, -0x1.73cb8adcfd12dp-3, -0x1.84e5c59ceb9cp-57},
    {0x1.318776p+0, -0x1.6a39a0a3bd37bp-3, 0x1.aacccb728d6b2p-57},
    {0x1.301c82p+0, -0x1.60b30b8309461p-3, -0x1.316ccf0cb73cdp-57},
    {0x1.2eb4eap+0, -0x1.5737cbb818cddp-3, 0x1.89b28f2355c72p-57},
    {0x1.2d50ap+0, -0x1.4dc7b817bc1c7p-3, -0x1.6d82b87518f61p-57},
    {0x1.2bef98p+0, -0x1.4462b3bc9b3b6p-3, -0x1.3eb19007120d3p-57},
    {0x1.2a91cap+0, -0x1.3b08bc0d7f28ap-3, 0x1.f5c9d7d45cf8dp-58},
    {0x1.293726p+0, -0x1.31b996aba4f81p-3, -0x1.84c74c26f6eebp-57},
    {0x1.27dfa4p+0, -0x1.28753ef11ab9ap-3, -0x1.f86b30d15ccbbp-57},
    {0x1.268b38p+0, -0x1.1f3b93bf25d3fp-3, -0x1.9164f985780d5p-58},
    {0x1.2539d8p+0, -0x1.160c80c4b27bp-3, -0x1.42a900b31295bp-57},
    {0x1.23eb7ap+0, -0x1.0ce7f0c4cc27dp-3, -0x1.8dd6138866b88p-57},
    {0x1.22a012p+0, -0x1.03cdbf7d1ec0cp-3, 0x1.f1d2c8b30d9b8p-61},
    {0x1.215798p+0, -0x1.f57bc799005dbp-4, 0x1.b361575007a38p-58},
    {0x1.201202p+0, -0x1.e3708b530482ep-4, 0x1.60c9cb56f4ba4p-60},
    {0x1.1ecf44p+0, -0x1.d1797ba21935fp-4, -0x1.46d7c186c013ap-58},
    {0x1.1d8f56p+0, -0x1.bf9680f9fc9fcp-4, -0x1.b8d7724de6eep-61},
    {0x1.1c523p+0, -0x1.adc78265aea86p-4, -0x1.6fb1ee5d321f4p-59},
    {0x1.1b17c6p+0, -0x1.9c0c2ba4d252ep-4, -0x1.ab85d2f52749dp-58},
    {0x1.19e012p+0, -0x1.8a647d391dc19p-4, -0x1.20be7db33464ep-58},
    {0x1.18ab08p+0, -0x1.78d01f23d82cep-4, -0x1.1794b0e70c647p-59},
    {0x1.1778a2p+0, -0x1.674f0ee365a66p-4, 0x1.4ccd763dd2594p-58},
    {0x1.1648d6p+0, -0x1.55e10e20e0324p-4, -0x1.2807057d9d5acp-58},
    {0x1.151b9ap+0, -0x1.4485dc8dbdfa6p-4, -0x1.e9a3457d2d1b8p-58},
    {0x1.13f0e8p+0, -0x1.333d734183fp-4, -0x1.892a635ea15dcp-58},
    {0x1.12c8b8p+0, -0x1.2207ac8785473p-4, 0x1.d81ffdaab4b92p-59},
    {0x1.11a302p+0, -0x1.10e4612cae81fp-4, 0x1.3508bb009e147p-61},
    {0x1.107fbcp+0, -0x1.ffa694dab92fdp-5, -0x1.13070c1be888fp-62},
    {0x1.0f5eep+0, -0x1.dda8b7c67ee35p-5, -0x1.4e6cad449a15cp-59},
    {0x1.0e4066p+0, -0x1.bbced3a68f3bdp-5, -0x1.eee84097532f6p-59},
    {0x1.0d2446p+0, -0x1.9a188df73de25p-5, 0x1.59d680ba78807p-61},
    {0x1.0c0a78p+0, -0x1.7885892357793p-5, -0x1.a5ef60dabcdbap-59},
    {0x1.0af2f8p+0, -0x1.5715df403ce3fp-5, -0x1.5103600213f73p-59},
    {0x1.09ddbap+0, -0x1.35c8b2ca13042p-5, 0x1.d9085d1ce7fbcp-59},
    {0x1.08cabcp+0, -0x1.149e5680059fap-5, 0x1.934388bf4acb8p-61},
    {0x1.07b9f2p+0, -0x1.e72bccc13cd9fp-6, -0x1.db665acb49c07p-61},
    {0x1.06ab5ap+0, -0x1.a55f624c5c427p-6, -0x1.f306a56bda5b1p-60},
    {0x1.059eeap+0, -0x1.63d615c690bd6p-6, 0x1.a0ed4d3ca1f1fp-60},
    {0x1.04949cp+0, -0x1.228f827ea2d0ep-6, 0x1.06bfe19fe49f7p-60},
    {0x1.038c6cp+0, -0x1.c3177b4c75deep-7, 0x1.7f38df42be44ep-62},
    {0x1.02865p+0, -0x1.4192bb96832bfp-7, 0x1.c55162cf66d18p-61},
    {0x1.018244p+0, -0x1.8121bb458686fp-8, 0x1.1f479ca8f73b5p-64},
    {0x1p+0, -0x0p+0, 0x0p+0},
    {0x1p+0, -0x0p+0, 0x0p+0},
    {0x1.fa11cap-1, 0x1.7dc49e7810addp-7, 0x1.8494a240c11b8p-61},
    {0x1.f6310ap-1, 0x1.3cea5df46a5c8p-6, -0x1.765a22a70ef09p-61},
    {0x1.f25f64p-1, 0x1.b9fc0afaf91a1p-6, 0x1.ea334206f1a7fp-65},
    {0x1.ee9c8p-1, 0x1.1b0d90923d99p-5, -0x1.e9ae9df101997p-60},
    {0x1.eae808p-1, 0x1.58a5b57c8e4dcp-5, 0x1.c6a8e74f1fcffp-61},
    {0x1.e741aap-1, 0x1.95c836cc8e3f4p-5, 0x1.e683b0fa78541p-61},
    {0x1.e3a918p-1, 0x1.d276b22db0b5dp-5, -0x1.7870f0ef4ab4bp-59},
    {0x1.e01e02p-1, 0x1.075982498e472p-4, -0x1.fb25acff68f9dp-59},
    {0x1.dca01ep-1, 0x1.253f6120a1419p-4, -0x1.8a1259e302f7ap-58},
    {0x1.d92f22p-1, 0x1.42edcd9a646f2p-4, -0x1.5f1582feaf49bp-58},
    {0x1.d5cac8p-1, 0x1.60658ad3750c4p-4, -0x1.188458ebcc614p-58},
    {0x1.d272cap-1, 0x1.7da76907b12cfp-4, -0x1.73b7eff915a12p-60},
    {0x1.cf26e6p-1, 0x1.9ab42252033afp-4, -0x1.c99e337dce8bep-63},
    {0x1.cbe6dap-1, 0x1.b78c7d2b0edb1p-4, -0x1.fcf0f47751aabp-58},
    {0x1.c8b266p-1, 0x1.d4313a96cb361p-4, 0x1.4b0dd7773d0fep-58},
    {0x1.c5894ep-1, 0x1.f0a30391162cap-4, -0x1.80d0c48b83f68p-62},
    {0x1.c26b54p-1, 0x1.06714f3ca5972p-3, -0x1.4e7379db88c08p-59},
    {0x1.bf583ep-1, 0x1.14785c6e742bep-3, -0x1.4477d42daf5b9p-57},
    {0x1.bc4fd6p-1, 0x1.2266f328a5acep-3, 0x1.e47c0717be8bbp-61},
    {0x1.b951e2p-1, 0x1.303d74c647fddp-3, 0x1.6b5199274c898p-57},
    {0x1.b65e2ep-1, 0x1.3dfc2c26cc62bp-3, -0x1.93a8d9e3256b5p-62},
    {0x1.b37484p-1, 0x1.4ba37269a55fp-3, -0x1.f367d96839876p-57},
    {0x1.b094b4p-1, 0x1.5933896982097p-3, 0x1.7116d231c3f5dp-57},
    {0x1.adbe88p-1, 0x1.66acd4072ad51p-3, -0x1.d201c9c47fc0fp-59},
    {0x1.aaf1d2p-1, 0x1.740f93fc037bap-3, 0x1.dfce1e9130fd3p-57},
    {0x1.a82e66p-1, 0x1.815c059c357ffp-3, -0x1.89e4bbf1dee8p-58},
    {0x1.a5741p-1, 0x1.8e92902886d46p-3, -0x1.169d814e56763p-57},
    {0x1.a2c2a8p-1, 0x1.9bb36547dfb89p-3, -0x1.8a1c998d17394p-61},
    {0x1.a01a02p-1, 0x1.a8becdf082f1cp-3, 0x1.493c82b98db76p-58},
    {0x1.9d79f2p-1, 0x1.b5b51740fb5abp-3, 0x1.f327f7825570fp-57},
    {0x1.9ae24ep-1, 0x1.c2968890c18cbp-3, -0x1.6f6c364d84555p-64},
    {0x1.9852fp-1, 0x1.cf6359209c5eep-3, 0x1.639a216c061e3p-57},
    {0x1.95cbbp-1, 0x1.dc1bcdcabec8bp-3, 0x1.c34c632d8b75fp-57},
    {0x1.934c68p-1, 0x1.e8c0250aa5a6p-3, -0x1.2e03a39ca7345p-59},
    {0x1.90d4f2p-1, 0x1.f550a0ecb7b4bp-3, -0x1.5057e10ede54p-64},
    {0x1.8e6528p-1, 0x1.00e6c38ad501ep-2, 0x1.88d52b24cad58p-58},
    {0x1.8bfce8p-1, 0x1.071b860cd590dp-2, 0x1.f1707f98133d5p-58},
    {0x1.899c1p-1, 0x1.0d46b3d9ab75p-2, 0x1.a1f63b293b43ap-56},
    {0x1.87427cp-1, 0x1.13686fa13a8b1p-2, -0x1.0a675a9140c2cp-58},
    {0x1.84f00cp-1, 0x1.1980d3454237p-2, -0x1.10c2e4dad040fp-56},
    {0x1.82a4ap-1, 0x1.1f8ffa248a2f3p-2, -0x1.49fdf99b6f5b1p-56},
    {0x1.806018p-1, 0x1.2596011df763ap-2, -0x1.deed8ae041291p-59},
    {0x1.7e2256p-1, 0x1.2b93013789d31p-2, -0x1.64eb73873ef99p-56},
    {0x1.7beb3ap-1, 0x1.31871a414419p-2, -0x1.7135ba3e86ad9p-57},
    {0x1.79baa6p-1, 0x1.37726827fd863p-2, -0x1.6c589289f1453p-57},
    {0x1.779082p-1, 0x1.3d54f7e81f71cp-2, -0x1.bea6701908e51p-56},
    {0x1.756cacp-1, 0x1.432ef2f84e814p-2, -0x1.bc98b83e79d6fp-59},
};

constexpr DD kTwoOverSqrtPi = {0x1.20dd750429b6dp+0, 0x1.1ae3a914fed8p-56};

// ---- Exponential.

// k = nearest integer to x * 64/ln2, as a double and as an integer.
inline double NearestMultiple(double x, int64_t* k) {
  const double shifted = x * kInvL + kShift;
  *k = int64_t(Bits(shifted) - Bits(kShift));
  return shifted - kShift;
}

// e^x for |x| < 746, within 0.51 ulp: e^x = 2^(k/64) e^r with |r| <= ln2/128. x - kd * kLHi is
// exact (both are multiples of ulp(x) and the difference is below 2^-7); the Taylor polynomial
// of degree 6 leaves 2^-64 of e^r.
double ExpFast(double x) {
  int64_t k;
  const double kd = NearestMultiple(x, &k);
  const double r = (x - kd * kLHi) - kd * kLMid;
  const DD t = kExp2Table[k & 63];
  const double p =
      r + r * r * (0.5 + r * (0x1.5555555555555p-3 + r * (0x1.5555555555555p-5 +
                                                           r * (0x1.1111111111111p-7 + r * 0x1.6c16c16c16c17p-10))));
  return Scale(t.hi + (t.lo + t.hi * p), k >> 6);
}

#include "platform/prims/maths_core.inl"

struct ScalarOps {
  static uint64_t Exp2HiBits(int64_t j) { return Bits(kExp2Table[j].hi); }
  static double Invc(int64_t i) { return kLogTable[i].invc; }
  static double LogcHi(int64_t i) { return kLogTable[i].logcHi; }
};

// float(y), when every value within tol units in y's last place rounds to the same float;
// false otherwise.
inline bool RoundIfSafe(double y, uint64_t tol, float* out) {
  const uint64_t b = Bits(y);
  *out = float(y);
  if (FloatIsNormal(b)) return AwayFromMidpoint(b, tol);
  const double d = y * (double(tol) * 0x1p-52);
  const float lo = float(y - d);
  *out = lo;
  return lo == float(y + d);
}

// The rounding tests' margins: sixteen times and eleven times the proven errors.
constexpr uint64_t kExpfTolerance = 64;
constexpr uint64_t kLogfTolerance = 128;

inline double ExpCore(double x) { return ExpCore<double, uint64_t, int64_t, ScalarOps>(x); }
inline double LogFast(double x) { return LogFast<double, uint64_t, int64_t, ScalarOps>(x); }

// e^x for a double-double x with |x| < 700, as v * 2^m: v to within about 2^-100.
struct ScaledDD {
  DD v;
  int64_t m;
};

ScaledDD ExpAccurate(DD x) {
  int64_t k;
  const double kd = NearestMultiple(x.hi, &k);
  DD r = TwoSum(x.hi, -(kd * kLHi));
  r = Add(r, {x.lo, 0.0});
  const DD q = TwoProd(kd, kLMid);
  r = Add(r, {-q.hi, -q.lo});
  r = Add(r, {-(kd * kLLo), 0.0});
  // Orders 7 to 12 are below 2^-65 and need a double only; |r|^13/13! < 2^-130.
  double h = kInverseFactorial[12].hi;
  for (int n = 11; n >= 7; --n) h = kInverseFactorial[n].hi + r.hi * h;
  DD p = {h, 0.0};
  for (int n = 6; n >= 0; --n) p = Add(Mul(p, r), kInverseFactorial[n]);
  return {Mul(kExp2Table[k & 63], p), k >> 6};
}

// ---- Logarithm.

// log x to about 2^-100 (relative; absolute near x = 1): one Newton step on e^y = x from the
// fast value, t = x e^-y0 - 1 and log x = y0 + log(1 + t), t below 2^-48.
DD LogAccurate(double x) {
  const double y0 = LogFast(x);
  const ScaledDD e = ExpAccurate({-y0, 0.0});
  const double s = Pow2(e.m);
  const DD inv = {e.v.hi * s, e.v.lo * s};
  DD p = TwoProd(x, inv.hi);
  p.lo += x * inv.lo;
  DD t = TwoSum(p.hi, -1.0);
  t.lo += p.lo;
  t = FastTwoSum(t.hi, t.lo);
  DD y = TwoSum(y0, t.hi);
  y.lo += t.lo - 0.5 * t.hi * t.hi;
  return FastTwoSum(y.hi, y.lo);
}

// ---- Cube root.

// The cube root of a > 0 normal: a guess from a third of the bit pattern (within 4 %), then
// three steps of Halley's iteration, which triple the correct digits each; the last step's
// roundings leave 2^-50.
double CbrtFast(double a) {
  double y = FromBits(Bits(a) / 3 + 0x2a9f7893782da1ceULL);
  for (int i = 0; i < 3; ++i) {
    const double y3 = y * y * y;
    y = y * ((y3 + a + a) / (y3 + y3 + a));
  }
  return y;
}

// One Newton step from y with the residual y^3 - a taken in double-double.
DD CbrtAccurate(double a, double y) {
  const DD s = TwoProd(y, y);
  DD c = TwoProd(s.hi, y);
  c.lo += s.lo * y;
  const double d = (c.hi - a) + c.lo;  // c.hi - a is exact: they are within a factor of 2
  return FastTwoSum(y, -(d / (3.0 * s.hi)));
}

// ---- Power.

// x^y exactly, when it is v * 2^e with v an integer below 2^25 and |e| <= 1000: only then can
// it be a float or a midpoint between two. x > 0 is the value of a float, y a finite float.
bool ExactPower(double x, float y, double* out) {
  // y = n / 2^q, n odd or q = 0.
  const uint32_t yb = std::bit_cast<uint32_t>(y);
  const int ey = int((yb >> 23) & 0xff);
  uint32_t ym = yb & 0x7fffff;
  if (ey != 0) ym |= 0x800000;
  if (ym == 0) return false;
  int s = (ey == 0 ? 1 : ey) - 150;
  const int yz = std::countr_zero(ym);
  ym >>= yz;
  s += yz;
  if (s > 11) return false;  // |y| >= 2^11: too large a power to stay in range
  const int64_t sign = (yb >> 31) ? -1 : 1;
  const int64_t n = sign * (s >= 0 ? int64_t(ym) << s : int64_t(ym));
  const int q = s >= 0 ? 0 : -s;
  // x = X 2^ex, X odd.
  const uint64_t xb = Bits(x);
  uint64_t w = (xb & 0xfffffffffffffULL) | (uint64_t(1) << 52);
  int64_t ex = int64_t(xb >> 52) - 1075;
  const int xz = std::countr_zero(w);
  w >>= xz;
  ex += xz;
  // X must be a perfect 2^q-th power, and 2^(ex y) a power of two.
  if (q >= 31) return false;
  for (int i = 0; i < q && w != 1; ++i) {
    const uint64_t r = uint64_t(std::sqrt(double(w)));  // w < 2^53: the square root is exact or not an integer
    if (r * r != w) return false;
    w = r;
  }
  if (ex % (int64_t(1) << q) != 0) return false;
  const int64_t e = ex / (int64_t(1) << q) * n;
  if (e < -1000 || e > 1000) return false;
  uint64_t v = 1;
  if (w != 1) {
    if (n < 0) return false;  // an odd denominator: not a dyadic number
    for (int64_t i = 0; i < n; ++i) {
      v *= w;
      if (v > (uint64_t(1) << 25)) return false;
    }
  }
  *out = double(v) * Pow2(e);
  return true;
}

// |x|^y for finite x != 0, 1 and finite y != 0, as a positive float.
float PowPositive(double ax, float y) {
  const double yd = y;
  const double t = yd * LogFast(ax);
  if (t > 150.0) return std::numeric_limits<float>::infinity();
  if (t < -160.0) return 0.0f;
  // The logarithm's 2^-49.5 and the product's rounding leave |t| 2^-49.3 of error in t, which
  // the exponential carries over as relative error and adds its own 2^-50.5: together below
  // (|t| + 1) 13 ulps of the double; the test allows (|t| + 1) 64.
  float out;
  if (RoundIfSafe(ExpCore(t), uint64_t(std::fabs(t) + 1.0) * 64, &out)) return out;
  double exact;
  if (ExactPower(ax, y, &exact)) return float(exact);
  const DD l = LogAccurate(ax);
  DD ty = TwoProd(yd, l.hi);
  ty.lo += yd * l.lo;
  ty = FastTwoSum(ty.hi, ty.lo);
  const ScaledDD e = ExpAccurate(ty);
  const double sc = Pow2(e.m);
  return RoundToFloat({e.v.hi * sc, e.v.lo * sc});
}

enum class Parity { kNone, kEven, kOdd };

// Whether a finite y is an integer, and which.
inline Parity IntegerParity(float y) {
  const uint32_t b = std::bit_cast<uint32_t>(y);
  const int e = int((b >> 23) & 0xff) - 127;
  if (e < 0) return y == 0.0f ? Parity::kEven : Parity::kNone;
  if (e > 23) return Parity::kEven;
  const uint32_t m = (b & 0x7fffff) | 0x800000;
  if (m & ((uint32_t(1) << (23 - e)) - 1)) return Parity::kNone;
  return (m >> (23 - e)) & 1 ? Parity::kOdd : Parity::kEven;
}

}  // namespace

float Expf(float x) {
  if (!(x == x)) return x + x;
  if (x > 89.0f) return std::numeric_limits<float>::infinity();
  if (x < -104.0f) return 0.0f;  // e^-104 is below half the smallest subnormal
  float out;
  if (RoundIfSafe(ExpCore(x), kExpfTolerance, &out)) return out;
  const ScaledDD e = ExpAccurate({double(x), 0.0});
  const double s = Pow2(e.m);
  return RoundToFloat({e.v.hi * s, e.v.lo * s});
}

float Logf(float x) {
  if (!(x > 0.0f)) {
    if (x == 0.0f) return -std::numeric_limits<float>::infinity();
    return x == x ? std::numeric_limits<float>::quiet_NaN() : x + x;
  }
  if (x == std::numeric_limits<float>::infinity()) return x;
  float out;
  if (RoundIfSafe(LogFast(x), kLogfTolerance, &out)) return out;
  return RoundToFloat(LogAccurate(x));
}

float Cbrtf(float x) {
  if (x == 0.0f || !(std::fabs(x) < std::numeric_limits<float>::infinity())) return x + x;
  const double a = std::fabs(double(x));
  const double y = CbrtFast(a);
  float out;
  if (!RoundIfSafe(y, 64, &out)) out = RoundToFloat(CbrtAccurate(a, y));
  return x < 0.0f ? -out : out;
}

float Powf(float x, float y) {
  if (y == 0.0f || x == 1.0f) return 1.0f;
  if (!(x == x) || !(y == y)) return x + y;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float ax = std::fabs(x);
  if (std::fabs(y) == kInf) {
    if (ax == 1.0f) return 1.0f;
    return (ax < 1.0f) == (y < 0.0f) ? kInf : 0.0f;
  }
  const Parity parity = IntegerParity(y);
  const bool odd = parity == Parity::kOdd;
  if (x == 0.0f) {
    if (y < 0.0f) return odd ? 1.0f / x : kInf;
    return odd ? x : 0.0f;
  }
  if (ax == kInf) {
    const float magnitude = y < 0.0f ? 0.0f : kInf;
    return x < 0.0f && odd ? -magnitude : magnitude;
  }
  if (x < 0.0f && parity == Parity::kNone) return std::numeric_limits<float>::quiet_NaN();
  const float r = PowPositive(ax, y);
  return x < 0.0f && odd ? -r : r;
}

double Exp(double x) {
  if (!(x == x)) return x + x;
  if (x > 0x1.62e42fefa39efp+9) return std::numeric_limits<double>::infinity();
  if (x < -0x1.74910d52d3052p+9) return 0.0;  // below half the smallest subnormal
  return ExpFast(x);
}

// erf x = 2/sqrt(pi) e^(-x^2) sum_n 2^n x^(2n+1) / (1 3 5 ... (2n+1)): every term is positive,
// so double-double sums lose nothing to cancellation. Beyond 6 erf rounds to +-1.
double Erf(double x) {
  if (!(x == x)) return x + x;
  const double a = std::fabs(x);
  if (a >= 6.0) return x > 0.0 ? 1.0 : -1.0;
  if (a == 0.0) return x;
  const DD x2 = TwoProd(a, a);
  const DD twoX2 = {2.0 * x2.hi, 2.0 * x2.lo};
  DD term = {a, 0.0};
  DD sum = term;
  for (int n = 1; term.hi > sum.hi * 0x1p-110; ++n) {
    term = Div(Mul(term, twoX2), double(2 * n + 1));
    sum = Add(sum, term);
  }
  const ScaledDD e = ExpAccurate({-x2.hi, -x2.lo});
  const double s = Pow2(e.m);
  const DD r = Mul(Mul(kTwoOverSqrtPi, {e.v.hi * s, e.v.lo * s}), sum);
  const double v = r.hi + r.lo;
  return x < 0.0 ? -v : v;
}

#define KX_SIMD_KERNELS "platform/prims/maths_simd.inl"
#include "platform/prims/simd_instantiate.inl"
#undef KX_SIMD_KERNELS

void ExpfRow(const float* s, float* d, int32_t n) {
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512: return avx512::ExpfRow(s, d, n);
    case SimdPath::kAvx2: return avx2::ExpfRow(s, d, n);
    default: return sse2::ExpfRow(s, d, n);
  }
}

void LogfRow(const float* s, float* d, int32_t n) {
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512: return avx512::LogfRow(s, d, n);
    case SimdPath::kAvx2: return avx2::LogfRow(s, d, n);
    default: return sse2::LogfRow(s, d, n);
  }
}

}  // namespace kx::prims
