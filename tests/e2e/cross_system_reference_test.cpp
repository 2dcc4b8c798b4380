// The Linux half of the comparison between the two systems' libraries: the sample photograph
// and the digests of both filters' results on it, written into the build folder for the
// Windows build's tests to compare with (cross_system.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/cross_system.h"
#include "host/image_io.h"
#include "host/plugin_scan.h"

namespace {

TEST(CrossSystemReference, WritesThePhotographAndTheDigestsOfBothFilters) {
  kxhost::Image image;
  kxhost::ImageFileFormat format{};
  std::string error;
  ASSERT_TRUE(kxhost::ReadImage(std::string(KX_SOURCE_DIR) + "/samples/chelsea.png", &image,
                                &format, &error))
      << error;
  ASSERT_EQ(image.channels, 3);
  ASSERT_EQ(image.depth, 8);
  kxtest::Photograph photo{image.width, image.height, image.samples};

  const std::string dir = std::string(KX_BINARY_DIR) + "/cross_system";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(kxtest::WritePhotograph(dir + "/photograph.rgb", photo));
  std::ofstream digests(dir + "/digests.txt");
  for (int depth : kxtest::kCrossSystemDepths) {
    const kxhost::Document document = kxtest::PhotographDocument(photo, depth);
    for (const char* plugin : kxtest::kCrossSystemPlugins) {
      const uint64_t digest =
          kxtest::ResultDigest(std::string(KX_PLUGIN_DIR) + "/" + plugin, document);
      digests << kxtest::DigestLine(plugin, depth, digest) << "\n";
    }
  }
  ASSERT_TRUE(digests.good());
}

TEST(CrossSystemReference, WritesThePropertyListAndTerminologyOfBothLibraries) {
  const std::string dir = std::string(KX_BINARY_DIR) + "/cross_system";
  std::filesystem::create_directories(dir);
  for (const char* plugin : kxtest::kCrossSystemPlugins) {
    kxhost::PluginScan scan;
    std::string error;
    ASSERT_TRUE(kxhost::ScanPlugin(std::string(KX_PLUGIN_DIR) + "/" + plugin, &scan, &error))
        << error;
    ASSERT_FALSE(scan.terminology.empty()) << plugin;
    for (const auto& [suffix, bytes] : {std::pair{".pipl", &scan.propertyList},
                                        std::pair{".aete", &scan.terminology}}) {
      std::ofstream out(dir + "/" + plugin + suffix, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
      ASSERT_TRUE(out.good()) << plugin << suffix;
    }
  }
}

}  // namespace
