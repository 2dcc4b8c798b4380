// The Windows half of the comparison between the two systems' libraries: the same runs as
// the Linux build's on the same photograph must give the digests the Linux build wrote
// (cross_system.h). Without the Linux build's files the test is skipped, unless
// KX_REQUIRE_CROSS_SYSTEM is set, as scripts/test.sh sets it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "e2e/cross_system.h"

namespace {

TEST(CrossSystemResults, BothFiltersGiveTheLinuxLibrariesBytesAtEveryDepth) {
  const std::string dir = KX_CROSS_SYSTEM_DIR;
  kxtest::Photograph photo;
  std::ifstream file(dir + "/digests.txt");
  std::set<std::string> linuxLines;
  for (std::string line; std::getline(file, line);)
    if (!line.empty()) linuxLines.insert(line);
  if (!kxtest::ReadPhotograph(dir + "/photograph.rgb", &photo) || linuxLines.empty()) {
    if (std::getenv("KX_REQUIRE_CROSS_SYSTEM")) FAIL() << "no Linux results in " << dir;
    GTEST_SKIP() << "no Linux results in " << dir << " (run the Linux tests first)";
  }
  ASSERT_EQ(linuxLines.size(), 6u);
  for (int depth : kxtest::kCrossSystemDepths) {
    const kxhost::Document document = kxtest::PhotographDocument(photo, depth);
    for (const char* plugin : kxtest::kCrossSystemPlugins) {
      const std::string line = kxtest::DigestLine(
          plugin, depth, kxtest::ResultDigest(std::string(KX_PLUGIN_DIR) + "/" + plugin, document));
      EXPECT_EQ(linuxLines.count(line), 1u) << line << " is not among the Linux results";
    }
  }
}

}  // namespace
