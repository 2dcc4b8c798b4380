// Both filters under hosts that do what the interface allows and a careless plug-in does not
// expect: a host that moves every unlocked block at each of its callbacks, one that kept a
// parameters handle shorter than the block, and one without handle procedures that unloads
// and reloads the library between the calls of an instance.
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
using kxhost::HandleProcsVariant;
using kxhost::Instance;
using kxhost::Plugin;
using kxhost::RunOptions;
using kxhost::RunReport;

struct FilterCase {
  const char* name;
  const char* file;
  int32_t blockSize;    // the parameter block the host keeps
  Descriptor settings;  // far from the defaults, so a lost setting shows in the result
};

const FilterCase kFilters[] = {
    {"Brelloc", "Brelloc.8bf", 88,
     {{HostFourCC("CHNL"), int32_t(0)},
      {HostFourCC("DRAM"), 150.0},
      {HostFourCC("DRRA"), 2.5},
      {HostFourCC("DRTH"), 3.0},
      {HostFourCC("LIAM"), 60.0},
      {HostFourCC("LIRA"), 1.2},
      {HostFourCC("SHAD"), 10.0},
      {HostFourCC("OPCA"), 80.0}}},
    {"Ombrivane", "Ombrivane.8bf", 64,
     {{HostFourCC("CENR"), 90.0},
      {HostFourCC("MASK"), int32_t(9)},
      {HostFourCC("GAIN"), 60.0},
      {HostFourCC("RADI"), 25.0},
      {HostFourCC("MARA"), 1.5},
      {HostFourCC("AUTO"), true}}},
};

void PrintTo(const FilterCase& f, std::ostream* os) { *os << f.name; }

std::string PathOf(const FilterCase& f) { return std::string(KX_PLUGIN_DIR) + "/" + f.file; }

// Smooth patterns with detail, different in every plane.
Document Picture(int32_t depth) {
  Document d(33, 27, depth, 3);
  for (int p = 0; p < 3; ++p) {
    for (int32_t y = 0; y < d.height(); ++y) {
      for (int32_t x = 0; x < d.width(); ++x) {
        const double u = 0.5 + 0.4 * std::sin(0.19 * x * (p + 1) + 0.13 * y) +
                         0.08 * std::cos(1.7 * x - 1.1 * y * (p + 2));
        d.SetSample(p, x, y, depth == 32 ? u : u * d.maxValue());
      }
    }
  }
  return d;
}

// The document after one run of a fresh instance on an ordinary host.
Document Reference(const Plugin& plugin, int32_t depth, const RunOptions& options) {
  kxhost::Host host;
  Instance instance(host, plugin);
  Document doc = Picture(depth);
  EXPECT_EQ(FilterRun(instance, doc).Run(options).result, 0);
  return doc;
}

class HostMemory : public ::testing::TestWithParam<FilterCase> {
 protected:
  void SetUp() override { plugin_ = std::make_unique<Plugin>(PathOf(GetParam())); }
  std::unique_ptr<Plugin> plugin_;
};

std::string FilterName(const ::testing::TestParamInfo<FilterCase>& info) {
  return info.param.name;
}

TEST_P(HostMemory, RunsAndReplaysGiveTheSameResultWhenEveryCallbackMovesTheUnlockedBlocks) {
  for (int32_t depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    const RunOptions scripted{.settings = GetParam().settings};
    const Document expected = Reference(*plugin_, depth, scripted);
    ASSERT_FALSE(expected == Reference(*plugin_, depth, {})) << "the settings make a difference";

    kxhost::Host host;
    host.handles.SetMoveAtEveryCallback(true);
    Instance instance(host, *plugin_);
    Document doc = Picture(depth);
    const RunReport first = FilterRun(instance, doc).Run(scripted);
    ASSERT_EQ(first.result, 0);
    EXPECT_TRUE(doc == expected);
    EXPECT_GT(host.handles.Moves(), 0u);

    // The instance's kept block, then the recorded descriptor in a fresh instance.
    Document kept = Picture(depth);
    EXPECT_EQ(FilterRun(instance, kept).Run({.playDescriptor = false}).result, 0);
    EXPECT_TRUE(kept == expected);
    ASSERT_TRUE(first.recorded.has_value());
    Instance fresh(host, *plugin_);
    Document replayed = Picture(depth);
    const RunReport replay = FilterRun(fresh, replayed).Run({.settings = *first.recorded});
    EXPECT_EQ(replay.result, 0);
    EXPECT_TRUE(replayed == expected);
    EXPECT_EQ(replay.recorded, first.recorded);
    EXPECT_TRUE(host.handles.Violations().empty());
    EXPECT_TRUE(host.descriptors.Violations().empty());
  }
}

TEST_P(HostMemory, AKeptParametersHandleShorterThanTheBlockRunsWithTheDefaultsAndIsDisposed) {
  const Document expected = Reference(*plugin_, 16, {.playDescriptor = false});
  for (int32_t size : {0, 40, GetParam().blockSize - 1}) {
    SCOPED_TRACE(size);
    kxhost::Host host;
    Instance instance(host, *plugin_);
    HostHandle old = host.handles.New(size);
    instance.record().parameters = old;
    Document doc = Picture(16);
    ASSERT_EQ(FilterRun(instance, doc).Run({.playDescriptor = false}).result, 0);
    EXPECT_TRUE(doc == expected);
    EXPECT_NE(instance.parameters(), old);
    EXPECT_TRUE(host.handles.IsDisposed(old));
    EXPECT_EQ(host.handles.SizeOf(instance.parameters()), GetParam().blockSize);
    EXPECT_TRUE(host.handles.Violations().empty());
  }
}

// Without handle procedures the plug-in keeps its globals and parameters in Global memory,
// which belongs to the process: the blocks, and the settings in them, survive the library.
TEST_P(HostMemory, AHostWithoutHandleProcsMayUnloadAndReloadTheLibraryBetweenCalls) {
  const RunOptions scripted{.settings = GetParam().settings};
  const Document expected = Reference(*plugin_, 8, scripted);
  kxhost::Host host;
  host.handles.SetVariant(HandleProcsVariant::Null);
  Instance instance(host, *plugin_);
  ASSERT_EQ(instance.Call(kSelectorParameters), 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    plugin_.reset();
    plugin_ = std::make_unique<Plugin>(PathOf(GetParam()));
    instance.set_plugin(*plugin_);
    Document doc = Picture(8);
    // The settings are played once; later rounds run on the block the first one filled.
    const RunReport r =
        FilterRun(instance, doc).Run(round == 0 ? scripted : RunOptions{.playDescriptor = false});
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(doc == expected);
    plugin_.reset();
    plugin_ = std::make_unique<Plugin>(PathOf(GetParam()));
    instance.set_plugin(*plugin_);
    EXPECT_EQ(instance.Call(kSelectorPrepare), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFilters, HostMemory, ::testing::ValuesIn(kFilters), FilterName);

}  // namespace
