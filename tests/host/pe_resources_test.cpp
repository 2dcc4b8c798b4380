// A Windows plug-in's property list and terminology read out of its file on any system: PE
// files written by the test (pe_file_fixture.h) that carry the bytes the built plug-ins carry,
// and the same files damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/pe_resources.h"
#include "host/plugin_scan.h"
#include "pe_file_fixture.h"

namespace {

using kxhost::PeResourceResult;

// Built plug-ins are looked up in the folder named by the KX_PLUGIN_DIR macro, which the test
// build has to define.
std::string PluginPath(const char* file) { return std::string(KX_PLUGIN_DIR) + "/" + file; }

// The file's bytes written where ScanPlugin can read them; removed with the object.
class TempFile {
 public:
  // gtest's TempDir ends in a separator, so the name is appended directly. For example,
  // "Brelloc.8bf" becomes kx_pe_Brelloc.8bf.8bf.
  TempFile(const std::string& name, const std::vector<uint8_t>& bytes)
      : path_(testing::TempDir() + "kx_pe_" + name + ".8bf") {
    // The stream closes when the constructor returns, so the whole file is on disk before any scan
    // opens it.
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // If removing the file fails, the failure is ignored.
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// This uses EXPECT rather than ASSERT, so a failed scan is reported and the caller carries on with
// whatever the scan left. The tests below need the terminology, so an empty one is flagged here.
kxhost::PluginScan Scan(const char* file) {
  kxhost::PluginScan scan;
  std::string error;
  EXPECT_TRUE(kxhost::ScanPlugin(PluginPath(file), &scan, &error)) << error;
  EXPECT_FALSE(scan.terminology.empty()) << file;
  return scan;
}

// Returns the string's bytes without its closing null. For example, "German terminology" gives 18
// bytes.
std::vector<uint8_t> Text(const char* text) { return {text, text + std::char_traits<char>::length(text)}; }

// The real plug-in's two resources are placed last, after an AETE in German and a PIPL with id
// 16001. A reader that takes the first entry of a type, or ignores the language, would return the
// wrong bytes.
TEST(PeResources, AWindowsLibraryGivesTheBytesThePluginCarries) {
  for (const char* plugin : {"Brelloc.8bf", "Ombrivane.8bf"}) {
    SCOPED_TRACE(plugin);
    const kxhost::PluginScan built = Scan(plugin);
    // Neighbours that a careless reader would take instead: another id and another language
    // before the ones the host asks for.
    const kxtest::PeFile pe = kxtest::BuildPeFile({
        {"AETE", 16000, 0x0407, Text("German terminology")},
        {"PIPL", 16001, 0x0409, Text("another property list")},
        {"PIPL", 16000, 0x0409, built.propertyList},
        {"AETE", 16000, 0x0409, built.terminology},
    });
    // The resource section sits at file offset 0x600 but at address 0x3000. A reader that treats
    // addresses as file offsets fails here.
    ASSERT_NE(pe.resourceSection, pe.resourceAddress);
    const TempFile file(plugin, pe.bytes);

    kxhost::PluginScan scan;
    std::string error;
    ASSERT_TRUE(kxhost::ScanPlugin(file.path(), &scan, &error)) << error;
    EXPECT_TRUE(scan.windowsLibrary);
    EXPECT_EQ(scan.propertyList, built.propertyList);
    EXPECT_EQ(scan.terminology, built.terminology);
    EXPECT_EQ(scan.name, built.name);
    EXPECT_EQ(scan.category, built.category);
    EXPECT_EQ(scan.entryPoint, built.entryPoint);
    // A PE file read this way is expected to leave resourceSection empty.
    EXPECT_TRUE(scan.resourceSection.empty());
    // This host opens the libraries of its own system only.
    EXPECT_EQ(kxhost::HostCanLoad(scan), built.windowsLibrary);
    EXPECT_TRUE(kxhost::HostCanLoad(built));
  }
}

// Each case asks for one type and id from a file holding only PIPL 16000, in the listed languages.
TEST(PeResources, FindsTheTypeWhateverItsCaseAndPrefersUsEnglish) {
  const struct {
    const char* what;
    std::vector<uint16_t> languages;  // of PIPL 16000, in the file's order
    const char* askedType;
    uint32_t askedId;
    PeResourceResult result;
    uint16_t expected;  // the language whose bytes come back
  } cases[] = {
      {"US English after another", {0x0407, 0x0409}, "PIPL", 16000, PeResourceResult::kFound, 0x0409},
      {"US English first", {0x0409, 0x040C}, "PIPL", 16000, PeResourceResult::kFound, 0x0409},
      {"no US English: the first", {0x040C, 0x0407}, "PIPL", 16000, PeResourceResult::kFound, 0x040C},
      {"type in lower case", {0x0409}, "pipl", 16000, PeResourceResult::kFound, 0x0409},
      {"another id", {0x0409}, "PIPL", 16002, PeResourceResult::kMissing, 0},
      {"another type", {0x0409}, "AETE", 16000, PeResourceResult::kMissing, 0},
  };
  // Each resource's data is its language written in decimal. For example, 0x0409 is stored as
  // "1033" and 0x040C as "1036", so the returned bytes show which language was chosen.
  for (const auto& c : cases) {
    std::vector<kxtest::PeResource> resources;
    for (uint16_t language : c.languages)
      resources.push_back({"PIPL", 16000, language, Text(std::to_string(language).c_str())});
    std::vector<uint8_t> data;
    std::string error;
    EXPECT_EQ(kxhost::ReadPeResource(kxtest::BuildPeFile(resources).bytes, c.askedType, c.askedId,
                                     &data, &error),
              c.result)
        << c.what << ": " << error;
    if (c.result == PeResourceResult::kFound) {
      EXPECT_EQ(data, Text(std::to_string(c.expected).c_str())) << c.what;
    } else {
      // When nothing is found, the message names the asked type, for example "no resource AETE".
      EXPECT_NE(error.find(std::string("no resource ") + c.askedType), std::string::npos)
          << c.what << ": " << error;
    }
  }
}

// Reads four little-endian bytes, the reverse of PutLe.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { kxtest::PutLe(b, at, v, 4); }

// Every damage is refused with a message, by the reader and by the host's scan of the file,
// never answered with bytes from elsewhere nor taken as a library without the resource.
TEST(PeResources, ADamagedResourceDirectoryIsRefusedWithAMessage) {
  // The order given puts PIPL in paths[0] and AETE in paths[1].
  const kxhost::PluginScan built = Scan("Brelloc.8bf");
  const kxtest::PeFile good = kxtest::BuildPeFile(
      {{"PIPL", 16000, 0x0409, built.propertyList}, {"AETE", 16000, 0x0409, built.terminology}});
  // In a resource entry's target, this bit marks a subdirectory; without it the target is a data
  // entry. In a name field, it marks an offset to a name string.
  constexpr uint32_t kHighBit = 0x80000000u;
  const kxtest::PeFile::Path& pipl = good.paths[0];
  const kxtest::PeFile::Path& aete = good.paths[1];
  // The root directory starts the resource section, so its file offset is the section's file
  // offset.
  const size_t root = good.resourceSection;
  // This is the size from the resource data directory, which bounds every offset inside the
  // resource data.
  const uint32_t resourceSize = Get32(good.bytes, good.resourceDataDirectory + 4);
  // Turns a file offset into the section-relative form that entries hold. For example, the first
  // id directory follows the root's 16 + 8 × 2 bytes, so file offset 0x620 becomes 0x20.
  auto offset = [&](size_t at) { return uint32_t(at - root); };

  struct Case {
    const char* what;
    const char* type;  // the resource read
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  // Each case changes one field. For example, writing kHighBit alone points the type entry at
  // offset 0, the root itself. Writing 0xFF into byte 14 of a directory raises its id-entry count
  // beyond the entries that are there.
  const Case cases[] = {
      // Pointers outside the file or outside the resource data.
      {"directory at an address of no section", "PIPL",
       [&](auto& b) { Put32(b, good.resourceDataDirectory, 0x9000); }, "outside the file"},
      {"directory larger than its section", "PIPL",
       [&](auto& b) { Put32(b, good.resourceDataDirectory + 4, 0x10000); }, "outside the file"},
      {"section's bytes past the end of the file", "PIPL",
       [&](auto& b) { Put32(b, good.resourceSectionHeader + 20, uint32_t(b.size())); },
       "outside the file"},
      {"file cut inside the directory", "PIPL", [&](auto& b) { b.resize(root + 40); },
       "outside the file"},
      {"type directory outside", "PIPL",
       [&](auto& b) { Put32(b, pipl.typeEntry + 4, kHighBit | 0x7000); }, "directory lies outside"},
      {"type name outside", "PIPL", [&](auto& b) { Put32(b, pipl.typeEntry, kHighBit | 0xFFF0); },
       "name lies outside"},
      {"another type's name outside", "PIPL",
       [&](auto& b) { Put32(b, aete.typeEntry, kHighBit | resourceSize); }, "name lies outside"},
      {"data at an address outside the file", "PIPL",
       [&](auto& b) { Put32(b, pipl.dataEntry, good.resourceAddress + 0x10000); },
       "PIPL 16000 lie outside the file"},
      {"data longer than the section", "PIPL", [&](auto& b) { Put32(b, pipl.dataEntry + 4, 0x10000); },
       "PIPL 16000 lie outside the file"},
      {"terminology's data outside the file", "AETE",
       [&](auto& b) { Put32(b, aete.dataEntry, 0xFFFFFF00u); }, "AETE 16000 lie outside the file"},
      // Loops.
      {"type leads back to the root", "PIPL", [&](auto& b) { Put32(b, pipl.typeEntry + 4, kHighBit); },
       "leads back"},
      {"id leads back to its own directory", "PIPL",
       [&](auto& b) { Put32(b, pipl.idEntry + 4, kHighBit | offset(pipl.idDirectory)); },
       "leads back"},
      {"language leads back to the root", "PIPL",
       [&](auto& b) { Put32(b, pipl.languageEntry + 4, kHighBit); }, "directory stands where"},
      // Entries cut short, or of the wrong kind.
      {"root counts more entries than there are", "PIPL", [&](auto& b) { b[root + 14] = 0xFF; },
       "run past the end"},
      {"terminology's directory counts more entries", "AETE",
       [&](auto& b) { b[aete.languageDirectory + 14] = 0xFF; }, "run past the end"},
      {"data entry cut by the end of the resource data", "PIPL",
       [&](auto& b) { Put32(b, pipl.languageEntry + 4, resourceSize - 8); }, "data entry ends outside"},
      {"data entry where a directory belongs", "PIPL",
       [&](auto& b) { Put32(b, pipl.typeEntry + 4, offset(pipl.dataEntry)); },
       "data entry stands where"},
      // Headers.
      {"a 32-bit image", "PIPL", [&](auto& b) { kxtest::PutLe(b, good.optionalHeader, 0x10B, 2); },
       "not a 64-bit PE file"},
      {"section headers past the end of the file", "PIPL",
       [&](auto& b) { kxtest::PutLe(b, good.coffHeader + 2, 0xFFFF, 2); }, "section headers lie outside"},
  };
  // Each case starts from a fresh copy of the good file, so the damages never add up.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good.bytes;
    c.damage(bytes);
    std::vector<uint8_t> data;
    std::string error;
    // Id 16000 is asked for each time. Both resources carry that id, so only the type picks which
    // path is walked.
    EXPECT_EQ(kxhost::ReadPeResource(bytes, c.type, 16000, &data, &error),
              PeResourceResult::kDamaged)
        << c.what << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;

    // The same damaged bytes go through the host's full scan. The name is reused, which works
    // because the previous case's file was removed when its object went out of scope.
    const TempFile file("damaged", bytes);
    kxhost::PluginScan scan;
    std::string scanError;
    EXPECT_FALSE(kxhost::ScanPlugin(file.path(), &scan, &scanError)) << c.what;
    // The scan has to give the reader's message text as well, not just fail.
    EXPECT_NE(scanError.find(c.message), std::string::npos) << c.what << ": " << scanError;
  }
}

}  // namespace
