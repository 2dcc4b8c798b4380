// The host's scan of both plug-in files, its enable decision, and how it meets broken input.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host/plugin.h"
#include "host/plugin_scan.h"
#include "platform/hostapi/host_api.h"
#include "platform/hostapi/resource_blob.h"

namespace {

// One expected plug-in file: the names the scan must report, the byte sizes of its property list
// and terminology, and each property's key with its starting offset, in file order.
struct PluginFile {
  const char* file;
  const char* name;
  const char* category;
  const char* scope;
  size_t propertyListSize;
  size_t terminologySize;
  std::vector<std::pair<const char*, uint32_t>> offsets;  // key, offset of its first byte
};

const PluginFile kFiles[] = {
    {"Brelloc.8bf", "Brel 2.0", "Trellmark", "98b5a608-46ce-11d3-bd6b-Quelbrantdc4", 414, 215,
     {{"kind", 10}, {"name", 30}, {"catg", 58}, {"vers", 86}, {"8664", 106}, {"hstm", 134},
      {"mode", 206}, {"enbl", 226}, {"ms32", 326}, {"wnsc", 350}, {"fici", 370}}},
    {"Ombrivane.8bf", "ZJ Velmora", "ZJ", "98b5a608-46ce-11d3-bd6b-Ombri0a13dc4", 406, 102,
     {{"kind", 10}, {"name", 30}, {"catg", 58}, {"vers", 78}, {"8664", 98}, {"hstm", 126},
      {"mode", 198}, {"enbl", 218}, {"wnsc", 318}, {"ms32", 338}, {"fici", 362}}},
};

// gtest calls this overload to print a parameter, so a failing case names its file instead of
// dumping the struct's bytes.
void PrintTo(const PluginFile& f, std::ostream* os) { *os << f.file; }

std::string PluginPath(const char* file) { return std::string(KX_PLUGIN_DIR) + "/" + file; }

// Packs four characters into 32 bits with the first in the top byte; each goes through uint8_t
// first so a byte above 0x7F cannot sign-extend over the higher bytes.
uint32_t Code(const char* c) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 |
         uint32_t(uint8_t(c[2])) << 8 | uint32_t(uint8_t(c[3]));
}

class PluginScanTest : public ::testing::TestWithParam<PluginFile> {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp makes gtest skip the test body, so no test reads an unfilled scan_.
    ASSERT_TRUE(kxhost::ScanPlugin(PluginPath(GetParam().file), &scan_, &error)) << error;
  }
  kxhost::PluginScan scan_;
};

TEST_P(PluginScanTest, PropertiesSitAtTheirOffsetsWithTheirZeroFill) {
  const PluginFile& f = GetParam();
  EXPECT_EQ(scan_.propertyList.size(), f.propertyListSize);
  ASSERT_EQ(scan_.properties.size(), f.offsets.size());
  for (size_t i = 0; i < f.offsets.size(); ++i) {
    EXPECT_EQ(scan_.properties[i].key, Code(f.offsets[i].first)) << i;
    EXPECT_EQ(scan_.properties[i].offset, f.offsets[i].second) << f.offsets[i].first;
    EXPECT_EQ(scan_.properties[i].vendor, HostFourCC("8BIM"));
    EXPECT_EQ(scan_.properties[i].id, 0);
  }
  // Header, then the first property with its codes stored as little-endian words.
  const std::string head(scan_.propertyList.begin(), scan_.propertyList.begin() + 30);
  // The length 30 is passed because the literal holds zero bytes, where the char-pointer
  // constructor alone would stop at the first one.
  EXPECT_EQ(head, std::string("\x01\x00\x00\x00\x00\x00\x0B\x00\x00\x00MIB8dnik\0\0\0\0\x04\0\0\0MFB8",
                              30));
  // Keys are matched wherever they occur, so the loop fits both files although 'ms32' and 'wnsc'
  // swap places between them.
  for (const kxhost::PluginProperty& p : scan_.properties) {
    if (p.key == HostFourCC("hstm")) {
      // Each property's data follows a 16-byte head: in Brelloc, 134 + 16 + 56 = 206, where 'mode'
      // begins.
      ASSERT_EQ(p.data.size(), 56u);
      EXPECT_EQ(std::string(p.data.begin() + 50, p.data.end()), std::string(6, '\0'));
    }
    if (p.key == HostFourCC("enbl")) {
      // The enable rule checked in the next test has 79 characters; five zero bytes bring the data
      // to 84, and 226 + 16 + 84 = 326, where 'ms32' begins in Brelloc.
      ASSERT_EQ(p.data.size(), 84u);
      EXPECT_EQ(std::string(p.data.begin() + 79, p.data.end()), std::string(5, '\0'));
    }
    if (p.key == HostFourCC("8664")) {
      // Ten characters of name and two zero bytes: 106 + 16 + 12 = 134, the offset of 'hstm'.
      EXPECT_EQ(std::string(p.data.begin(), p.data.end()), std::string("PluginMain\0\0", 12));
    }
    if (p.key == HostFourCC("mode")) {
      // The next test expects modes 0x5FC0, the first two of these bytes read high byte first.
      EXPECT_EQ(p.data, (std::vector<uint8_t>{0x5F, 0xC0, 0x00, 0x00}));
    }
  }
}

