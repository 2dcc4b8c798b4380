// A whole Brelloc run as the editor drives it, host to host in memory: the test host delivers
// the document's rows, the real Brelloc.8bf sharpens them through every selector, and the
// host commits the output rows back into the document. 6000 x 4000 and 12000 x 8000 RGB at
// 16 bits, with the default settings (luminance) and per channel.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "host/document.h"
#include "host/filter_run.h"
#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"

namespace {

// Broad colour gradients under a fine grain of hashed noise: every blur and threshold of the
// run has something to do, and no plane is flat.
kxhost::Document MakePhotograph(int32_t width, int32_t height) {
  kxhost::Document doc(width, height, 16, 3);
  for (int p = 0; p < 3; ++p) {
    auto* plane = reinterpret_cast<uint16_t*>(doc.PlaneBytes(p));
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const double u = double(x) / width, v = double(y) / height;
        const double base = 0.5 + 0.35 * std::sin(3.0 * u + 2.0 * v + 1.7 * p) *
                                      std::cos(2.0 * v - 1.3 * u + 0.4 * p);
        uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(p) * 83492791u;
        h = (h ^ (h >> 13)) * 0x5bd1e995u;
        const double grain = (double(h >> 16) / 65536.0 - 0.5) * 0.04;
        plane[size_t(y) * width + x] =
            uint16_t(std::lround(std::fmin(std::fmax(base + grain, 0.0), 1.0) * 32768.0));
      }
    }
  }
  return doc;
}

// One photograph at a time: the large one alone takes more than half a gigabyte.
const kxhost::Document& Photograph(int32_t width, int32_t height) {
  static std::unique_ptr<kxhost::Document> doc;
  if (!doc || doc->width() != width || doc->height() != height) {
    doc.reset();
    doc = std::make_unique<kxhost::Document>(MakePhotograph(width, height));
  }
  return *doc;
}

void BM_BrellocRun(benchmark::State& state, kxhost::Descriptor settings) {
  kxhost::Host host;
  kxhost::Plugin plugin(std::string(KX_PLUGIN_DIR) + "/Brelloc.8bf");
  kxhost::Instance instance(host, plugin);
  const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
  kxhost::Document doc = Photograph(width, height);
  kxhost::RunOptions options;
  options.settings = std::move(settings);
  options.verifyInput = false;
  options.outFromDocument = false;  // as kxhost runs it: the filter cases allow it
  double deliver = 0, commit = 0, start = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int p = 0; p < 3; ++p)  // every run sharpens the same picture
      std::memcpy(doc.PlaneBytes(p), Photograph(width, height).PlaneBytes(p), doc.PlaneSize());
    state.ResumeTiming();
    kxhost::FilterRun run(instance, doc);
    const kxhost::RunReport report = run.Run(options);
    if (report.result != 0) {
      state.SkipWithError(("Brelloc ended with result " + std::to_string(report.result)).c_str());
      break;
    }
    deliver += report.deliverSeconds;
    commit += report.commitSeconds;
    for (const kxhost::SelectorCall& c : report.calls)
      if (c.selector == kSelectorStart) start += c.seconds;
  }
  const double runs = double(state.iterations());
  // The start selector calls advanceState, which delivers the rows; the rest is the filter's.
  state.counters["deliver_ms"] = 1e3 * deliver / runs;
  state.counters["filter_ms"] = 1e3 * (start - deliver) / runs;
  state.counters["commit_ms"] = 1e3 * commit / runs;
  state.counters["threads"] = omp_get_max_threads();
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

BENCHMARK_CAPTURE(BM_BrellocRun, defaults, kxhost::Descriptor{})
    ->Args({6000, 4000})
    ->Args({12000, 8000})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_BrellocRun, per_channel,
                  kxhost::Descriptor{{HostFourCC("CHNL"), int32_t(0)}})
    ->Args({6000, 4000})
    ->Args({12000, 8000})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
