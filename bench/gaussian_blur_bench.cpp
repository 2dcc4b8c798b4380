// The blur of both filters on a 6000 x 4000 plane: GaussianBlurKx at sigma 1, 2 and 4 (factor
// 4, the replicated border) on every vector path the processor has, and the pyramid at sigma
// 20, which reduces the plane eightfold before it blurs. bench/compare_blur.sh sets these
// beside OpenCV's cv::GaussianBlur on the same plane.
#include <benchmark/benchmark.h>

#include "bench/bench_planes.h"
#include "platform/prims/simd_path.h"

namespace {

using kx::prims::SimdPath;

// Arguments: sigma x 10, vector path.
void BM_GaussianBlurKx(benchmark::State& state) {
  const float sigma = float(state.range(0)) / 10.0f;
  const auto path = SimdPath(state.range(1));
  if (path > kx::prims::BestSimdPath()) {
    state.SkipWithError("vector path not offered by this processor");
    return;
  }
  kx::prims::ForceSimdPath(path);
  KxImage src = BenchPlane(0.25f);
  KxImage dst(src.Size(), 1);
  for (auto _ : state) {
    dst.GaussianBlurKx(src, sigma, 4, 1);
    benchmark::ClobberMemory();
  }
  kx::prims::ResetSimdPath();
  state.SetItemsProcessed(state.iterations() * int64_t(src.width) * src.height);
}

void BM_GaussianBlurPyramid(benchmark::State& state) {
  const float sigma = float(state.range(0)) / 10.0f;
  KxImage src = BenchPlane(0.25f);
  KxImage dst(src.Size(), 1);
  for (auto _ : state) {
    dst.GaussianBlurPyramid(src, sigma, 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(src.width) * src.height);
}

}  // namespace

BENCHMARK(BM_GaussianBlurKx)
    ->ArgNames({"sigma10", "path"})
    ->ArgsProduct({{10, 20, 40}, {int(SimdPath::kSse2), int(SimdPath::kAvx2), int(SimdPath::kAvx512)}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GaussianBlurPyramid)->ArgName("sigma10")->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