TEST_P(PluginScanTest, ReadsWhatTheHostNeedsBeforeRunningThePlugIn) {
  const PluginFile& f = GetParam();
  EXPECT_EQ(scan_.kind, HostFourCC("8BFM"));
  EXPECT_EQ(scan_.name, f.name);
  EXPECT_EQ(scan_.category, f.category);
  EXPECT_EQ(scan_.interfaceVersion, 0x00040000u);
  EXPECT_EQ(scan_.entryPoint, "PluginMain");
  ASSERT_TRUE(scan_.hasTerminology);
  EXPECT_EQ(scan_.terminologyClass, HostFourCC("sdK1"));
  EXPECT_EQ(scan_.terminologyEvent, HostFourCC("sdK1"));
  EXPECT_EQ(scan_.terminologyId, 16000);
  EXPECT_EQ(scan_.terminologyScope, f.scope);
  EXPECT_EQ(scan_.terminology.size(), f.terminologySize);
  EXPECT_EQ(scan_.modes, 0x5FC0);
  EXPECT_EQ(scan_.enableRule,
            "in (PSHOP_ImageMode, RGBMode) ||PSHOP_ImageDepth == 16 ||PSHOP_ImageDepth == 32");
  ASSERT_TRUE(scan_.hasMaximumSize);
  EXPECT_EQ(scan_.maximumSize[0], 20000000);
  EXPECT_EQ(scan_.maximumSize[1], 20000000);
  ASSERT_EQ(scan_.filterCases.size(), 7u);
  const uint8_t flags[7] = {0x07, 0x0F, 0x0F, 0x07, 0x0F, 0x07, 0x0F};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(scan_.filterCases[i].inputHandling, 4);
    EXPECT_EQ(scan_.filterCases[i].outputHandling, 4);
    EXPECT_EQ(scan_.filterCases[i].flags, flags[i]) << "case " << i + 1;
  }
}

TEST_P(PluginScanTest, EnablesRgbAtAnyDepthAndOtherModesOnlyWhenDeep) {
  struct Case {
    int mode, depth;
    bool enabled;
  };
  // RGB passes at 8, 16 and 32 through the rule's first clause, while greyscale and Lab pass only
  // through its depth clauses. Bitmap at 16, RGB at 12 and the unknown mode 10 are refused
  // although the rule alone would pass the first two, so the decision checks more than the rule.
  const Case cases[] = {
      {kxhost::kModeRgb, 8, true},        {kxhost::kModeRgb, 16, true},
      {kxhost::kModeRgb, 32, true},       {kxhost::kModeGreyscale, 8, false},
      {kxhost::kModeGreyscale, 16, true}, {kxhost::kModeGreyscale, 32, true},
      {kxhost::kModeLab, 8, false},       {kxhost::kModeLab, 16, true},
      {kxhost::kModeCmyk, 8, false},      {kxhost::kModeBitmap, 16, false},  // not in the mode mask
      {kxhost::kModeIndexed, 8, false},   {kxhost::kModeRgb, 12, false},
      {10, 16, false},
  };
  for (const Case& c : cases) {
    const kxhost::EnableDecision d = kxhost::DecideEnabled(scan_, c.mode, c.depth);
    EXPECT_EQ(d.enabled, c.enabled) << c.mode << "/" << c.depth << ": " << d.message;
    EXPECT_EQ(d.message.empty(), c.enabled);
  }
  const kxhost::EnableDecision grey = kxhost::DecideEnabled(scan_, kxhost::kModeGreyscale, 8);
  // The refusal quotes the plug-in's name, the mode and depth in words, and the whole rule from
  // the scan.
  EXPECT_NE(grey.message.find(std::string("\"") + GetParam().name + "\""), std::string::npos)
      << grey.message;
  EXPECT_NE(grey.message.find("greyscale 8-bit"), std::string::npos) << grey.message;
  EXPECT_NE(grey.message.find(scan_.enableRule), std::string::npos) << grey.message;
}

