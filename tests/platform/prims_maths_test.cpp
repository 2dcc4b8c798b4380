// The single-precision functions against values MPFR gave, rounded once to a float: arguments
// whose value lies within 1e-7 of an ulp from a midpoint between two floats (where a rounding
// that is only nearly right shows), the edges of overflow, underflow and the subnormals, and
// C's special values. Pinned as bit patterns so that the Windows build checks the same table.
// bench/maths_exhaustive.cpp checks every float argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/prims/maths.h"
#include "platform/simd_path_scope.h"

namespace {

using kx::prims::Cbrtf;
using kx::prims::Erf;
using kx::prims::Exp;
using kx::prims::Expf;
using kx::prims::Logf;
using kx::prims::Powf;
using kx::prims::SimdPath;

struct Case {
  uint32_t x, expected;
};

void ExpectTable(float (*f)(float), const char* name, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const float x = std::bit_cast<float>(c.x);
    EXPECT_EQ(std::bit_cast<uint32_t>(f(x)), c.expected) << name << "(" << std::hexfloat << x << ")";
  }
}

TEST(Maths, ExpfRoundsCorrectlyNearMidpointsAndAtTheEdgesOfItsRange) {
  ExpectTable(Expf, "Expf",
              {
        {0x00000000u, 0x3f800000u},  // 0x0p+0 -> 0x1p+0
        {0x80000000u, 0x3f800000u},  // -0x0p+0 -> 0x1p+0
        {0x3f800000u, 0x402df854u},  // 0x1p+0 -> 0x1.5bf0a8p+1
        {0x42b17217u, 0x7f7fff84u},  // 0x1.62e42ep+6 -> 0x1.ffff08p+127
        {0x42b17218u, 0x7f800000u},  // 0x1.62e43p+6 -> inf
        {0xc2aeac4fu, 0x00800026u},  // -0x1.5d589ep+6 -> 0x1.00004cp-126
        {0xc2aeac50u, 0x007fffe6u},  // -0x1.5d58ap+6 -> 0x1.ffff98p-127
        {0xc2cff1b4u, 0x00000001u},  // -0x1.9fe368p+6 -> 0x1p-149
        {0xc2cff1b5u, 0x00000000u},  // -0x1.9fe36ap+6 -> 0x0p+0
        {0xc2d00000u, 0x00000000u},  // -0x1.ap+6 -> 0x0p+0
        {0xc2c80000u, 0x0000001bu},  // -0x1.9p+6 -> 0x1.bp-145
        {0x00000001u, 0x3f800000u},  // 0x1p-149 -> 0x1p+0
        {0x80000001u, 0x3f800000u},  // -0x1p-149 -> 0x1p+0
        {0x33000000u, 0x3f800000u},  // 0x1p-25 -> 0x1p+0
        {0xb3000000u, 0x3f800000u},  // -0x1p-25 -> 0x1p+0
        {0x33800000u, 0x3f800001u},  // 0x1p-24 -> 0x1.000002p+0
        {0xb3800000u, 0x3f7fffffu},  // -0x1p-24 -> 0x1.fffffep-1
        {0x3d7010deu, 0x3f87b9ecu},  // 0x1.e021bcp-5 -> 0x1.0f73d8p+0
        {0xc0a63302u, 0x3bb5e786u},  // -0x1.4c6604p+2 -> 0x1.6bcf0cp-8
        {0x3768ff96u, 0x3f800075u},  // 0x1.d1ff2cp-17 -> 0x1.0000eap+0
        {0xb8ea3359u, 0x3f7ff8aeu},  // -0x1.d466b2p-14 -> 0x1.fff15cp-1
        {0x3597fffau, 0x3f800009u},  // 0x1.2ffff4p-20 -> 0x1.000012p+0
              });
}

