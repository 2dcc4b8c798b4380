// Pre and Post on a 6000 x 4000 RGB image at 8 and 16 bits, beside memcpy of the same bytes.
// Bytes per second count every byte read or written once: the host rows plus the float
// planes. The memcpy rows copy half that many bytes (so that bytes read plus written are the
// same count), on one thread and in four parts on four threads, the transfer's own
// parallelism.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "image/host_transfer.h"
#include "platform/prims/parallel.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int64_t kPlaneBytes = int64_t(kWidth) * kHeight * 3 * 4;

struct Fixture {
  explicit Fixture(int32_t depthCode)
      : sampleBytes(depthCode == 0 ? 1 : 2),
        rowBytes(kWidth * 3 * sampleBytes),
        host(size_t(rowBytes) * kHeight),
        out(host.size()),
        image(kWidth, kHeight, 3) {
    for (size_t i = 0; i < host.size(); ++i) host[i] = uint8_t(i * 7 + (i >> 12));
    if (depthCode == 1)
      for (size_t i = 1; i < host.size(); i += 2) host[i] &= 0x7F;  // keep 16-bit samples in range
    desc.inData = host.data();
    desc.outData = out.data();
    desc.planeCount = 3;
    desc.inRowBytes = desc.outRowBytes = rowBytes;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.depthCode = depthCode;
  }
  int64_t BytesMoved() const { return int64_t(host.size()) + kPlaneBytes; }
  int32_t sampleBytes, rowBytes;
  std::vector<uint8_t> host, out;
  KxImage image;
  HostBufferDesc desc;
};

void BM_Pre(benchmark::State& state) {
  Fixture f(int32_t(state.range(0)));
  for (auto _ : state) {
    Pre(f.image, &f.desc);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * f.BytesMoved());
}

void BM_Post(benchmark::State& state) {
  Fixture f(int32_t(state.range(0)));
  Pre(f.image, &f.desc);
  for (auto _ : state) {
    // Post leaves the image scaled to the host range; undo it outside the timing.
    state.PauseTiming();
    f.image.MultiplyByConstant(f.desc.depthCode == 0 ? 1.0f / 255.0f : 1.0f / 32768.0f);
    state.ResumeTiming();
    Post(f.image, f.image, 0.0f, 0, &f.desc, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * f.BytesMoved());
}

// Copies half as many bytes as the transfer at this depth moves, so that bytes read plus
// bytes written are the same count.
void BM_Memcpy(benchmark::State& state) {
  const int32_t sampleBytes = state.range(0) == 0 ? 1 : 2;
  const int threads = int(state.range(1));
  const int64_t moved = int64_t(kWidth) * kHeight * 3 * sampleBytes + kPlaneBytes;
  std::vector<uint8_t> src(size_t(moved / 2), 1), dst(src.size(), 0);
  const size_t part = src.size() / size_t(threads);
  for (auto _ : state) {
    kx::ParallelFor(threads, [&](int64_t i) {
      std::memcpy(dst.data() + part * size_t(i), src.data() + part * size_t(i), part);
    }, threads);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(part) * threads * 2);
}

BENCHMARK(BM_Pre)->Arg(0)->Arg(1)->ArgName("depthCode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Post)->Arg(0)->Arg(1)->ArgName("depthCode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->ArgsProduct({{0, 1}, {1, 4}})->ArgNames({"depthCode", "threads"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
