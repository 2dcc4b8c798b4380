// The rank and morphological filters on a 6000 x 4000 plane: minimum and maximum over squares
// of radius 1, 5 and 15 on every vector path, erosion with a 5 x 5 square and a 5 x 5 cross
// (the general element), and the local-range filter. bench/compare_filters.sh sets them beside
// OpenCV's erode and dilate.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_planes.h"
#include "platform/prims/simd_path.h"

namespace {

using kx::prims::SimdPath;

// Arguments: radius, vector path, 0 minimum / 1 maximum.
void BM_MinMaxFilter(benchmark::State& state) {
  const auto path = SimdPath(state.range(1));
  if (path > kx::prims::BestSimdPath()) {
    state.SkipWithError("vector path not offered by this processor");
    return;
  }
  kx::prims::ForceSimdPath(path);
  KxImage src = BenchPlane(0.25f);
  KxImage dst(src.Size(), 1);
  for (auto _ : state) {
    if (state.range(2)) {
      dst.MaxFilter(src, int32_t(state.range(0)));
    } else {
      dst.MinFilter(src, int32_t(state.range(0)));
    }
    benchmark::ClobberMemory();
  }
  kx::prims::ResetSimdPath();
  state.SetItemsProcessed(state.iterations() * int64_t(src.width) * src.height);
}

// Argument: 0 a full 5 x 5 square, 1 a 5 x 5 cross.
void BM_ErodeWithBorder(benchmark::State& state) {
  std::vector<uint8_t> element(25, 1);
  if (state.range(0)) {
    for (int i = 0; i < 25; ++i) element[size_t(i)] = (i / 5 == 2 || i % 5 == 2) ? 1 : 0;
  }
  KxImage src = BenchPlane(0.25f);
  KxImage dst(src.Size(), 1);
  for (auto _ : state) {
    dst.Erode(src, element.data(), 5, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(src.width) * src.height);
}

void BM_LocalRangeFilter(benchmark::State& state) {
  KxImage src = BenchPlane(0.25f);
  for (auto _ : state) {
    KxImage dst;
    dst.LocalRangeFilter(src, int32_t(state.range(0)), 0);
    benchmark::DoNotOptimize(dst.planes);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(src.width) * src.height);
}

}  // namespace

BENCHMARK(BM_MinMaxFilter)
    ->ArgNames({"r", "path", "max"})
    ->ArgsProduct({{1, 5, 15}, {int(SimdPath::kSse2), int(SimdPath::kAvx2), int(SimdPath::kAvx512)}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ErodeWithBorder)->ArgName("cross")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LocalRangeFilter)->ArgName("r")->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