TEST(Maths, LogfRoundsCorrectlyNearMidpointsAndOverTheWholeExponentRange) {
  ExpectTable(Logf, "Logf",
              {
        {0x3f800000u, 0x00000000u},  // 0x1p+0 -> 0x0p+0
        {0x00000001u, 0xc2ce8ed0u},  // 0x1p-149 -> -0x1.9d1dap+6
        {0x00800000u, 0xc2aeac50u},  // 0x1p-126 -> -0x1.5d58ap+6
        {0x7f7fffffu, 0x42b17218u},  // 0x1.fffffep+127 -> 0x1.62e43p+6
        {0x3f7fffffu, 0xb3800000u},  // 0x1.fffffep-1 -> -0x1p-24
        {0x3f800001u, 0x33ffffffu},  // 0x1.000002p+0 -> 0x1.fffffep-24
        {0x402df854u, 0x3f7fffffu},  // 0x1.5bf0a8p+1 -> 0x1.fffffep-1
        {0x41200000u, 0x40135d8eu},  // 0x1.4p+3 -> 0x1.26bb1cp+1
        {0x38dcbe38u, 0xc1128ba4u},  // 0x1.b97c7p-14 -> -0x1.251748p+3
        {0x07c060fau, 0xc29a733au},  // 0x1.80c1f4p-112 -> -0x1.34e674p+6
        {0x44bc4360u, 0x40ea272eu},  // 0x1.7886cp+10 -> 0x1.d44e5cp+2
        {0x13fcd84au, 0xc27143ccu},  // 0x1.f9b094p-88 -> -0x1.e28798p+5
        {0x10e848d7u, 0xc2811eacu},  // 0x1.d091aep-94 -> -0x1.023d58p+6
        {0x434f23a8u, 0x40aaab25u},  // 0x1.9e475p+7 -> 0x1.55564ap+2
              });
}

TEST(Maths, CbrtfRoundsCorrectlyNearMidpointsAndOnSubnormals) {
  ExpectTable(Cbrtf, "Cbrtf",
              {
        {0x41000000u, 0x40000000u},  // 0x1p+3 -> 0x1p+1
        {0xc1d80000u, 0xc0400000u},  // -0x1.bp+4 -> -0x1.8p+1
        {0x00000001u, 0x26a14518u},  // 0x1p-149 -> 0x1.428a3p-50
        {0x00000003u, 0x26e89768u},  // 0x1.8p-148 -> 0x1.d12edp-50
        {0x807fffffu, 0xaa7fffffu},  // -0x1.fffffcp-127 -> -0x1.fffffep-43
        {0x7f7fffffu, 0x54cb2ff5u},  // 0x1.fffffep+127 -> 0x1.965feap+42
        {0x3a83126fu, 0x3dcccccdu},  // 0x1.0624dep-10 -> 0x1.99999ap-4
        {0x3f800001u, 0x3f800000u},  // 0x1.000002p+0 -> 0x1p+0
        {0x718353b5u, 0x5022a7bcu},  // 0x1.06a76ap+100 -> 0x1.454f78p+33
        {0x900353b5u, 0xafa2a7bcu},  // -0x1.06a76ap-95 -> -0x1.454f78p-32
        {0x29d26132u, 0x383e51f0u},  // 0x1.a4c264p-44 -> 0x1.7ca3ep-15
        {0x52526132u, 0x45be51f0u},  // 0x1.a4c264p+37 -> 0x1.7ca3ep+12
              });
}

