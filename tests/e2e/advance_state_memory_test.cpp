// Both filters on a host whose memory runs out while it delivers the rows the filter asked
// for: advanceState answers -108, the filter gives the run up with -108, and the document and
// the instance stay fit for the next run.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "host/filter_run.h"

namespace {

using kxhost::Document;
using kxhost::FilterRun;
using kxhost::Instance;
using kxhost::Plugin;
using kxhost::RunOptions;
using kxhost::RunReport;

struct FilterCase {
  const char* name;
  const char* file;
};

const FilterCase kFilters[] = {{"Brelloc", "Brelloc.8bf"}, {"Ombrivane", "Ombrivane.8bf"}};

void PrintTo(const FilterCase& f, std::ostream* os) { *os << f.name; }

Document Picture(int32_t depth) {
  Document d(41, 23, depth, 3);
  for (int p = 0; p < 3; ++p) {
    for (int32_t y = 0; y < d.height(); ++y) {
      for (int32_t x = 0; x < d.width(); ++x) {
        const double u = 0.5 + 0.4 * std::sin(0.23 * x * (p + 1) - 0.17 * y);
        d.SetSample(p, x, y, depth == 32 ? u : u * d.maxValue());
      }
    }
  }
  return d;
}

class AdvanceStateMemory : public testing::TestWithParam<FilterCase> {
 protected:
  void TearDown() override { kxhost::FailLargeBufferAt(0); }
};

// Every allocation the host makes inside advanceState fails in turn (the run itself allocates
// nothing else of the host's once the rows are checked by nobody), until a run gets through.
TEST_P(AdvanceStateMemory, EachFailedAllocationGivesTheFilterNotEnoughMemory) {
  const Plugin plugin(std::string(KX_PLUGIN_DIR) + "/" + GetParam().file);
  const RunOptions options{.verifyInput = false};
  for (int32_t depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    kxhost::Host host;
    Instance instance(host, plugin);
    Document expected = Picture(depth);
    ASSERT_EQ(FilterRun(instance, expected).Run(options).result, kResultOk);

    int failures = 0;
    for (int64_t k = 1;; ++k) {
      SCOPED_TRACE(k);
      ASSERT_LT(k, 10) << "advanceState never stopped allocating";
      Document doc = Picture(depth);
      kxhost::FailLargeBufferAt(k);
      RunReport report;
      ASSERT_NO_THROW(report = FilterRun(instance, doc).Run(options));
      kxhost::FailLargeBufferAt(0);
      if (report.result == kResultOk) {
        EXPECT_TRUE(doc == expected) << "the run after the failures is whole";
        break;
      }
      ++failures;
      EXPECT_EQ(report.result, kResultNoMemory);
      EXPECT_EQ(report.failedSelector, kSelectorStart);
      EXPECT_EQ(report.advances.size(), 1u);
      EXPECT_TRUE(report.violations.empty());
      // The layer mask a document gets when a filter first asks for it starts white.
      Document unchanged = Picture(depth);
      if (doc.HasLayerMask()) unchanged.EnsureLayerMask();
      EXPECT_TRUE(doc == unchanged) << "a failed run changed the image";
    }
    EXPECT_GE(failures, 2) << "the input rows and the output rows";
    EXPECT_TRUE(host.handles.Violations().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(BothFilters, AdvanceStateMemory, testing::ValuesIn(kFilters),
                         [](const testing::TestParamInfo<FilterCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
