// Both filters on host buffers laid out as a host may lay them out: input and output rows with
// different row strides, and records whose 16-bit and 32-bit rectangle fields disagree, where
// the filter must use the fields the coordinate accessors choose. Each run must give what an
// ordinary run gives.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "host/filter_run.h"

namespace {

using kxhost::Descriptor;
using kxhost::Document;
using kxhost::FilterRun;
using kxhost::MisleadingFields;
using kxhost::RunOptions;
using kxhost::RunReport;

// One way a host may lay out its buffers. Paddings are counted in samples and turned into bytes
// per depth by the test.
struct Layout {
  const char* name;
  int32_t inPadding, outPadding;  // in samples
  MisleadingFields misleading;
  bool brellocOnly;  // Ombrivane asks for the 32-bit fields itself whenever the record is there
};

const Layout kLayouts[] = {
    {"OutputRowsLonger", 0, 3, MisleadingFields::None, false},
    {"InputRowsLonger", 5, 0, MisleadingFields::None, false},
    {"BothPaddedDifferently", 2, 7, MisleadingFields::None, false},
    {"Wrong16BitFields", 0, 0, MisleadingFields::Fields16, false},
    {"Wrong32BitFields", 0, 0, MisleadingFields::Fields32, true},
    {"Wrong16BitFieldsAndStrides", 4, 1, MisleadingFields::Fields16, false},
};

// The settings are applied to every run, the reference included, so the layout is the only thing
// that differs.
struct FilterCase {
  const char* name;
  const char* file;
  Descriptor settings;
};

// The order matters: SetUpTestSuite loads kFilters[i] into plugins_[i], and plugin() takes index 0
// only for the name "Brelloc".
const FilterCase kFilters[] = {
    {"Brelloc", "Brelloc.8bf",
     {{HostFourCC("CHNL"), int32_t(0)}, {HostFourCC("DRAM"), 140.0}, {HostFourCC("DRRA"), 1.5},
      {HostFourCC("LIAM"), 70.0}, {HostFourCC("LIRA"), 2.5}, {HostFourCC("OPCA"), 90.0}}},
    {"Ombrivane", "Ombrivane.8bf",
     {{HostFourCC("CENR"), 100.0}, {HostFourCC("MASK"), int32_t(11)}, {HostFourCC("RADI"), 30.0},
      {HostFourCC("MARA"), 1.0}}},
};

void PrintTo(const FilterCase& f, std::ostream* os) { *os << f.name; }

// Three 31 x 23 planes whose values stay between 0.05 and 0.95, so scaling by maxValue never
// overflows; the 31 and 23 checked against inRect below come from these sizes.
Document Picture(int32_t depth) {
  Document d(31, 23, depth, 3);
  for (int p = 0; p < 3; ++p) {
    for (int32_t y = 0; y < d.height(); ++y) {
      for (int32_t x = 0; x < d.width(); ++x) {
        const double u = 0.5 + 0.35 * std::sin(0.23 * x * (p + 1) - 0.17 * y) +
                         0.1 * std::cos(1.9 * x + 1.3 * y * (p + 1));
        d.SetSample(p, x, y, depth == 32 ? u : u * d.maxValue());
      }
    }
  }
  return d;
}

class HostRowLayout : public ::testing::TestWithParam<FilterCase> {
 protected:
  // Each library is loaded once for the whole suite. Every RunOn still builds its own Host and
  // Instance, so no host state carries between runs.
  static void SetUpTestSuite() {
    for (int i = 0; i < 2; ++i) {
      plugins_[i] = std::make_unique<kxhost::Plugin>(std::string(KX_PLUGIN_DIR) + "/" +
                                                     kFilters[i].file);
    }
  }
  static void TearDownTestSuite() {
    for (auto& p : plugins_) p.reset();
  }
  const kxhost::Plugin& plugin() const {
    return *plugins_[std::string(GetParam().name) == "Brelloc" ? 0 : 1];
  }
  // Settings always come from the case, overriding any in options. report, when given, receives
  // the whole RunReport.
  Document RunOn(int32_t depth, RunOptions options, RunReport* report = nullptr) {
    kxhost::Host host;
    kxhost::Instance instance(host, plugin());
    Document doc = Picture(depth);
    options.settings = GetParam().settings;
    const RunReport r = FilterRun(instance, doc).Run(options);
    EXPECT_EQ(r.result, 0);
    // The streamed message is built only when the expectation fails, so front() is reached only on
    // a non-empty list.
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    if (report) *report = r;
    return doc;
  }

  static std::unique_ptr<kxhost::Plugin> plugins_[2];
};
std::unique_ptr<kxhost::Plugin> HostRowLayout::plugins_[2];

TEST_P(HostRowLayout, EveryLayoutGivesTheResultOfAnOrdinaryRun) {
  const bool brelloc = std::string(GetParam().name) == "Brelloc";
  for (int32_t depth : {8, 16, 32}) {
    const Document expected = RunOn(depth, {});
    // Bytes per sample are 1, 2 and 4. InputRowsLonger at 32 bits, for example, lengthens each
    // input row by 5 * 4 = 20 bytes.
    const int32_t sample = depth / 8;
    for (const Layout& layout : kLayouts) {
      // Wrong32BitFields is skipped for Ombrivane.
      if (layout.brellocOnly && !brelloc) continue;
      SCOPED_TRACE(std::string(layout.name) + " at " + std::to_string(depth) + " bits");
      RunOptions options;
      options.rowPadding = layout.inPadding * sample;
      options.outRowPadding = layout.outPadding * sample;
      options.misleading = layout.misleading;
      RunReport report;
      const Document got = RunOn(depth, options, &report);
      EXPECT_TRUE(got == expected);
      // There must be a single row request covering the whole 31 x 23 picture from the top,
      // whichever rectangle fields were falsified.
      ASSERT_EQ(report.advances.size(), 1u);
      EXPECT_EQ(report.advances[0].inRect.bottom, 23);
      EXPECT_EQ(report.advances[0].inRect.right, 31);
      EXPECT_EQ(report.advances[0].inRect.top, 0);
    }
  }
}

// Each instance is named after its filter.
INSTANTIATE_TEST_SUITE_P(BothFilters, HostRowLayout, ::testing::ValuesIn(kFilters),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