// Exact midpoints (4097^2, 257^3 as 66049^1.5, 2^-150 from either side), exact results, the
// subnormal and overflow edges, near-midpoint bases with the sRGB exponent, and a sample.
TEST(Maths, PowfRoundsExactMidpointsToEvenAndOthersCorrectly) {
  struct PowCase {
    uint32_t x, y, expected;
  };
  const PowCase cases[] = {
        {0x45800800u, 0x40000000u, 0x4b801000u},  // 0x1.001p+12 ^ 0x1p+1 -> 0x1.002p+24
        {0x47810080u, 0x3fc00000u, 0x4b818180u},  // 0x1.0201p+16 ^ 0x1.8p+0 -> 0x1.0303p+24
        {0x3f800800u, 0x40000000u, 0x3f801000u},  // 0x1.001p+0 ^ 0x1p+1 -> 0x1.002p+0
        {0x1a000000u, 0x40000000u, 0x00000000u},  // 0x1p-75 ^ 0x1p+1 -> 0x0p+0
        {0x65000000u, 0xc0000000u, 0x00000000u},  // 0x1p+75 ^ -0x1p+1 -> 0x0p+0
        {0x1a800000u, 0x40000000u, 0x00000002u},  // 0x1p-74 ^ 0x1p+1 -> 0x1p-148
        {0x1a400000u, 0x40000000u, 0x00000001u},  // 0x1.8p-75 ^ 0x1p+1 -> 0x1p-149
        {0x40000000u, 0xc3160000u, 0x00000000u},  // 0x1p+1 ^ -0x1.2cp+7 -> 0x0p+0
        {0x3f000000u, 0x43160000u, 0x00000000u},  // 0x1p-1 ^ 0x1.2cp+7 -> 0x0p+0
        {0x40000000u, 0xc3150000u, 0x00000001u},  // 0x1p+1 ^ -0x1.2ap+7 -> 0x1p-149
        {0x40000000u, 0xc3158000u, 0x00000001u},  // 0x1p+1 ^ -0x1.2bp+7 -> 0x1p-149
        {0x40000000u, 0x42fe0000u, 0x7f000000u},  // 0x1p+1 ^ 0x1.fcp+6 -> 0x1p+127
        {0x40000000u, 0x43000000u, 0x7f800000u},  // 0x1p+1 ^ 0x1p+7 -> inf
        {0x41200000u, 0x42180000u, 0x7e967699u},  // 0x1.4p+3 ^ 0x1.3p+5 -> 0x1.2ced32p+126
        {0xc1200000u, 0x421c0000u, 0xff800000u},  // -0x1.4p+3 ^ 0x1.38p+5 -> -inf
        {0xc0000000u, 0x40400000u, 0xc1000000u},  // -0x1p+1 ^ 0x1.8p+1 -> -0x1p+3
        {0xc0000000u, 0x40000000u, 0x40800000u},  // -0x1p+1 ^ 0x1p+1 -> 0x1p+2
        {0x40100000u, 0x3fc00000u, 0x40580000u},  // 0x1.2p+1 ^ 0x1.8p+0 -> 0x1.bp+1
        {0x40000000u, 0x4019999au, 0x40a8e5a3u},  // 0x1p+1 ^ 0x1.333334p+1 -> 0x1.51cb46p+2
        {0x3f000000u, 0x4019999au, 0x3e4202ffu},  // 0x1p-1 ^ 0x1.333334p+1 -> 0x1.8405fep-3
        {0x3ec86248u, 0x4019999au, 0x3dd78d6au},  // 0x1.90c49p-2 ^ 0x1.333334p+1 -> 0x1.af1ad4p-4
        {0x270bfcb9u, 0x4019999au, 0x04d16078u},  // 0x1.17f972p-49 ^ 0x1.333334p+1 -> 0x1.a2c0fp-118
        {0x3409e678u, 0x4019999au, 0x24053f17u},  // 0x1.13ccfp-23 ^ 0x1.333334p+1 -> 0x1.0a7e2ep-55
        {0x3f7fffffu, 0xce800000u, 0x6da12cd6u},  // 0x1.fffffep-1 ^ -0x1p+30 -> 0x1.4259acp+92
        {0x3f800001u, 0x4e400000u, 0x7f800000u},  // 0x1.000002p+0 ^ 0x1.8p+29 -> inf
        {0xc0000000u, 0xc0e00000u, 0xbc000000u},  // -0x1p+1 ^ -0x1.cp+2 -> -0x1p-7
        {0x41bb2e36u, 0xc08b0782u, 0x359715a6u},  // 0x1.765c6cp+4 ^ -0x1.160f04p+2 -> 0x1.2e2b4cp-20
        {0x41526fbau, 0x4137a33au, 0x54cad289u},  // 0x1.a4df74p+3 ^ 0x1.6f4674p+3 -> 0x1.95a512p+42
        {0xc1a80000u, 0xc0000000u, 0x3b149b93u},  // -0x1.5p+4 ^ -0x1p+1 -> 0x1.293726p-9
        {0x41eab7adu, 0xc093723au, 0x3439ea44u},  // 0x1.d56f5ap+4 ^ -0x1.26e474p+2 -> 0x1.73d488p-23
        {0x41813d30u, 0xc0b558e2u, 0x341884b8u},  // 0x1.027a6p+4 ^ -0x1.6ab1c4p+2 -> 0x1.31097p-23
        {0xc1700000u, 0xc1200000u, 0x2bf40f72u},  // -0x1.ep+3 ^ -0x1.4p+3 -> 0x1.e81ee4p-40
        {0x400a5692u, 0xbff7b048u, 0x3e666a89u},  // 0x1.14ad24p+1 ^ -0x1.ef609p+0 -> 0x1.ccd512p-3
        {0x4100d9c9u, 0xc139e3f3u, 0x2e031955u},  // 0x1.01b392p+3 ^ -0x1.73c7e6p+3 -> 0x1.0632aap-35
        {0xc1600000u, 0x00000000u, 0x3f800000u},  // -0x1.cp+3 ^ 0x0p+0 -> 0x1p+0
        {0x41a303e4u, 0x410d9ea8u, 0x52b41e59u},  // 0x1.4607c8p+4 ^ 0x1.1b3d5p+3 -> 0x1.683cb2p+38
        {0x41c0e5bau, 0xc081ea5cu, 0x36241869u},  // 0x1.81cb74p+4 ^ -0x1.03d4b8p+2 -> 0x1.4830d2p-19
  };
  for (const PowCase& c : cases) {
    const float x = std::bit_cast<float>(c.x), y = std::bit_cast<float>(c.y);
    EXPECT_EQ(std::bit_cast<uint32_t>(Powf(x, y)), c.expected) << std::hexfloat << "Powf(" << x << ", " << y << ")";
  }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Expected bit for bit, NaN as any NaN.
void ExpectSame(float got, float expected, const char* what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
  } else {
    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected)) << what << " gave " << got;
  }
}