INSTANTIATE_TEST_SUITE_P(BothPlugIns, PluginScanTest, ::testing::ValuesIn(kFiles),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in a test-name
                           // suffix, so file names with their dot are mapped to plain names.
                           return std::string(info.param.file).substr(0, 5) == "Brell"
                                      ? std::string("Brelloc")
                                      : std::string("Ombrivane");
                         });

TEST_P(PluginScanTest, HostOpensTheEntryThePropertyListNames) {
  // gtest creates parameterized tests when the tests run, not at the instantiation above, so this
  // later test still runs for both files. Loading must rescan to the same property list and
  // resolve the named entry.
  const kxhost::Plugin plugin(PluginPath(GetParam().file));
  EXPECT_NE(plugin.entry(), nullptr);
  EXPECT_EQ(plugin.scan().entryPoint, "PluginMain");
  EXPECT_EQ(plugin.scan().propertyList, scan_.propertyList);
}

TEST(EnableRule, EvaluatesTheHostExpressionSubset) {
  struct Case {
    const char* rule;
    int mode, depth;
    bool ok, result;
  };
  // Modes are plain numbers: the first case holds only if RGBMode stands for 3, the mode the third
  // case leaves out of its list. LabMode is refused as an unknown name, not evaluated to false.
  const Case cases[] = {
      {"in (PSHOP_ImageMode, RGBMode)", 3, 8, true, true},
      {"in (PSHOP_ImageMode, 1, 2, RGBMode)", 2, 8, true, true},
      {"in (PSHOP_ImageMode, 1, 2)", 3, 8, true, false},
      {"PSHOP_ImageDepth == 16 && PSHOP_ImageMode != 1", 3, 16, true, true},
      {"PSHOP_ImageDepth == 16 && PSHOP_ImageMode != 1", 1, 16, true, false},
      {"!(PSHOP_ImageDepth == 8) || 0", 3, 8, true, false},
      {"!(PSHOP_ImageDepth == 8) || 0", 3, 32, true, true},
      {"1 || 0 && 0", 0, 8, true, true},  // && binds tighter
      {"(1 || 0) && 0", 0, 8, true, false},
      {"in (PSHOP_ImageMode, LabMode)", 9, 8, false, false},  // unknown name
      {"PSHOP_ImageDepth ==", 3, 8, false, false},
      {"in (PSHOP_ImageMode, RGBMode", 3, 8, false, false},
      {"PSHOP_ImageDepth == 16 junk", 3, 16, false, false},
      {"", 3, 8, false, false},
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected result makes a call that reports success without
    // writing the result fail the check.
    bool result = !c.result;
    std::string error;
    EXPECT_EQ(kxhost::EvaluateEnableRule(c.rule, c.mode, c.depth, &result, &error), c.ok)
        << c.rule << ": " << error;
    if (c.ok) {
      EXPECT_EQ(result, c.result) << c.rule;
    }
    EXPECT_EQ(error.empty(), c.ok) << c.rule;
  }
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PluginScanErrors, RefusesFilesWithoutAReadableResourceSection) {
  kxhost::PluginScan scan;
  std::string error;
  EXPECT_FALSE(kxhost::ScanPlugin(PluginPath("NoSuchPlugin.8bf"), &scan, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  // This test program is an ELF file without a resource section.
  EXPECT_FALSE(kxhost::ScanPlugin("/proc/self/exe", &scan, &error));
  EXPECT_NE(error.find("no kxrsrc section"), std::string::npos) << error;
  // The host refuses such a file before opening it.
  try {
    // The constructor reports the scan error as a runtime_error; reaching the next line would mean
    // it loaded the file.
    kxhost::Plugin plugin("/proc/self/exe");
    ADD_FAILURE() << "opened a file without a property list";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no kxrsrc section"), std::string::npos) << e.what();
  }

  const std::vector<uint8_t> file = ReadFile(PluginPath("Brelloc.8bf"));
  std::vector<uint8_t> section;
  // The intact file must pass first, so the three copies below fail only through their damage: the
  // first 40 bytes alone, a changed second ELF identification byte, and a copy 64 bytes short.
  ASSERT_TRUE(kxhost::ReadResourceSection(file, &section, &error)) << error;
  EXPECT_FALSE(kxhost::ReadResourceSection({file.begin(), file.begin() + 40}, &section, &error));
  std::vector<uint8_t> notElf = file;
  notElf[1] = 'X';
  EXPECT_FALSE(kxhost::ReadResourceSection(notElf, &section, &error));
  // The section headers lie at the end of the file: cut it short and they are gone.
  EXPECT_FALSE(kxhost::ReadResourceSection({file.begin(), file.end() - 64}, &section, &error));
  EXPECT_FALSE(error.empty());
}

TEST(PluginScanErrors, RefusesPropertyListsThatAreNotAFiltersOrAreDamaged) {
  kxhost::PluginScan good;
  std::string error;
  ASSERT_TRUE(kxhost::ScanPlugin(PluginPath("Brelloc.8bf"), &good, &error)) << error;
  const std::vector<uint8_t>& pipl = good.propertyList;

  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    size_t cut;  // keep only the first `cut` bytes, 0 for all
    const char* message;
  };
  // Each case damages a copy of Brelloc's intact list. 'name' starts at 30, so its length word
  // sits at 42 to 45; setting byte 43 to 0xFF adds 0xFF00 = 65280, far past the 414-byte list.
  // Byte 0 already holds 1, so the last two cases change only the length.
  const Case cases[] = {
      {"kind is not 8BFM", 26, 'X', 0, "'8BFX'"},  // 'kind' data "MFB8" -> "XFB8"
      {"header word", 0, 2, 0, "header"},
      {"property runs past the end", 43, 0xFF, 0, "runs past"},  // 'name' length, second byte
      {"cut inside a property", 0, 1, 100, "ends inside"},
      {"too short", 0, 1, 6, "too short"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = pipl;
    bytes[c.at] = c.value;
    if (c.cut) bytes.resize(c.cut);
    kxhost::PluginScan scan;
    EXPECT_FALSE(kxhost::ParsePropertyList(bytes, &scan, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(ResourceDirectory, ADamagedDirectoryReadsAsEmpty) {
  kxhost::PluginScan good;
  std::string error;
  ASSERT_TRUE(kxhost::ScanPlugin(PluginPath("Brelloc.8bf"), &good, &error)) << error;
  const std::vector<uint8_t>& blob = good.resourceSection;
  ASSERT_TRUE(kx::ResourceBlobView(blob.data(), blob.size()).valid());
  const size_t entry = kx::kResourceHeaderSize;  // the first entry (PIPL)

  struct Case {
    const char* what;
    size_t at;      // where to write, or SIZE_MAX for nothing
    uint32_t value;
    size_t shorter;  // bytes withheld from the view
  };
  // Each case damages a header field at 0, 4 or 8 or a field of the first entry, or withholds the
  // last byte from the view. Every damaged view must report itself invalid, count no entries and
  // find nothing.
  const Case cases[] = {
      {"magic", 0, 0x5352584C, 0},
      {"format version", 4, 2, 0},
      {"more entries than fit", 8, 1000, 0},
      {"size beyond what is there", SIZE_MAX, 0, 1},
      {"type text outside", entry, uint32_t(blob.size()), 0},
      {"unknown name kind", entry + 4, 2, 0},
      {"data past the end", entry + 20, uint32_t(blob.size()), 0},
      {"data offset past the end", entry + 16, uint32_t(blob.size()) + 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = blob;
    if (c.at != SIZE_MAX) Put32(b, c.at, c.value);
    const kx::ResourceBlobView view(b.data(), b.size() - c.shorter);
    EXPECT_FALSE(view.valid()) << c.what;
    EXPECT_EQ(view.entryCount(), 0u) << c.what;
    EXPECT_EQ(view.Find({"PIPL", true, 16000, "", 0}), -1) << c.what;
  }
}

}  // namespace
