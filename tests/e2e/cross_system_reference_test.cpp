// The Linux half of the comparison between the two systems' libraries: the sample photograph
// and, for every input, the digests of every case of the table, written into the build folder
// for the Windows build's tests to compare with (cross_system.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/cross_system.h"
#include "host/image_io.h"
#include "host/plugin_scan.h"

namespace {

const std::string kDir = std::string(KX_BINARY_DIR) + "/cross_system";

class CrossSystemReferenceDigests : public ::testing::TestWithParam<kxtest::CrossSystemInput> {};

TEST_P(CrossSystemReferenceDigests, WritesTheDigestsOfEveryCaseOfBothFilters) {
  kxtest::Photograph photo;
  if (GetParam().photograph) {
    kxhost::Image image;
    kxhost::ImageFileFormat format{};
    std::string error;
    ASSERT_TRUE(kxhost::ReadImage(std::string(KX_SOURCE_DIR) + "/samples/chelsea.png", &image,
                                  &format, &error))
        << error;
    ASSERT_EQ(image.channels, 3);
    ASSERT_EQ(image.depth, 8);
    photo = {image.width, image.height, image.samples};
    // Every photograph input writes the same bytes; the rename makes each write whole for a
    // reader, whichever test process finishes last.
    std::filesystem::create_directories(kDir);
    const std::string part = kDir + "/photograph.rgb." + GetParam().name;
    ASSERT_TRUE(kxtest::WritePhotograph(part, photo));
    std::filesystem::rename(part, kDir + "/photograph.rgb");
  }
  const auto digests = kxtest::CrossSystemDigests(KX_PLUGIN_DIR,
                                                  kxtest::InputDocument(GetParam(), photo));
  std::filesystem::create_directories(kDir);
  ASSERT_TRUE(kxtest::WriteDigests(kDir + "/digests-" + GetParam().name + ".txt", digests));
}

INSTANTIATE_TEST_SUITE_P(Inputs, CrossSystemReferenceDigests,
                         ::testing::ValuesIn(kxtest::CrossSystemInputs()),
                         kxtest::CrossSystemInputName);

TEST(CrossSystemReference, WritesThePropertyListAndTerminologyOfBothLibraries) {
  std::filesystem::create_directories(kDir);
  for (const char* plugin : {"Brelloc.8bf", "Ombrivane.8bf"}) {
    kxhost::PluginScan scan;
    std::string error;
    ASSERT_TRUE(kxhost::ScanPlugin(std::string(KX_PLUGIN_DIR) + "/" + plugin, &scan, &error))
        << error;
    ASSERT_FALSE(scan.terminology.empty()) << plugin;
    for (const auto& [suffix, bytes] : {std::pair{".pipl", &scan.propertyList},
                                        std::pair{".aete", &scan.terminology}}) {
      std::ofstream out(kDir + "/" + plugin + suffix, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
      ASSERT_TRUE(out.good()) << plugin << suffix;
    }
  }
}

}  // namespace