TEST(Maths, SpecialValuesAreCs) {
  struct Unary {
    float (*f)(float);
    const char* name;
    float x, expected;
  };
  const Unary unary[] = {
        {Expf, "Expf", kInf, kInf},       {Expf, "Expf", -kInf, 0.0f},     {Expf, "Expf", kNaN, kNaN},
        {Expf, "Expf", 1000.0f, kInf},    {Expf, "Expf", -1000.0f, 0.0f},  {Logf, "Logf", 0.0f, -kInf},
        {Logf, "Logf", -0.0f, -kInf},     {Logf, "Logf", -1.0f, kNaN},     {Logf, "Logf", -kInf, kNaN},
        {Logf, "Logf", -0x1p-149f, kNaN}, {Logf, "Logf", kInf, kInf},      {Logf, "Logf", kNaN, kNaN},
        {Cbrtf, "Cbrtf", 0.0f, 0.0f},     {Cbrtf, "Cbrtf", -0.0f, -0.0f},  {Cbrtf, "Cbrtf", kInf, kInf},
        {Cbrtf, "Cbrtf", -kInf, -kInf},   {Cbrtf, "Cbrtf", kNaN, kNaN},
  };
  for (const Unary& c : unary) {
    SCOPED_TRACE(c.x);
    ExpectSame(c.f(c.x), c.expected, c.name);
  }
  struct Binary {
    float x, y, expected;
  };
  const Binary binary[] = {
        {kNaN, 0.0f, 1.0f},     {kNaN, -0.0f, 1.0f},    {1.0f, kNaN, 1.0f},     {1.0f, -kInf, 1.0f},
        {kNaN, 1.0f, kNaN},     {2.0f, kNaN, kNaN},     {0.0f, -3.0f, kInf},    {-0.0f, -3.0f, -kInf},
        {-0.0f, -2.0f, kInf},   {0.0f, -0.5f, kInf},    {-0.0f, -kInf, kInf},   {-0.0f, 3.0f, -0.0f},
        {-0.0f, 2.0f, 0.0f},    {0.0f, 0.5f, 0.0f},     {-0.0f, kInf, 0.0f},    {-1.0f, kInf, 1.0f},
        {-1.0f, -kInf, 1.0f},   {0.5f, -kInf, kInf},    {-0.5f, -kInf, kInf},   {2.0f, -kInf, 0.0f},
        {0.5f, kInf, 0.0f},     {-2.0f, kInf, kInf},    {-kInf, -3.0f, -0.0f},  {-kInf, -2.0f, 0.0f},
        {-kInf, -0.5f, 0.0f},   {-kInf, 3.0f, -kInf},   {-kInf, 2.5f, kInf},    {kInf, -1.0f, 0.0f},
        {kInf, 0.5f, kInf},     {-2.0f, 0.5f, kNaN},    {-8.0f, 1.0f / 3.0f, kNaN}, {-1.0f, 0x1p30f, 1.0f},
        {-1.0f, 0x1.fffffep23f, -1.0f}, {-3.0f, 0x1p-149f, kNaN},
  };
  for (const Binary& c : binary) {
    SCOPED_TRACE(testing::Message() << c.x << " ^ " << c.y);
    ExpectSame(Powf(c.x, c.y), c.expected, "Powf");
  }
}

