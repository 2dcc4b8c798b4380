// The sharpening kernels on 6000 x 4000 planes, the vector path beside its scalar twin. Bytes
// per second count every plane byte read and written, to compare with the memcpy figure of
// image_arithmetic_bench: the vector kernels should run at memory speed.
#include <benchmark/benchmark.h>

#include "bench/bench_planes.h"
#include "sharpen/luminance_kernels.h"
#include "sharpen/unsharp_kernels.h"

namespace {

// planes[0] is the destination; the kernel reads `reads` planes and writes `writes`.
template <KernelPath P, class Kernel>
void RunKernel(benchmark::State& state, int planeCount, int reads, int writes, Kernel kernel) {
  std::vector<KxImage> planes;
  for (int i = 0; i < planeCount; ++i) planes.push_back(BenchPlane(0.1f * float(i + 1), 0.005f));
  std::vector<float*> p;
  for (auto& img : planes) p.push_back(img.planes[0]);
  const int32_t step = planes[0].StepInFloats();
  for (auto _ : state) {
    kernel(p.data(), kBenchHeight, kBenchWidth, step);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (reads + writes) * PlaneBytes(planes[0]));
}

template <KernelPath P>
void BM_ApplyUnsharpMaskKx(benchmark::State& state) {
  RunKernel<P>(state, 3, 2, 1, [](float** p, int32_t r, int32_t c, int32_t s) {
    ApplyUnsharpMaskKx<P>(p[0], p[1], p[2], r, c, s, 1.0f);
  });
}

template <KernelPath P>
void BM_ApplyUnsharpMaskPhotoshopKx(benchmark::State& state) {
  RunKernel<P>(state, 3, 2, 1, [](float** p, int32_t r, int32_t c, int32_t s) {
    ApplyUnsharpMaskPhotoshopKx<P>(p[0], p[1], p[2], r, c, s, 1.0f, 0.02f);
  });
}

template <KernelPath P>
void BM_BrelAuxSseKx(benchmark::State& state) {
  RunKernel<P>(state, 4, 3, 1, [](float** p, int32_t r, int32_t c, int32_t s) {
    BrelAuxSseKx<P>(p[0], p[1], p[2], p[3], r, c, s);
  });
}

template <KernelPath P>
void BM_ExtractYChannelKx(benchmark::State& state) {
  RunKernel<P>(state, 4, 3, 1, [](float** p, int32_t r, int32_t c, int32_t s) {
    ExtractYChannelKx<P>(p[0], p[1], p[2], p[3], r, c, s);
  });
}

// Opacity 0 keeps the planes' values from one iteration to the next.
template <KernelPath P>
void BM_SetYChannelOutputKx(benchmark::State& state) {
  RunKernel<P>(state, 5, 5, 3, [](float** p, int32_t r, int32_t c, int32_t s) {
    SetYChannelOutputKx<P>(p[0], p[1], p[2], p[3], p[4], r, c, s, 0.0f);
  });
}

template <KernelPath P>
void BM_ApplyTonalMaskKx(benchmark::State& state) {
  RunKernel<P>(state, 3, 2, 1, [](float** p, int32_t r, int32_t c, int32_t s) {
    ApplyTonalMaskKx<P>(p[0], p[1], p[2], r, c, s, 1.0f, 0.5f, 0.25f);
  });
}

#define KX_BENCH_BOTH_PATHS(name)                                                            \
  BENCHMARK(name<KernelPath::kVector>)->Unit(benchmark::kMillisecond)->UseRealTime();         \
  BENCHMARK(name<KernelPath::kScalar>)->Unit(benchmark::kMillisecond)->UseRealTime();

KX_BENCH_BOTH_PATHS(BM_ApplyUnsharpMaskKx)
KX_BENCH_BOTH_PATHS(BM_ApplyUnsharpMaskPhotoshopKx)
KX_BENCH_BOTH_PATHS(BM_BrelAuxSseKx)
KX_BENCH_BOTH_PATHS(BM_ExtractYChannelKx)
KX_BENCH_BOTH_PATHS(BM_SetYChannelOutputKx)
KX_BENCH_BOTH_PATHS(BM_ApplyTonalMaskKx)

}  // namespace

BENCHMARK_MAIN();
