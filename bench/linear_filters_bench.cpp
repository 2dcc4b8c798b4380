// The linear filters on a 6000 x 4000 plane: the box filter (radius 1, 5, 25) on every vector
// path, the separable filter with a Gaussian kernel record, the Gaussian by three boxes and the
// recursive Gaussian, whose cost does not grow with sigma. bench/compare_filters.sh sets them
// beside OpenCV's counterparts.
#include <benchmark/benchmark.h>

#include "bench/bench_planes.h"
#include "image/convolution_kernel.h"
#include "platform/prims/simd_path.h"

namespace {

using kx::prims::SimdPath;

bool ForcePath(benchmark::State& state, int64_t path) {
  if (SimdPath(path) > kx::prims::BestSimdPath()) {
    state.SkipWithError("vector path not offered by this processor");
    return false;
  }
  kx::prims::ForceSimdPath(SimdPath(path));
  return true;
}

void Count(benchmark::State& state, const KxImage& src) {
  kx::prims::ResetSimdPath();
  state.SetItemsProcessed(state.iterations() * int64_t(src.width) * src.height);
}

// Arguments: radius, vector path.
void BM_BoxFilter(benchmark::State& state) {
  if (!ForcePath(state, state.range(1))) return;
  KxImage src = BenchPlane(0.25f);
  KxImage dst(src.Size(), 1);
  for (auto _ : state) {
    dst.BoxFilter(src, int32_t(state.range(0)));
    benchmark::ClobberMemory();
  }
  Count(state, src);
}

// Arguments: kernel radius (sigma = radius / 3), vector path.
void BM_SeparableFilterBordered(benchmark::State& state) {
  if (!ForcePath(state, state.range(1))) return;
  const int32_t r = int32_t(state.range(0));
  const ConvolutionKernel k(1, r, std::max(1, r / 3));
  KxImage src = BenchPlane(0.25f);
  KxImage dst(src.Size(), 1);
  for (auto _ : state) {
    dst.SeparableFilterBordered(src, k);
    benchmark::ClobberMemory();
  }
  Count(state, src);
}

void BM_GaussianByBoxes(benchmark::State& state) {
  KxImage src = BenchPlane(0.25f);
  KxImage dst(src.Size(), 1);
  for (auto _ : state) {
    dst.GaussianByBoxes(src, float(state.range(0)), 3);
    benchmark::ClobberMemory();
  }
  Count(state, src);
}

void BM_RecursiveGaussian(benchmark::State& state) {
  KxImage src = BenchPlane(0.25f);
  KxImage dst(src.Size(), 1);
  for (auto _ : state) {
    dst.RecursiveGaussian(src, double(state.range(0)));
    benchmark::ClobberMemory();
  }
  Count(state, src);
}

const std::vector<int64_t> kPaths = {int(SimdPath::kSse2), int(SimdPath::kAvx2), int(SimdPath::kAvx512)};

}  // namespace

BENCHMARK(BM_BoxFilter)
    ->ArgNames({"r", "path"})
    ->ArgsProduct({{1, 5, 25}, kPaths})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SeparableFilterBordered)
    ->ArgNames({"r", "path"})
    ->ArgsProduct({{3, 12}, kPaths})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GaussianByBoxes)->ArgName("sigma")->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecursiveGaussian)->ArgName("sigma")->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