// |got - (hi + lo)| in units of the last place of hi, subnormals included.
double UlpError(double got, double hi, double lo) {
  const double ulp = std::nextafter(std::fabs(hi), std::numeric_limits<double>::infinity()) - std::fabs(hi);
  return std::fabs((got - hi) - lo) / ulp;
}

struct DoubleCase {
  double x, hi, lo;
};

TEST(Maths, ExpIsWithinOneUlpOverItsRange) {
  const DoubleCase cases[] = {
        {0x0p+0, 0x1p+0, 0x0p+0},
        {0x1p+0, 0x1.5bf0a8b145769p+1, 0x1.4d57ee2b1013ap-53},
        {-0x1p+0, 0x1.78b56362cef38p-2, -0x1.ca8a4270fadf5p-57},
        {0x1p-1, 0x1.a61298e1e069cp+0, -0x1.b4690082a4906p-55},
        {0x1.b7cdfd9d7bdbbp-34, 0x1.000000006df38p+0, -0x1.3112d8e5e6d4cp-57},
        {-0x1.56e1fc2f8f359p-997, 0x1p+0, 0x0p+0},
        {0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023, 0x1.b0e263400d16p+967},
        {0x1.628p+9, 0x1.d422d2be5dc9bp+1022, -0x1.916aa7a2c8d07p+967},
        {-0x1.62p+9, 0x1.7c8ab2288c9abp-1022, 0x0p+0},
        {-0x1.72p+9, 0x0.0000000000055p-1022, -0x0p+0},
        {-0x1.748p+9, 0x0.0000000000001p-1022, -0x0p+0},
        {0x1.92p+6, 0x1.fcc37a76f9e76p+144, -0x1.f96a7be641f4ap+88},
        {-0x1.3333333333333p-2, 0x1.7b4c869c37c05p-1, -0x1.0a730392f0d98p-59},
        {0x1.61e4f765fd8aep-8, 0x1.0162da04e41a9p+0, -0x1.4d19baaf9d3ecp-54},
        {-0x1.4p+4, 0x1.1b48655f37267p-29, -0x1.9fb4baeafe811p-85},
        {0x1.8p+1, 0x1.415e5bf6fb106p+4, -0x1.a568407591768p-53},
  };
  for (const DoubleCase& c : cases) EXPECT_LT(UlpError(Exp(c.x), c.hi, c.lo), 1.0) << std::hexfloat << c.x;
  EXPECT_EQ(Exp(710.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Exp(-746.0), 0.0);
  EXPECT_EQ(Exp(-std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_TRUE(std::isnan(Exp(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Maths, ErfIsWithinOneUlpOverItsRange) {
  const DoubleCase cases[] = {
        {0x1.56e1fc2f8f359p-997, 0x1.82e6d98711d3ap-997, -0x0.00000002e31bbp-1022},
        {0x1.79ca10c924223p-67, 0x1.aa4a230244aep-67, -0x1.cd2718f1a1f9fp-124},
        {0x1.0624dd2f1a9fcp-10, 0x1.27cc3804d374cp-10, -0x1.7478410000cf3p-64},
        {0x1.999999999999ap-4, 0x1.cca5ea24fb334p-4, 0x1.112c8facdc19cp-60},
        {0x1p-1, 0x1.0a7ef5c18edd2p-1, 0x1.5e809f1a31a28p-56},
        {-0x1.8p-1, -0x1.6c1c9759d0e5fp-1, -0x1.b1432f2cbc455p-55},
        {0x1p+0, 0x1.af767a741088bp-1, -0x1.c97f778122797p-56},
        {0x1.8p+0, 0x1.eea5557137aep-1, -0x1.385e445f2c96dp-55},
        {0x1p+1, 0x1.fd9ae142795e3p-1, 0x1.972801904b9a3p-56},
        {-0x1.4p+1, -0x1.ffcaa8f4c9beap-1, -0x1.b0cee160116f9p-55},
        {0x1.8p+1, 0x1.fffd1ac4135f9p-1, 0x1.eeafa1ecd6cefp-55},
        {0x1p+2, 0x1.ffffff7b91176p-1, 0x1.0b2865615db4p-56},
        {0x1.4p+2, 0x1.fffffffffc9e8p-1, -0x1.a759f7738935fp-56},
        {0x1.799999999999ap+2, 0x1.fffffffffffffp-1, 0x1.68cd3fcb97885p-55},
        {0x1.5p-2, 0x1.6df50a8dff772p-2, -0x1.7db7addcf3bf3p-57},
        {0x1.8ap+1, 0x1.fffe3daa95b18p-1, 0x1.5bc316b6f0891p-55},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_LT(UlpError(Erf(c.x), c.hi, c.lo), 1.0) << std::hexfloat << c.x;
    EXPECT_LT(UlpError(Erf(-c.x), -c.hi, -c.lo), 1.0) << std::hexfloat << -c.x;
  }
  EXPECT_EQ(Erf(6.0), 1.0);
  EXPECT_EQ(Erf(-1e300), -1.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(Erf(-0.0)), std::bit_cast<uint64_t>(-0.0));
  EXPECT_TRUE(std::isnan(Erf(std::numeric_limits<double>::quiet_NaN())));
}

// Arguments for the row forms: every special, the edges of the fast form's range, arguments
// whose value lies near a midpoint (they leave the vector lanes for the single call), and
// random bit patterns, shuffled so that every kind meets every lane.
std::vector<float> RowArguments() {
  std::vector<float> v = {0.0f, -0.0f, kInf, -kInf, kNaN, -kNaN, 1.0f, -1.0f, 0x1p-149f, -0x1p-149f, 0x1p-126f,
                          88.72283f, 89.0f, 0x1.640000p6f, -104.0f, -0x1.a00002p6f, -87.33655f, 0x1.fffffep127f,
                          0x1.e021bcp-5f, -0x1.d466b2p-14f, 0x1.b97c7p-14f, 0x1.80c1f4p-112f, 0x1.7886cp+10f,
                          0x1.fffffep-1f, 0x1.000002p0f};
  std::mt19937 rng(11);
  while (v.size() < 3000) {
    const float x = std::bit_cast<float>(uint32_t(rng()));
    v.push_back(v.size() % 3 == 0 ? x : std::fmod(x, 120.0f));
  }
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// The row forms give each single call's bits on every vector path, from any offset, for
// lengths that leave a partial vector, and in place.
TEST(Maths, RowFormsEqualTheSingleCallsOnEveryPath) {
  const std::vector<float> args = RowArguments();
  struct Row {
    const char* name;
    void (*row)(const float*, float*, int32_t);
    float (*single)(float);
  };
  for (const Row& r : {Row{"ExpfRow", kx::prims::ExpfRow, Expf}, Row{"LogfRow", kx::prims::LogfRow, Logf}}) {
    for (SimdPath path : {SimdPath::kSse2, SimdPath::kAvx2, SimdPath::kAvx512}) {
      SimdPathScope scope(path);
      for (int32_t offset : {0, 1, 3}) {
        for (int32_t n : {1, 7, 17, 2990}) {
          std::vector<float> out(size_t(n) + 2, 7.0f), inPlace(args.begin() + offset, args.begin() + offset + n);
          r.row(args.data() + offset, out.data() + 1, n);
          r.row(inPlace.data(), inPlace.data(), n);
          EXPECT_EQ(out.front(), 7.0f);
          EXPECT_EQ(out.back(), 7.0f) << r.name << " wrote past the row";
          for (int32_t i = 0; i < n; ++i) {
            const float x = args[size_t(offset + i)];
            SCOPED_TRACE(testing::Message() << r.name << " path " << int(path) << " n " << n << " x " << std::hexfloat
                                            << x);
            ExpectSame(out[size_t(i) + 1], r.single(x), "row");
            ExpectSame(inPlace[size_t(i)], r.single(x), "row in place");
          }
        }
      }
    }
  }
}

}  // namespace
