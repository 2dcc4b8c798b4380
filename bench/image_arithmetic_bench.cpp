// Per-plane arithmetic on one 6000 x 4000 plane next to a plain memcpy of the same plane.
// Bytes per second count every byte read and written, so a loop at memory speed shows the
// memcpy's figure (memcpy reads one plane and writes one).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_planes.h"

namespace {

KxImage Plane(float value) { return BenchPlane(value); }

void BM_Memcpy(benchmark::State& state) {
  KxImage src = Plane(0.5f);
  KxImage dst = Plane(0.0f);
  const size_t bytes = size_t(PlaneBytes(src));
  for (auto _ : state) {
    std::memcpy(dst.planes[0], src.planes[0], bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 2 * int64_t(bytes));
}

void BM_MultiplyByConstant(benchmark::State& state) {
  KxImage img = Plane(0.5f);
  for (auto _ : state) {
    img.MultiplyByConstant(1.0000001f);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 2 * PlaneBytes(img));
}

void BM_AddImage(benchmark::State& state) {
  KxImage img = Plane(0.5f);
  KxImage other = Plane(0.0f);
  for (auto _ : state) {
    img.AddImage(other);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 3 * PlaneBytes(img));
}

// d = x - y into an existing destination: two planes read, one written.
void BM_ExpressionAssign(benchmark::State& state) {
  KxImage x = Plane(0.5f);
  KxImage y = Plane(0.25f);
  KxImage d = Plane(0.0f);
  for (auto _ : state) {
    d = x - y;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 3 * PlaneBytes(d));
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiplyByConstant)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpressionAssign)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
