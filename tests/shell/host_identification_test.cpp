#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/hostapi/host_api.h"
#include "platform/win32/global_memory.h"
#include "platform/win32/module_file_name.h"
#include "platform/win32/resource_formats.h"
#include "platform/win32/version_info.h"
#include "shell/counted_text.h"
#include "shell/host_identification.h"

namespace {

constexpr char kHostPath[] = "C:\\Program Files\\Host\\Host.exe";
const int32_t k8BIM = int32_t(HostFourCC("8BIM"));

// The version block of an executable: one string table under the key of its first
// translation (or under 04090000 when it has none).
struct HostVersionBlock {
  std::string internalName = "Photoshp";
  std::string fileVersion = "15.25";  // 15.2.5
  uint32_t flagsMask = 0x3F, flags = 0, os = 0x00040000;
  std::vector<std::pair<uint16_t, uint16_t>> translations = {{0x0409, 0x04B0}};
  std::string tableKey = "040904B0";
  bool withInternalName = true, withFileVersion = true;

  std::vector<uint8_t> Encode() const {
    kx::VersionBlock v;
    v.fileVersion[0] = 15;
    v.flagsMask = flagsMask;
    v.flags = flags;
    v.operatingSystem = os;
    v.fileType = 1;
    v.translations = translations;
    kx::VersionStringTable table{tableKey, {{"CompanyName", "Someone"}}};
    if (withFileVersion) table.values.push_back({"FileVersion", fileVersion});
    if (withInternalName) table.values.push_back({"InternalName", internalName});
    v.stringTables = {table};
    return kx::EncodeVersionBlock(v);
  }
};

// Version data that the queries cannot read, with the two keys laid out so that the raw
// search finds them: the value two bytes behind InternalName's zero byte, one behind
// FileVersion's. Data of 255 bytes or fewer would be searched as one C text, up to its first
// zero byte, so it is padded past that.
std::vector<uint8_t> RawVersionData(const std::string& internalName,
                                    const std::string& fileVersion, size_t padTo = 300) {
  std::string raw("\x01\x02junk before\0\0", 15);
  if (!internalName.empty()) raw += std::string("InternalName\0\0", 14) + internalName + '\0' + '\0';
  if (!fileVersion.empty()) raw += std::string("FileVersion\0", 12) + fileVersion + '\0';
  raw += std::string("\0\0tail", 6);
  if (raw.size() < padTo) raw.resize(padTo, 'x');
  return std::vector<uint8_t>(raw.begin(), raw.end());
}

class HostIdentification : public ::testing::Test {
 protected:
  void SetUp() override {
    SetExecutableFileNameForTest(kHostPath);
    HostVersionCache = {};
    liveBlocks_ = GlobalLiveBlocks();
  }
  void TearDown() override {
    SetExecutableFileNameForTest(nullptr);
    ClearFileVersionInfoForTest();
    GlobalFailAllocationAt(0);
    HostVersionCache = {};
    EXPECT_EQ(GlobalLiveBlocks(), liveBlocks_) << "the version data was not released";
  }
  static HostVersionRecord Read(const std::vector<uint8_t>& data, int16_t wantResult = 0) {
    SetFileVersionInfoForTest(kHostPath, data);
    HostVersionRecord r;
    std::memset(&r, 0x77, sizeof r);
    EXPECT_EQ(ReadHostVersion(&r), wantResult);
    return r;
  }
  static bool Empty(const HostVersionRecord& r) {
    return r.signature == 0 && r.major == 0 && r.minor == 0 && r.fix == 0 && r.stage == 0 &&
           r.spare == 0 && r.platform == 0;
  }
  int64_t liveBlocks_ = 0;
};

struct NameCase {
  std::string name;
  const char* wantSignature;  // NULL for 0
};

TEST_F(HostIdentification, TheInternalNameGivesTheSignature) {
  const NameCase cases[] = {
      {"Photoshp", "8BIM"}, {"PHOTOSHP", "8BIM"}, {"photoshp", "8BIM"},
      {"Photoshop", nullptr},   // the search against "Photoshp" ends at position 8
      {"PhotoshopX", nullptr},  {"PM", "ALD5"},   // a beginning of "PM5", the first it begins
      {"PM65", "AD65"},         {"CorelDrw", "Cdrw"}, {"Adobe Premiere", "PrMr"},
      {"Adobe Premiere Pro", nullptr}, {"", nullptr}, {"Unknown", nullptr},
  };
  for (const NameCase& c : cases) {
    const int32_t want = c.wantSignature ? FourCharCodeFromText(c.wantSignature) : 0;
    EXPECT_EQ(HostSignatureFromName(c.name.c_str()), want) << c.name;
    HostVersionBlock block;
    block.internalName = c.name;
    EXPECT_EQ(Read(block.Encode()).signature, want) << c.name << " through the queries";
    EXPECT_EQ(Read(RawVersionData(c.name.empty() ? "?" : c.name, "1.0")).signature,
              c.name.empty() ? 0 : want)
        << c.name << " through the raw search";
  }
}

struct VersionCase {
  std::string text;
  uint8_t major, minor, fix;
};

// Both ways of reading split the fraction alike: "x.10" was once 10 as the fix through the
// queries and 1.0 through the raw search.
TEST_F(HostIdentification, TheFileVersionGivesMajorMinorAndFix) {
  const VersionCase cases[] = {
      {"15.0", 15, 0, 0},  {"5.5", 5, 5, 0},   {"8.01", 8, 0, 1}, {"15.25", 15, 2, 5},
      {"15.0.0.0", 0, 0, 0},  // the integer portion 15.0.0 is not an integer
      {"7.10", 7, 1, 0},   {"7.9", 7, 9, 0},   {"12", 12, 0, 0},  {"3,5", 3, 5, 0},
      {"v15.2", 0, 2, 0},  {"", 0, 0, 0},
  };
  for (const VersionCase& c : cases) {
    HostVersionBlock block;
    block.fileVersion = c.text;
    for (const HostVersionRecord& r :
         {Read(block.Encode()), Read(RawVersionData("Photoshp", c.text.empty() ? "?" : c.text))}) {
      EXPECT_EQ(r.signature, k8BIM) << c.text;
      EXPECT_EQ(r.major, c.major) << c.text;
      EXPECT_EQ(r.minor, c.minor) << c.text;
      EXPECT_EQ(r.fix, c.fix) << c.text;
    }
  }
}

TEST_F(HostIdentification, TheFixedPartGivesStageAndPlatform) {
  const struct {
    uint32_t mask, flags, os;
    uint8_t stage, platform;
  } cases[] = {
      {0x3F, 0, 0x00040000, 3, 10},  {0x3F, 1, 0x00040000, 0, 10}, {0x3F, 2, 0x00000001, 2, 11},
      {0x3F, 3, 0x00040004, 0, 12},  {0x3E, 1, 0, 3, 12},          {0x00, 3, 0x00040000, 3, 10},
  };
  for (const auto& c : cases) {
    HostVersionBlock block;
    block.flagsMask = c.mask;
    block.flags = c.flags;
    block.os = c.os;
    const HostVersionRecord r = Read(block.Encode());
    EXPECT_EQ(r.stage, c.stage) << c.mask << "/" << c.flags;
    EXPECT_EQ(r.platform, c.platform) << c.os;
    EXPECT_EQ(r.spare, 0);
  }
  // Data without a fixed part leaves stage and platform 0.
  const HostVersionRecord raw = Read(RawVersionData("Photoshp", "15.0"));
  EXPECT_EQ(raw.platform, 0);
  EXPECT_EQ(raw.stage, 0);
}

// The string table is the one of the first translation, in eight hexadecimal digits; without
// a translation 04090000.
TEST_F(HostIdentification, TheFirstTranslationNamesTheStringTable) {
  const struct {
    std::vector<std::pair<uint16_t, uint16_t>> translations;
    std::string tableKey;
    bool found;
  } cases[] = {
      {{{0x0409, 0x04B0}}, "040904b0", true},
      {{{0x0407, 0x04E4}, {0x0409, 0x04B0}}, "040704E4", true},
      {{}, "04090000", true},
      {{{0x0009, 0x04B0}}, "000904B0", true},  // a leading zero of the language is kept
      {{{0x0407, 0x04E4}}, "040904B0", false},
  };
  for (const auto& c : cases) {
    HostVersionBlock block;
    block.translations = c.translations;
    block.tableKey = c.tableKey;
    const HostVersionRecord r = Read(block.Encode());
    EXPECT_EQ(r.signature, c.found ? k8BIM : 0) << c.tableKey;
    EXPECT_EQ(r.major, c.found ? 15 : 0) << c.tableKey;
  }
}

TEST_F(HostIdentification, MissingValuesLeaveWhatWasFound) {
  HostVersionBlock noVersion;
  noVersion.withFileVersion = false;
  HostVersionRecord r = Read(noVersion.Encode());
  EXPECT_EQ(r.signature, k8BIM);
  EXPECT_EQ(r.major, 0);
  EXPECT_EQ(r.platform, 10);

  r = Read(RawVersionData("Photoshp", ""));
  EXPECT_EQ(r.signature, k8BIM);
  EXPECT_EQ(r.major, 0);

  r = Read(RawVersionData("", "4.5"));
  EXPECT_EQ(r.signature, 0);
  EXPECT_EQ(r.major, 4);
  EXPECT_EQ(r.minor, 5);
}

// The size was once narrowed to 16 bits, which for some sizes allocated too little and read
// far past it.
TEST_F(HostIdentification, VersionDataOfNoneOrMoreThan32767BytesIsNotRead) {
  EXPECT_TRUE(Empty(Read({})));
  SetFileVersionInfoForTest("elsewhere.exe", HostVersionBlock().Encode());
  HostVersionRecord r;
  EXPECT_EQ(ReadHostVersion(&r), 0);
  EXPECT_TRUE(Empty(r));
  for (size_t size : {32768, 65537, 100000}) {
    // An allocation would fail, and -108 would show that one was tried.
    GlobalFailAllocationAt(1);
    EXPECT_TRUE(Empty(Read(RawVersionData("Photoshp", "15.0", size)))) << size;
  }
  GlobalFailAllocationAt(0);
  const HostVersionRecord largest = Read(RawVersionData("Photoshp", "15.25", 32767));
  EXPECT_EQ(largest.signature, k8BIM);
  EXPECT_EQ(largest.fix, 5);
}

TEST_F(HostIdentification, NoMemoryOrAFailedReadLeavesTheRecordEmpty) {
  GlobalFailAllocationAt(1);
  EXPECT_TRUE(Empty(Read(HostVersionBlock().Encode(), -108)));
  FailFileVersionInfoReadForTest(true);
  EXPECT_TRUE(Empty(Read(HostVersionBlock().Encode())));
}

// A key found at the very end of the data once sent the value's offsets past it.
TEST_F(HostIdentification, KeysAtTheEndOfTheDataHaveNoValue) {
  const std::string tails[] = {
      std::string("InternalName\0", 13), std::string("InternalName\0\0", 14),
      std::string("InternalName\0\0P", 15), std::string("FileVersion\0", 12),
      std::string("FileVersion\0" "1", 13), std::string("FileVersion\0" "12.25", 17),
  };
  for (const std::string& tail : tails) {
    const std::string raw = std::string(300, 'x') + '\0' + tail;
    // Exactly the data's bytes: ASan sees any read past the two zero bytes behind them.
    const HostVersionRecord r = Read(std::vector<uint8_t>(raw.begin(), raw.end()));
    EXPECT_EQ(r.platform, 0) << tail;
    if (tail == std::string("FileVersion\0" "12.25", 17)) {
      EXPECT_EQ(r.major, 12);
      EXPECT_EQ(r.fix, 5);
    }
  }
}

TEST_F(HostIdentification, TheHostIsReadOnceAndAnsweredPerFamily) {
  SetFileVersionInfoForTest(kHostPath, HostVersionBlock().Encode());
  EXPECT_EQ(HostVersionForSignature(k8BIM), 0x0F25000Au);
  EXPECT_EQ(HostVersionForSignature(int32_t(HostFourCC("PrMr"))), 0u);
  EXPECT_EQ(HostVersionForSignature(0), 0u);
  EXPECT_TRUE(HostVersionCache.read);
  // Later changes to the executable's data are not seen.
  ClearFileVersionInfoForTest();
  EXPECT_EQ(HostVersionForSignature(k8BIM), 0x0F25000Au);
}

TEST_F(HostIdentification, AFailedReadIsNeverRetried) {
  SetFileVersionInfoForTest(kHostPath, HostVersionBlock().Encode());
  GlobalFailAllocationAt(1);
  EXPECT_EQ(HostVersionForSignature(k8BIM), 0u);
  EXPECT_TRUE(HostVersionCache.read);
  EXPECT_EQ(HostVersionForSignature(k8BIM), 0u);
}

TEST_F(HostIdentification, AGroupAcceptsItsEntryAndTheOnesAfterIt) {
  const struct {
    const char* host;
    const char* asked;
    bool accepted;
  } cases[] = {
      {"ART5", "ART3", true},  {"ARTY", "ART3", true}, {"ART3", "ARTY", false},
      {"ART5", "ARTY", true},  {"AD65", "ALD6", true}, {"ALD5", "ALD6", false},
      {"8BIM", "ART5", false}, {"Cdrw", "Cdrw", true}, {"BABL", "Mprn", false},
  };
  for (const auto& c : cases) {
    HostVersionCache.read = true;
    HostVersionCache.record = {FourCharCodeFromText(c.host), 9, 1, 2, 3, 0, 12};
    EXPECT_EQ(HostVersionForSignature(FourCharCodeFromText(c.asked)),
              c.accepted ? 0x0912000Cu : 0u)
        << c.host << " asked as " << c.asked;
  }
  // A host without a platform code (no fixed part) is never answered.
  HostVersionCache.record.platform = 0;
  EXPECT_EQ(HostVersionForSignature(FourCharCodeFromText("Cdrw")), 0u);
  const int32_t emptyGroup[] = {0};
  HostVersionCache.record.platform = 10;
  EXPECT_EQ(HostVersionIfInGroup(emptyGroup), 0u);
}

TEST_F(HostIdentification, SmallCodes) {
  EXPECT_EQ(PlatformCode(0x00040000), 10);
  EXPECT_EQ(PlatformCode(0x00000001), 11);
  EXPECT_EQ(PlatformCode(0x00040004), 12);
  EXPECT_EQ(PlatformCode(0), 12);
  EXPECT_EQ(ReleaseStageCode(1, 1), 0);
  EXPECT_EQ(ReleaseStageCode(2, 3), 2);
  EXPECT_EQ(ReleaseStageCode(0, 3), 3);
  for (int code = 0; code < 14; ++code) {
    EXPECT_EQ(IsHighPlatformCode(uint8_t(code)), code >= 10 && code <= 12);
    EXPECT_EQ(IsLowPlatformCode(uint8_t(code)), code >= 1 && code <= 3);
  }
  EXPECT_TRUE(IsNonZero(-1));
  EXPECT_FALSE(IsNonZero(0));
}

}  // namespace
