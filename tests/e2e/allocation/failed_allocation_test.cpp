// Both filters run through the real libraries and the test host while the k-th allocation the
// library makes fails, for every k a run reaches: a run either succeeds with the output of a
// run without failures, or fails with -108 and leaves every output row it was given and the
// document (the layer mask included) exactly as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "host/filter_run.h"
#include "host/host.h"
#include "host/plugin.h"
#include "platform/thread_count_scope.h"

namespace {

using kxhost::Descriptor;
using kxhost::Document;
using kxhost::FilterRun;
using kxhost::RunOptions;
using kxhost::RunReport;

constexpr int16_t kNotEnoughMemory = -108;

// Wide and high enough that both filters' block passes cut the image into many blocks of rows
// (Brelloc shares out 10-row blocks only above 2^18 pixels; Ombrivane's blocks are 2^15
// pixels, several per strip) and share them out over all threads.
constexpr int32_t kWidth = 640, kHeight = 480;

Document Picture(int32_t depth, bool layerMask) {
  Document d(kWidth, kHeight, depth, 3);
  for (int p = 0; p < 3; ++p)
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const double u = 0.5 + 0.4 * std::sin(0.05 * x * (p + 1) + 0.03 * y) + 0.08 * std::cos(1.7 * x - 1.1 * y * (p + 2));
        d.SetSample(p, x, y, depth == 32 ? u : std::round(u * d.maxValue()));
      }
  if (layerMask) {
    d.EnsureLayerMask();
    d.Fill(Document::kLayerMaskPlane, depth == 32 ? 0.25 : std::round(0.25 * d.maxValue()));
  }
  return d;
}

struct SweepCase {
  const char* filter;  // library file name without the suffix
  const char* name;
  Descriptor settings;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.filter << ", " << c.name; }

std::string CaseName(const SweepCase& c, int32_t depth, int threads) {
  std::ostringstream s;
  s << c.filter << " " << c.name << ", " << depth << "-bit, " << threads << " thread(s)";
  return s.str();
}

// What the sweep of one case found.
struct SweepResult {
  int64_t points = 0;          // allocations the library made in a run without failures
  int64_t failedRuns = 0;      // runs that reported an error
  int64_t rowsWritten = 0;     // failed runs that had written output rows
  std::vector<std::string> faults;
};

RunReport RunOnce(const kxhost::Plugin& plugin, Document& doc, const Descriptor& settings, bool* rowsUntouched) {
  kxhost::Host host;
  kxhost::Instance instance(host, plugin);
  FilterRun run(instance, doc);
  RunOptions options;
  options.settings = settings;
  options.outFromDocument = false;
  options.verifyInput = false;
  RunReport report = run.Run(options);
  const kxhost::HostRows& out = run.outRows();
  *rowsUntouched = true;
  if (out.delivered()) {
    for (int32_t y = 0; y < out.rect.bottom - out.rect.top && *rowsUntouched; ++y) {
      const uint8_t* row = out.bytes.data() + size_t(y) * size_t(out.rowBytes);
      *rowsUntouched = std::all_of(row, row + out.payload, [](uint8_t b) { return b == FilterRun::kOutSentinel; });
    }
  }
  return report;
}

SweepResult Sweep(const SweepCase& c, int32_t depth, int threads) {
  const kxhost::Plugin plugin(std::string(KX_PLUGIN_DIR) + "/" + c.filter + ".8bf");
  failing_allocator::Watch(reinterpret_cast<const void*>(plugin.entry()));
  ThreadCountScope threadCount(threads);
  const bool mask = std::string(c.filter) == "Ombrivane";
  const Document before = Picture(depth, mask);

  SweepResult result;
  Document reference = before;
  bool untouched = false;
  failing_allocator::Arm(0);
  const RunReport clean = RunOnce(plugin, reference, c.settings, &untouched);
  result.points = failing_allocator::Counted();
  failing_allocator::Disarm();
  if (clean.result != 0 || reference == before) {
    result.faults.push_back("the run without failures did not filter (result " + std::to_string(clean.result) + ")");
    return result;
  }
  // The count of a run may differ with the threads' timing, so the sweep goes on until a run no
  // longer reaches the failing allocation.
  for (int64_t k = 1; k < 100000; ++k) {
    Document doc = before;
    failing_allocator::Arm(k);
    const RunReport report = RunOnce(plugin, doc, c.settings, &untouched);
    failing_allocator::Disarm();
    const bool reached = failing_allocator::Failed();
    std::string fault;
    if (report.result == 0) {
      if (!(doc == reference)) fault = "succeeded with other output";
    } else {
      ++result.failedRuns;
      if (report.result != kNotEnoughMemory) fault = "result " + std::to_string(report.result);
      if (!untouched) {
        ++result.rowsWritten;
        fault += (fault.empty() ? "" : ", ") + std::string("output rows written");
      }
      if (!(doc == before)) fault += (fault.empty() ? "" : ", ") + std::string("document changed");
    }
    if (!fault.empty()) {
      result.faults.push_back("k = " + std::to_string(k) + " (selector " +
                              std::to_string(report.failedSelector.value_or(-1)) + "): " + fault);
    }
    if (!reached) break;
  }
  return result;
}

class FailedAllocation : public ::testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    if (!failing_allocator::Available()) {
      GTEST_SKIP() << "this build's sanitizer replaces the allocators itself, so the test cannot fail them";
    }
  }
};

TEST_P(FailedAllocation, EveryFailurePointEndsInTheReferenceOutputOrInNotEnoughMemoryWithRowsUntouched) {
  for (int32_t depth : {8, 16, 32}) {
    for (int threads : {1, 8}) {
      const std::string where = CaseName(GetParam(), depth, threads);
      const SweepResult r = Sweep(GetParam(), depth, threads);
      std::printf("%s: %lld failure points, %lld ended the run\n", where.c_str(), static_cast<long long>(r.points),
                  static_cast<long long>(r.failedRuns));
      EXPECT_GT(r.points, 0) << where;
      EXPECT_GT(r.failedRuns, 0) << where << ": no failure point ended the run";
      // The first faults and those that wrote rows.
      std::string shown;
      int listed = 0;
      for (size_t i = 0; i < r.faults.size(); ++i) {
        const bool wrote = r.faults[i].find("rows written") != std::string::npos;
        if (i < 3 || (wrote && listed < 3)) {
          shown += "\n  " + r.faults[i];
          listed += wrote;
        }
      }
      EXPECT_TRUE(r.faults.empty()) << where << ": " << r.faults.size() << " of " << r.points
                                    << " failure points went wrong, " << r.rowsWritten
                                    << " of them after writing output rows, e.g." << shown;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FailedAllocation,
    ::testing::Values(SweepCase{"Brelloc", "defaults", {}},
                      SweepCase{"Brelloc", "each channel", {{HostFourCC("CHNL"), 0}}},
                      SweepCase{"Ombrivane", "defaults", {}},
                      SweepCase{"Ombrivane", "blurred", {{HostFourCC("MARA"), 4.0}}},
                      SweepCase{"Ombrivane", "blurred band by band", {{HostFourCC("MARA"), 1.0}}},
                      SweepCase{"Ombrivane", "lightness stretched", {{HostFourCC("MASK"), 5}, {HostFourCC("AUTO"), true}}},
                      SweepCase{"Ombrivane", "stretched and blurred",
                                {{HostFourCC("MASK"), 11}, {HostFourCC("AUTO"), true}, {HostFourCC("MARA"), 2.5}}}),
    [](const ::testing::TestParamInfo<SweepCase>& info) {
      std::string n = std::string(info.param.filter) + "_" + info.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

}  // namespace
