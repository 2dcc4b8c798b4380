/*
 * Tests the emulated version-info and module-name calls. Test hooks inject an encoded version
 * block for one path, and GetFileVersionInfoSizeA and GetFileVersionInfoA copy it out.
 * VerQueryValueA answers only on a buffer that such a read filled. SetUp injects the same block
 * before each fixture test and TearDown clears it. The module-name test checks full paths,
 * truncation, and an executable-name override.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/module_file_name.h"
#include "platform/win32/module_handle.h"
#include "platform/win32/resource_formats.h"
#include "platform/win32/version_info.h"

namespace {

constexpr char kFile[] = "C:\\Host\\Host.exe";

// fileVersion[2] keeps its default. Entries 0 and 1 pack into the high word, so 15 and 2 give
// 0x000F0002. Entry 3 alone gives the low word, 7.
std::vector<uint8_t> Block() {
  kx::VersionBlock v;
  v.fileVersion[0] = 15;
  v.fileVersion[1] = 2;
  v.fileVersion[3] = 7;
  v.flagsMask = 0x3F;
  v.flags = 2;
  v.operatingSystem = VOS_NT;
  v.translations = {{0x0409, 0x04B0}, {0x0407, 0x04E4}};
  v.stringTables = {{"040904B0", {{"InternalName", "Photoshp"}, {"FileVersion", "15.2"}}}};
  return kx::EncodeVersionBlock(v);
}

class VersionInfo : public ::testing::Test {
 protected:
  void SetUp() override { SetFileVersionInfoForTest(kFile, Block()); }
  void TearDown() override { ClearFileVersionInfoForTest(); }
  // The file's data read as a caller reads it, with room for more.
  std::vector<uint8_t> ReadAll() {
    // Starts non-zero so the check below shows that the size call clears the handle to 0.
    DWORD handle = 9;
    const DWORD size = GetFileVersionInfoSizeA(kFile, &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<uint8_t> data(size + 2, 0);
    EXPECT_TRUE(GetFileVersionInfoA(kFile, 0, size, data.data()));
    return data;
  }
  static std::string Text(const std::vector<uint8_t>& data, const char* key) {
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), key, &value, &len)) return "<none>";
    // The reported length counts the terminating zero, so "Photoshp" gives 9.
    EXPECT_EQ(len, std::strlen(static_cast<const char*>(value)) + 1) << key;
    return static_cast<const char*>(value);
  }
};

TEST_F(VersionInfo, InjectedDataIsTheFilesOwn) {
  // The size is exactly the encoded block's length, and a path with no injected data gives 0.
  EXPECT_EQ(GetFileVersionInfoSizeA(kFile, nullptr), Block().size());
  EXPECT_EQ(GetFileVersionInfoSizeA("other.exe", nullptr), 0u);
  std::vector<uint8_t> small(8, 0xEE);
  // A length shorter than the block still succeeds. Only 4 bytes are copied, so small[4] keeps its
  // 0xEE fill.
  EXPECT_TRUE(GetFileVersionInfoA(kFile, 0, 4, small.data()));
  EXPECT_EQ(std::memcmp(small.data(), Block().data(), 4), 0);
  EXPECT_EQ(small[4], 0xEE);
  EXPECT_FALSE(GetFileVersionInfoA("other.exe", 0, 8, small.data()));
  FailFileVersionInfoReadForTest(true);
  EXPECT_FALSE(GetFileVersionInfoA(kFile, 0, 8, small.data()));
}

TEST_F(VersionInfo, QueriesReadTheFixedPartTranslationsAndTexts) {
  const std::vector<uint8_t> data = ReadAll();
  void* value = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &value, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x000F0002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 7u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, VS_FF_PRERELEASE);
  EXPECT_EQ(fixed->dwFileOS, VOS_NT);

  ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &len));
  // Two language and code-page pairs of two 16-bit words each give 8 bytes.
  ASSERT_EQ(len, 8u);
  uint16_t pairs[4];
  std::memcpy(pairs, value, sizeof pairs);
  EXPECT_EQ(pairs[0], 0x0409);
  EXPECT_EQ(pairs[1], 0x04B0);
  EXPECT_EQ(pairs[2], 0x0407);

  // Lookup ignores case both in the hex table name and in the value name.
  EXPECT_EQ(Text(data, "\\StringFileInfo\\040904b0\\InternalName"), "Photoshp");
  EXPECT_EQ(Text(data, "\\StringFileInfo\\040904B0\\fileversion"), "15.2");
  // A missing table, a missing value, a table path with no value name, and an unknown root each
  // fail.
  EXPECT_EQ(Text(data, "\\StringFileInfo\\04090000\\InternalName"), "<none>");
  EXPECT_EQ(Text(data, "\\StringFileInfo\\040904b0\\Comments"), "<none>");
  EXPECT_EQ(Text(data, "\\StringFileInfo\\040904b0"), "<none>");
  EXPECT_EQ(Text(data, "\\Other"), "<none>");
}

TEST_F(VersionInfo, QueriesAnswerOnlyForAWholeBlockTheReadFilled) {
  std::vector<uint8_t> copy = Block();  // the same bytes, not filled by the read
  void* value = nullptr;
  UINT len = 0;
  // Identical bytes that GetFileVersionInfoA did not fill are refused.
  EXPECT_FALSE(VerQueryValueA(copy.data(), "\\", &value, &len));

  // Cut short, the bytes are no version block.
  const DWORD size = GetFileVersionInfoSizeA(kFile, nullptr);
  std::vector<uint8_t> part(size, 0);
  // The read stops 3 bytes short, leaving zeros where the block's tail belongs.
  ASSERT_TRUE(GetFileVersionInfoA(kFile, 0, size - 3, part.data()));
  EXPECT_FALSE(VerQueryValueA(part.data(), "\\", &value, &len));

  // 23 bytes including embedded zeros, which do not form a version block, so no text query
  // succeeds on them.
  const std::string raw("InternalName\0\0Photoshp\0", 23);
  SetFileVersionInfoForTest(kFile, std::vector<uint8_t>(raw.begin(), raw.end()));
  std::vector<uint8_t> data(raw.size(), 0);
  ASSERT_TRUE(GetFileVersionInfoA(kFile, 0, DWORD(raw.size()), data.data()));
  EXPECT_FALSE(VerQueryValueA(data.data(), "\\StringFileInfo\\04090000\\InternalName", &value,
                              &len));
}

TEST(ModuleFileName, TheExecutablesPathFitsOrIsCut) {
  char real[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", real, sizeof real - 1), 0);
  const std::string path = real;
  std::vector<char> buffer(path.size() + 40, 'X');
  // When the path fits, the call returns its length without the terminator. Writing at offset 16
  // lets the test check the bytes on either side.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data() + 16, 256), path.size());
  EXPECT_EQ(std::string(buffer.data() + 16), path);

  // Cut to size - 1 characters and a zero byte; the bytes around stay.
  std::fill(buffer.begin(), buffer.end(), 'X');
  // With size 5, the call writes 4 characters and a zero and returns the size, 5, to signal the
  // cut.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data() + 16, 5), 5u);
  EXPECT_EQ(std::string(buffer.data() + 16), path.substr(0, 4));
  EXPECT_EQ(buffer[15], 'X');
  EXPECT_EQ(buffer[21], 'X');
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), 0), 0u);
  // A non-null handle for this module gives 0 here.
  EXPECT_EQ(GetModuleFileNameA(OwnModuleHandle(), buffer.data(), 256), 0u);

  SetExecutableFileNameForTest("C:\\Host\\Host.exe");
  char name[64];
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, sizeof name), 16u);
  EXPECT_STREQ(name, "C:\\Host\\Host.exe");
  SetExecutableFileNameForTest(nullptr);
  // Once the override is cleared, the real path returns, and when it is longer than the buffer the
  // result is capped at 64.
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, sizeof name), std::min<size_t>(path.size(), 64));
}

}  // namespace
