// The Windows half of the comparison between the two systems' libraries: the same runs as
// the Linux build's on the same photograph must give the digests the Linux build wrote
// (cross_system.h). Without the Linux build's files the test is skipped, unless
// KX_REQUIRE_CROSS_SYSTEM is set, as scripts/test.sh sets it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "e2e/cross_system.h"
#include "host/plugin.h"
#include "host/plugin_scan.h"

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

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The property list and terminology as the host reads them from each PE file, and as the
// library's own code reads them through the system's resource calls (in a probe module that
// carries the same compiled resources), against the Linux libraries' bytes.
TEST(CrossSystemResults, PropertyListAndTerminologyAreTheLinuxLibrariesBytes) {
  const std::string dir = KX_CROSS_SYSTEM_DIR;
  const struct {
    const char* plugin;
    const char* probe;
  } libraries[] = {{"Brelloc.8bf", "kx_resource_probe_brelloc"},
                   {"Ombrivane.8bf", "kx_resource_probe_ombrivane"}};
  for (const auto& lib : libraries) {
    SCOPED_TRACE(lib.plugin);
    const std::vector<uint8_t> pipl = FileBytes(dir + "/" + lib.plugin + ".pipl");
    const std::vector<uint8_t> aete = FileBytes(dir + "/" + lib.plugin + ".aete");
    if (pipl.empty() || aete.empty()) {
      if (std::getenv("KX_REQUIRE_CROSS_SYSTEM")) FAIL() << "no Linux resources in " << dir;
      GTEST_SKIP() << "no Linux resources in " << dir << " (run the Linux tests first)";
    }
    kxhost::PluginScan scan;
    std::string error;
    ASSERT_TRUE(kxhost::ScanPlugin(std::string(KX_PLUGIN_DIR) + "/" + lib.plugin, &scan, &error))
        << error;
    EXPECT_EQ(scan.propertyList, pipl);
    EXPECT_EQ(scan.terminology, aete);

    void* probe = kxhost::OpenLibrary(std::string(KX_BINARY_DIR) + "/probes/" + lib.probe +
                                      KX_MODULE_SUFFIX);
    using OwnModuleProc = void* (*)();
    using ResourceProc = const void* (*)(void*, const char*, const char*, uint32_t*);
    const auto own = reinterpret_cast<OwnModuleProc>(kxhost::LibrarySymbol(probe, "KxProbeOwnModule"));
    const auto resource =
        reinterpret_cast<ResourceProc>(kxhost::LibrarySymbol(probe, "KxProbeResource"));
    ASSERT_TRUE(own && resource);
    for (const auto& [type, expected] : {std::pair{"PIPL", &pipl}, std::pair{"AETE", &aete}}) {
      uint32_t size = 0;
      const auto* bytes = static_cast<const uint8_t*>(resource(own(), "#16000", type, &size));
      ASSERT_NE(bytes, nullptr) << type;
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), *expected) << type;
    }
    kxhost::CloseLibrary(probe);
  }
}

}  // namespace
