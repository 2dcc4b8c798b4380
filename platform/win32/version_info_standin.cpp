/*
 * Serves version data from an in-memory map keyed by file name, filled only through the test
 * hooks, with every call taking one shared mutex. GetFileVersionInfoA copies a file's bytes into
 * the caller's buffer. It then records that buffer's address with the copied size and, when the
 * copy decodes, a platform-layout fixed part. VerQueryValueA answers only for a recorded address,
 * decoding the block again on each query. It points into the block for translations and texts, or
 * into the record for the fixed part. Clearing drops both maps and turns read failure off.
 */
#include "platform/win32/version_info.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/win32/resource_formats.h"

namespace {

// The fixed part stays all zero when the copy did not decode, but queries on such a block fail
// anyway because they decode again.
struct FilledBlock {
  uint32_t size = 0;
  VS_FIXEDFILEINFO fixed{};
};

struct VersionFiles {
  std::mutex lock;
  std::map<std::string, std::vector<uint8_t>> data;
  // The blocks the read filled, by address: a query needs the block's size, which our format
  // does not carry, and a fixed part laid out as the platform's.
  std::map<const void*, FilledBlock> filled;
  // Only reads fail while this is set; sizes are still answered from the map.
  bool failRead = false;
};

// A function-local static, built on first use and shared by every call.
VersionFiles& Files() {
  static VersionFiles files;
  return files;
}

// Equal lengths, with only ASCII letters folded to lower case, so "\\varfileinfo\\TRANSLATION"
// matches "\\VarFileInfo\\Translation".
bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

VS_FIXEDFILEINFO FixedInfo(const kx::VersionBlock& v) {
  VS_FIXEDFILEINFO f{};
  f.dwSignature = 0xFEEF04BD;
  f.dwStrucVersion = 0x00010000;
  // Two 16-bit parts per word: fileVersion {15, 0, 0, 0} gives MS 0x000F0000 and LS 0.
  f.dwFileVersionMS = DWORD(v.fileVersion[0]) << 16 | v.fileVersion[1];
  f.dwFileVersionLS = DWORD(v.fileVersion[2]) << 16 | v.fileVersion[3];
  f.dwProductVersionMS = DWORD(v.productVersion[0]) << 16 | v.productVersion[1];
  f.dwProductVersionLS = DWORD(v.productVersion[2]) << 16 | v.productVersion[3];
  f.dwFileFlagsMask = v.flagsMask;
  f.dwFileFlags = v.flags;
  f.dwFileOS = v.operatingSystem;
  f.dwFileType = v.fileType;
  f.dwFileSubtype = v.fileSubtype;
  // The 64-bit date split into its high and low 32 bits.
  f.dwFileDateMS = DWORD(v.date >> 32);
  f.dwFileDateLS = DWORD(v.date);
  return f;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle) {
  // The handle is zeroed even when the file name is null.
  if (handle) *handle = 0;
  if (!file) return 0;
  VersionFiles& files = Files();
  std::lock_guard<std::mutex> guard(files.lock);
  auto it = files.data.find(file);
  return it == files.data.end() ? 0 : DWORD(it->second.size());
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD len, LPVOID data) {
  if (!file || !data) return FALSE;
  VersionFiles& files = Files();
  std::lock_guard<std::mutex> guard(files.lock);
  auto it = files.data.find(file);
  if (files.failRead || it == files.data.end()) return FALSE;
  // The copy is capped at len, and the recorded size is this count, so later queries decode only
  // the bytes actually copied.
  const uint32_t n = uint32_t(std::min<size_t>(len, it->second.size()));
  std::memcpy(data, it->second.data(), n);
  FilledBlock block;
  block.size = n;
  kx::VersionBlockView view;
  if (kx::DecodeVersionBlock(static_cast<const uint8_t*>(data), n, &view)) {
    block.fixed = FixedInfo(view.fixed);
  }
  // Reading into the same address again replaces its record.
  files.filled[data] = block;
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len) {
  if (!block || !subBlock || !buffer || !len) return FALSE;
  VersionFiles& files = Files();
  std::lock_guard<std::mutex> guard(files.lock);
  auto it = files.filled.find(block);
  if (it == files.filled.end()) return FALSE;
  kx::VersionBlockView view;
  if (!kx::DecodeVersionBlock(static_cast<const uint8_t*>(block), it->second.size, &view)) {
    return FALSE;
  }
  const std::string_view key(subBlock);
  // Exact match; the pointer goes into the record rather than the block.
  if (key == "\\") {
    *buffer = &it->second.fixed;
    *len = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (SameKey(key, "\\VarFileInfo\\Translation")) {
    // Four bytes per translation; a block with none answers FALSE.
    if (view.translationCount == 0) return FALSE;
    *buffer = const_cast<uint8_t*>(view.translations);
    *len = UINT(view.translationCount * 4);
    return TRUE;
  }
  constexpr std::string_view kStrings = "\\StringFileInfo\\";
  // Something must follow the prefix for a table key and name to exist.
  if (key.size() <= kStrings.size() || !SameKey(key.substr(0, kStrings.size()), kStrings)) {
    return FALSE;
  }
  const std::string_view rest = key.substr(kStrings.size());
  const size_t slash = rest.find('\\');
  // The table key and value name are split at the first backslash: "040904B0\\CompanyName" gives
  // "040904B0" and "CompanyName".
  if (slash == std::string_view::npos) return FALSE;
  for (const kx::VersionBlockView::Table& table : view.stringTables) {
    if (!SameKey(table.key, rest.substr(0, slash))) continue;
    for (const auto& [name, value] : table.values) {
      if (!SameKey(name, rest.substr(slash + 1))) continue;
      *buffer = const_cast<char*>(value.data());
      *len = UINT(value.size() + 1);
      return TRUE;
    }
  }
  return FALSE;
}

void SetFileVersionInfoForTest(const char* file, std::vector<uint8_t> bytes) {
  VersionFiles& files = Files();
  std::lock_guard<std::mutex> guard(files.lock);
  // Replaces earlier data for the name; blocks already filled stay recorded.
  files.data[file] = std::move(bytes);
}

void ClearFileVersionInfoForTest() {
  VersionFiles& files = Files();
  std::lock_guard<std::mutex> guard(files.lock);
  files.data.clear();
  files.filled.clear();
  files.failRead = false;
}

void FailFileVersionInfoReadForTest(bool fail) {
  VersionFiles& files = Files();
  std::lock_guard<std::mutex> guard(files.lock);
  files.failRead = fail;
}
