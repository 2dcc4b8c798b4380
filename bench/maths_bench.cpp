// Our elementary functions next to the C library's, one call per element over a million
// arguments in the range each filter feeds them (the per-pixel exp and log of the tone curves
// and masks, the sRGB decoding power and the L* cube root of colour conversion); then the
// per-plane primitives that call them for every pixel. Items per second are calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/prims/arith.h"
#include "platform/prims/maths.h"

namespace {

constexpr int kCount = 1 << 20;

std::vector<float> Arguments(float lo, float hi) {
  std::vector<float> v(kCount);
  for (int i = 0; i < kCount; ++i) v[size_t(i)] = lo + (hi - lo) * float(i) / float(kCount);
  return v;
}

template <class F>
void Run(benchmark::State& state, float lo, float hi, F f) {
  const std::vector<float> in = Arguments(lo, hi);
  std::vector<float> out(in.size());
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = f(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Expf_Ours(benchmark::State& s) { Run(s, -20.0f, 20.0f, [](float x) { return kx::prims::Expf(x); }); }
void BM_Expf_Libm(benchmark::State& s) { Run(s, -20.0f, 20.0f, [](float x) { return std::exp(x); }); }
void BM_Logf_Ours(benchmark::State& s) { Run(s, 1e-3f, 4.0f, [](float x) { return kx::prims::Logf(x); }); }
void BM_Logf_Libm(benchmark::State& s) { Run(s, 1e-3f, 4.0f, [](float x) { return std::log(x); }); }
void BM_Powf24_Ours(benchmark::State& s) { Run(s, 0.04f, 1.0f, [](float x) { return kx::prims::Powf(x, 2.4f); }); }
void BM_Powf24_Libm(benchmark::State& s) { Run(s, 0.04f, 1.0f, [](float x) { return std::pow(x, 2.4f); }); }
void BM_Cbrtf_Ours(benchmark::State& s) { Run(s, 0.008f, 1.1f, [](float x) { return kx::prims::Cbrtf(x); }); }
void BM_Cbrtf_Libm(benchmark::State& s) { Run(s, 0.008f, 1.1f, [](float x) { return std::cbrt(x); }); }
void BM_Exp_Ours(benchmark::State& s) { Run(s, -30.0f, 0.0f, [](float x) { return float(kx::prims::Exp(x)); }); }
void BM_Exp_Libm(benchmark::State& s) { Run(s, -30.0f, 0.0f, [](float x) { return float(std::exp(double(x))); }); }
void BM_Erf_Ours(benchmark::State& s) { Run(s, -4.0f, 4.0f, [](float x) { return float(kx::prims::Erf(x)); }); }
void BM_Erf_Libm(benchmark::State& s) { Run(s, -4.0f, 4.0f, [](float x) { return float(std::erf(double(x))); }); }

// The primitives on one row of a million pixels, one thread.
template <IppStatus (*Routine)(const float*, int32_t, float*, int32_t, PlaneSize)>
void PlaneRoutine(benchmark::State& state, float lo, float hi) {
  const std::vector<float> in = Arguments(lo, hi);
  std::vector<float> out(in.size());
  const int32_t step = int32_t(kCount * sizeof(float));
  for (auto _ : state) {
    Routine(in.data(), step, out.data(), step, {kCount, 1});
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
void BM_Exp32f(benchmark::State& s) { PlaneRoutine<Exp32f>(s, -20.0f, 20.0f); }
void BM_Ln32f(benchmark::State& s) { PlaneRoutine<Ln32f>(s, 1e-3f, 4.0f); }

}  // namespace

BENCHMARK(BM_Expf_Ours);
BENCHMARK(BM_Expf_Libm);
BENCHMARK(BM_Logf_Ours);
BENCHMARK(BM_Logf_Libm);
BENCHMARK(BM_Powf24_Ours);
BENCHMARK(BM_Powf24_Libm);
BENCHMARK(BM_Cbrtf_Ours);
BENCHMARK(BM_Cbrtf_Libm);
BENCHMARK(BM_Exp_Ours);
BENCHMARK(BM_Exp_Libm);
BENCHMARK(BM_Erf_Ours);
BENCHMARK(BM_Erf_Libm);
BENCHMARK(BM_Exp32f);
BENCHMARK(BM_Ln32f);

BENCHMARK_MAIN();
