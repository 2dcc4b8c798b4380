#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/instance.h"

namespace {

TEST(Plugin, LoadFailuresAreReportedWithTheLoadersMessage) {
  EXPECT_THROW(kxhost::Plugin(std::string(KX_BINARY_DIR) + "/no-such.8bf"), std::runtime_error);
  // A library that opens but has no such entry.
  EXPECT_THROW(kxhost::Plugin(std::string(KX_PLUGIN_DIR) + "/Brelloc.8bf", "NoSuchEntry"),
               std::runtime_error);
}

TEST(Plugin, InstancePassesTheAboutRecordForSelectorZero) {
  kxhost::Plugin plugin(std::string(KX_PLUGIN_DIR) + "/Brelloc.8bf");
  kxhost::Host host;
  kxhost::Instance instance(host, plugin);
  EXPECT_EQ(instance.Call(kSelectorAbout), kxhost::Instance::kResultSentinel);
  EXPECT_EQ(instance.about().basicSuite, host.suites.Suite());
  EXPECT_NE(instance.about().platformData, nullptr);
  EXPECT_EQ(instance.Call(6), 0) << "every call presets the result word again";
}

}  // namespace
