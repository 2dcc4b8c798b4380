// A whole Ombrivane run (import of the host rows, mask, export into the layer-mask rows) on
// 6000 x 4000 and 12000 x 8000 RGB 16-bit images, for the luma, L* and weighted-brightness
// channels, without and with a final blur of sigma 4. The image is a smooth picture with
// fine detail, so that no channel is constant and the stretch and the band have something
// to act on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tonalmask/tonal_mask_run.h"

namespace {

struct HostImage {
  HostImage(int32_t width, int32_t height) : in(size_t(width) * height * 3), out(size_t(width) * height) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const float fx = float(x) / width, fy = float(y) / height;
        const float detail = 0.05f * std::sin(float(x) * 0.37f) * std::cos(float(y) * 0.23f);
        const float rgb[3] = {0.5f + 0.4f * std::sin(6.0f * fx + 2.0f * fy) + detail,
                              0.5f + 0.4f * std::cos(5.0f * fy - 3.0f * fx) - detail,
                              0.5f + 0.4f * std::sin(4.0f * (fx + fy)) + 0.5f * detail};
        for (int c = 0; c < 3; ++c) {
          const float v = std::fmin(std::fmax(rgb[c], 0.0f), 1.0f);
          in[(size_t(y) * width + x) * 3 + c] = uint16_t(v * 32768.0f);
        }
      }
    }
    desc.inData = in.data();
    desc.outData = out.data();
    desc.planeCount = 3;
    desc.inRowBytes = width * 3 * 2;
    desc.outRowBytes = width * 2;
    desc.width = width;
    desc.height = height;
    desc.depthCode = kHostDepth16u;
  }
  std::vector<uint16_t> in, out;
  HostBufferDesc desc;
};

// One image at a time: the large one alone takes more than half a gigabyte.
HostImage& Image(int32_t width, int32_t height) {
  static std::unique_ptr<HostImage> image;
  if (!image || image->desc.width != width || image->desc.height != height) {
    image.reset();
    image = std::make_unique<HostImage>(width, height);
  }
  return *image;
}

void BM_TonalMaskRun(benchmark::State& state) {
  const int32_t width = int32_t(state.range(2)), height = int32_t(state.range(3));
  HostImage& image = Image(width, height);
  const TonalMaskSettings settings{96.0f, 0.0f, 75.0f, 20.0f, float(state.range(1)),
                                   int32_t(state.range(0)), 0};
  for (auto _ : state) {
    RunTonalMask(&image.desc, &settings);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
  state.SetLabel(std::string("mode ") + std::to_string(state.range(0)) +
                 (state.range(1) > 0 ? ", MARA 4" : ""));
}
BENCHMARK(BM_TonalMaskRun)
    ->ArgsProduct({{1, 5, 11}, {0, 4}, {6000}, {4000}})
    ->ArgsProduct({{1, 5, 11}, {0, 4}, {12000}, {8000}})
    ->ArgNames({"mode", "mara", "w", "h"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
