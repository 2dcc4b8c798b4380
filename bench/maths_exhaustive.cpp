// Proof of the single-precision functions of platform/prims/maths.h: every float argument of
// expf, logf and cbrtf, and of powf with the exponents the filters use, against MPFR rounded
// once to a float (subnormals included). Minutes of work on all cores, so it is a program of
// its own rather than a test:
//   build/bench/maths_exhaustive [expf|logf|cbrtf|powf2.4 ...]   every argument, all four by default,
//                                and the row forms of expf and logf on every vector path
//   build/bench/maths_exhaustive hard <count>   arguments whose value lies nearest a midpoint
//   build/bench/maths_exhaustive tables         the tables maths.cpp carries, from MPFR
#include <mpfr.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/prims/maths.h"
#include "platform/prims/simd_path.h"

namespace {

using kx::prims::Cbrtf;
using kx::prims::Expf;
using kx::prims::Logf;
using kx::prims::Powf;

// MPFR with a float's precision and exponent range; each thread sets its own range.
void UseFloatRange() {
  mpfr_set_emin(-148);
  mpfr_set_emax(128);
}

struct Function {
  const char* name;
  float (*ours)(float);
  // The row form, when there is one: it must give the single calls' bits on every path.
  void (*row)(const float* s, float* d, int32_t n);
  // MPFR's value of the function at x, in v (at v's precision).
  int (*reference)(mpfr_ptr v, float x);
};

int RefExp(mpfr_ptr v, float x) { mpfr_set_flt(v, x, MPFR_RNDN); return mpfr_exp(v, v, MPFR_RNDN); }
int RefLog(mpfr_ptr v, float x) { mpfr_set_flt(v, x, MPFR_RNDN); return mpfr_log(v, v, MPFR_RNDN); }
int RefCbrt(mpfr_ptr v, float x) { mpfr_set_flt(v, x, MPFR_RNDN); return mpfr_cbrt(v, v, MPFR_RNDN); }
int RefPow24(mpfr_ptr v, float x) {
  mpfr_t y;
  mpfr_init2(y, 24);
  mpfr_set_flt(y, 2.4f, MPFR_RNDN);
  mpfr_t b;
  mpfr_init2(b, 24);
  mpfr_set_flt(b, x, MPFR_RNDN);
  const int t = mpfr_pow(v, b, y, MPFR_RNDN);
  mpfr_clear(b);
  mpfr_clear(y);
  return t;
}
float OursPow24(float x) { return Powf(x, 2.4f); }

const Function kFunctions[] = {
    {"expf", Expf, kx::prims::ExpfRow, RefExp},
    {"logf", Logf, kx::prims::LogfRow, RefLog},
    {"cbrtf", Cbrtf, nullptr, RefCbrt},
    {"powf2.4", OursPow24, nullptr, RefPow24},
};

bool SameFloat(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (a != a && b != b);
}

int Check(const Function& f) {
  const auto start = std::chrono::steady_clock::now();
  uint64_t wrong = 0;
  std::vector<uint32_t> firstWrong;
#pragma omp parallel reduction(+ : wrong)
  {
    UseFloatRange();
    mpfr_t v;
    mpfr_init2(v, 24);
#pragma omp for schedule(dynamic, 1 << 16)
    for (int64_t i = 0; i < (int64_t(1) << 32); ++i) {
      const float x = std::bit_cast<float>(uint32_t(i));
      int t = f.reference(v, x);
      t = mpfr_subnormalize(v, t, MPFR_RNDN);
      const float expected = mpfr_get_flt(v, MPFR_RNDN);
      if (!SameFloat(f.ours(x), expected)) {
        ++wrong;
#pragma omp critical
        if (firstWrong.size() < 10) firstWrong.push_back(uint32_t(i));
      }
    }
    mpfr_clear(v);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-8s %llu of 4294967296 arguments differ from MPFR (%.0f s, %d threads)\n", f.name,
              (unsigned long long)wrong, seconds, omp_get_max_threads());
  for (uint32_t b : firstWrong) {
    const float x = std::bit_cast<float>(b);
    std::printf("  x = %a: ours %a\n", double(x), double(f.ours(x)));
  }
  return wrong == 0 ? 0 : 1;
}

// The row form on every vector path against the single calls, over every argument.
int CheckRows(const Function& f) {
  int failed = 0;
  for (int p = 0; p <= int(kx::prims::BestSimdPath()); ++p) {
    kx::prims::ForceSimdPath(kx::prims::SimdPath(p));
    constexpr int64_t kChunk = 4093;  // not a multiple of any vector width
    uint64_t wrong = 0;
#pragma omp parallel for reduction(+ : wrong) schedule(dynamic, 64)
    for (int64_t c = 0; c < (int64_t(1) << 32) / kChunk + 1; ++c) {
      float in[kChunk], out[kChunk];
      int32_t n = 0;
      for (int64_t i = c * kChunk; i < (c + 1) * kChunk && i < (int64_t(1) << 32); ++i) {
        in[n++] = std::bit_cast<float>(uint32_t(i));
      }
      f.row(in, out, n);
      for (int32_t k = 0; k < n; ++k) wrong += !SameFloat(out[k], f.ours(in[k]));
    }
    std::printf("%-8s row form on vector path %d: %llu of 4294967296 differ from the single calls\n", f.name, p,
                (unsigned long long)wrong);
    failed |= wrong != 0;
  }
  kx::prims::ResetSimdPath();
  return failed;
}

// Distance of x's value from the nearest midpoint between floats, in units of the float's
// last place, at 128 bits; near-midpoint arguments are where a faulty rounding shows.
double MidpointDistance(const Function& f, float x, mpfr_ptr v) {
  f.reference(v, x);
  if (!mpfr_number_p(v) || mpfr_zero_p(v)) return 1.0;
  const long e = mpfr_get_exp(v);  // |v| in [2^(e-1), 2^e)
  const long ulpExp = e - 24 < -149 ? -149 : e - 24;
  mpfr_mul_2si(v, v, -ulpExp, MPFR_RNDN);
  mpfr_abs(v, v, MPFR_RNDN);
  mpfr_frac(v, v, MPFR_RNDN);
  const double frac = mpfr_get_d(v, MPFR_RNDN);
  return frac > 0.5 ? frac - 0.5 : 0.5 - frac;
}

int Hard(int count) {
  for (const Function& f : kFunctions) {
    std::vector<std::pair<double, uint32_t>> best;
#pragma omp parallel
    {
      mpfr_t v;
      mpfr_init2(v, 128);
      std::vector<std::pair<double, uint32_t>> mine;
#pragma omp for schedule(dynamic, 1 << 12)
      for (int64_t i = 0; i < (int64_t(1) << 26); ++i) {
        // Every 64th argument, all exponents.
        const uint32_t b = uint32_t(i) * 64u + uint32_t((i * 2654435761u) >> 26 & 63);
        const float x = std::bit_cast<float>(b);
        const double d = MidpointDistance(f, x, v);
        if (d < 0x1p-20) mine.push_back({d, b});
      }
#pragma omp critical
      best.insert(best.end(), mine.begin(), mine.end());
      mpfr_clear(v);
    }
    std::sort(best.begin(), best.end());
    UseFloatRange();
    mpfr_t v;
    mpfr_init2(v, 24);
    for (int k = 0; k < count && k < int(best.size()); ++k) {
      const float x = std::bit_cast<float>(best[size_t(k)].second);
      const int t = mpfr_subnormalize(v, f.reference(v, x), MPFR_RNDN);
      (void)t;
      std::printf("%s {0x%08xu, 0x%08xu},  // %a, %.2g ulp from a midpoint\n", f.name, best[size_t(k)].second,
                  std::bit_cast<uint32_t>(mpfr_get_flt(v, MPFR_RNDN)), double(x), best[size_t(k)].first);
    }
    mpfr_clear(v);
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  return 0;
}

// A value as a double and the double nearest the rest.
void PrintDD(mpfr_ptr v, const char* prefix, const char* suffix) {
  mpfr_t t;
  mpfr_init2(t, 400);
  const double hi = mpfr_get_d(v, MPFR_RNDN);
  mpfr_sub_d(t, v, hi, MPFR_RNDN);
  std::printf("%s{%a, %a}%s\n", prefix, hi, mpfr_get_d(t, MPFR_RNDN), suffix);
  mpfr_clear(t);
}

int Tables() {
  mpfr_t v, t;
  mpfr_init2(v, 400);
  mpfr_init2(t, 400);
  std::printf("2^(j/64):\n");
  for (int j = 0; j < 64; ++j) {
    mpfr_set_si(v, j, MPFR_RNDN);
    mpfr_div_ui(v, v, 64, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    PrintDD(v, "    ", ",");
  }
  // ln2/64 in three parts, the first of 36 bits.
  mpfr_const_log2(v, MPFR_RNDN);
  mpfr_div_ui(v, v, 64, MPFR_RNDN);
  mpfr_t h;
  mpfr_init2(h, 36);
  mpfr_set(h, v, MPFR_RNDN);
  const double a = mpfr_get_d(h, MPFR_RNDN);
  mpfr_sub_d(t, v, a, MPFR_RNDN);
  const double b = mpfr_get_d(t, MPFR_RNDN);
  mpfr_sub_d(t, t, b, MPFR_RNDN);
  std::printf("ln2/64: %a %a %a\n", a, b, mpfr_get_d(t, MPFR_RNDN));
  mpfr_clear(h);
  mpfr_const_log2(v, MPFR_RNDN);
  mpfr_ui_div(v, 64, v, MPFR_RNDN);
  std::printf("64/ln2: %a\n", mpfr_get_d(v, MPFR_RNDN));
  std::printf("1/n!:\n");
  mpfr_set_ui(t, 1, MPFR_RNDN);
  for (int n = 0; n <= 12; ++n) {
    if (n) mpfr_mul_ui(t, t, n, MPFR_RNDN);
    mpfr_ui_div(v, 1, t, MPFR_RNDN);
    PrintDD(v, "    ", ",");
  }
  std::printf("invc, -log(invc):\n");
  for (int i = 0; i < 128; ++i) {
    const double start = i < 80 ? 0.6875 + i / 256.0 : 1.0 + (i - 80) / 128.0;
    const double width = i < 80 ? 1.0 / 256.0 : 1.0 / 128.0;
    const double invc = (i == 79 || i == 80) ? 1.0 : double(float(1.0 / (start + width / 2.0)));
    mpfr_set_d(v, invc, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    const double hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_sub_d(t, v, hi, MPFR_RNDN);
    std::printf("    {%a, %a, %a},\n", invc, hi, mpfr_get_d(t, MPFR_RNDN));
  }
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_sqrt(v, v, MPFR_RNDN);
  mpfr_ui_div(v, 2, v, MPFR_RNDN);
  PrintDD(v, "2/sqrt(pi): ", "");
  mpfr_clear(v);
  mpfr_clear(t);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "tables") == 0) return Tables();
  if (argc > 1 && std::strcmp(argv[1], "hard") == 0) return Hard(argc > 2 ? std::atoi(argv[2]) : 8);
  int failed = 0;
  for (const Function& f : kFunctions) {
    bool wanted = argc == 1;
    for (int i = 1; i < argc; ++i) wanted |= std::strcmp(argv[i], f.name) == 0;
    if (wanted) failed |= Check(f) | (f.row ? CheckRows(f) : 0);
  }
  return failed;
}
