// The Windows half of the comparison between the two systems' libraries: every case of the
// table on the same inputs as the Linux build's must give the digests the Linux build wrote
// (cross_system.h). Without the Linux build's files the test is skipped, unless
// KX_REQUIRE_CROSS_SYSTEM is set, as scripts/test.sh sets it.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "e2e/cross_system.h"
#include "host/plugin.h"
#include "host/plugin_scan.h"

namespace {

class CrossSystemResultsDigests : public ::testing::TestWithParam<kxtest::CrossSystemInput> {};

TEST_P(CrossSystemResultsDigests, EveryCaseOfBothFiltersGivesTheLinuxLibrariesBytes) {
  const std::string dir = KX_CROSS_SYSTEM_DIR;
  const std::string file = dir + "/digests-" + GetParam().name + ".txt";
  std::map<std::string, uint64_t> linuxDigests;
  kxtest::Photograph photo;
  if (!kxtest::ReadDigests(file, &linuxDigests) ||
      (GetParam().photograph && !kxtest::ReadPhotograph(dir + "/photograph.rgb", &photo))) {
    if (std::getenv("KX_REQUIRE_CROSS_SYSTEM")) FAIL() << "no Linux results in " << dir;
    GTEST_SKIP() << "no Linux results in " << dir << " (run the Linux tests first)";
  }
  const auto digests = kxtest::CrossSystemDigests(KX_PLUGIN_DIR,
                                                  kxtest::InputDocument(GetParam(), photo));
  // The same entries on both sides, so that a stale or partial file shows as such.
  for (const auto& [key, digest] : linuxDigests)
    EXPECT_EQ(digests.count(key), 1u) << key << " is among the Linux results only";
  int differing = 0;  // planes
  std::map<std::string, int> differingCases;
  for (const auto& [key, digest] : digests) {
    const auto found = linuxDigests.find(key);
    if (found == linuxDigests.end()) {
      ADD_FAILURE() << key << " is missing from " << file;
    } else if (found->second != digest) {
      ++differing;
      ++differingCases[key.substr(0, key.find(' '))];
      char hex[48];
      std::snprintf(hex, sizeof hex, "%016" PRIx64 " here, %016" PRIx64, digest, found->second);
      ADD_FAILURE() << key << ": " << hex << " on Linux";
    }
  }
  EXPECT_EQ(differingCases.count("input"), 0u) << "the two systems did not play the same input";
  EXPECT_EQ(differing, 0) << differingCases.size() << " of " << kxtest::CrossSystemCases().size()
                          << " runs differ on " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, CrossSystemResultsDigests,
                         ::testing::ValuesIn(kxtest::CrossSystemInputs()),
                         kxtest::CrossSystemInputName);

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
