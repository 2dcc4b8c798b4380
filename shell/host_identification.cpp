#include "shell/host_identification.h"

#include <algorithm>

#include "platform/hostapi/host_api.h"
#include "platform/win32/module_file_name.h"
#include "platform/win32/version_info.h"
#include "shell/byte_utilities.h"
#include "shell/counted_numbers.h"
#include "shell/counted_text.h"
#include "shell/host_handles.h"

HostVersionCacheRecord HostVersionCache = {};

const HostNameRow HostNameTable[kHostNameRows] = {
    {"CorelDrw", int32_t(HostFourCC("Cdrw"))},
    {"PhotoPnt", int32_t(HostFourCC("Mprn"))},
    {"DeBabelizer Pro", int32_t(HostFourCC("BABL"))},
    {"Adobe After Effects", int32_t(HostFourCC("FXTC"))},
    {"Adobe Illustrator", int32_t(HostFourCC("ART5"))},
    {"PM5", int32_t(HostFourCC("ALD5"))},
    {"PM6", int32_t(HostFourCC("ALD6"))},
    {"PM65", int32_t(HostFourCC("AD65"))},
    {"PhotoDeluxe", int32_t(HostFourCC("PHUT"))},
    {"Photoshp", int32_t(HostFourCC("8BIM"))},
    {"Adobe Premiere", int32_t(HostFourCC("PrMr"))},
};

const int32_t HostSignatureGroups[kHostSignatureGroupEntries] = {
    int32_t(HostFourCC("Cdrw")), 0,
    int32_t(HostFourCC("Mprn")), 0,
    int32_t(HostFourCC("BABL")), 0,
    int32_t(HostFourCC("FXTC")), 0,
    int32_t(HostFourCC("ART3")), int32_t(HostFourCC("ARTZ")), int32_t(HostFourCC("ARTY")),
    int32_t(HostFourCC("ART5")), 0,
    int32_t(HostFourCC("ALD5")), int32_t(HostFourCC("ALD6")), int32_t(HostFourCC("AD65")), 0,
    int32_t(HostFourCC("PHUT")), 0,
    int32_t(HostFourCC("8BIM")), 0,
    int32_t(HostFourCC("PrMr")), 0,
};

namespace {

// The largest version data read; its offsets and the text search work on int16 positions.
constexpr uint32_t kLargestVersionData = 32767;

// The executable's version data, followed by two zero bytes so that a text search that runs
// to the end stops inside the block. It lives in a zero-initialised global block like the
// handle emulation's memory, which a test can make unavailable.
class VersionData {
 public:
  explicit VersionData(uint32_t size)
      : size_(size), bytes_(static_cast<uint8_t*>(EmulatedNewPointer(int32_t(size + 2)))) {}
  ~VersionData() {
    if (bytes_) EmulatedDisposePointer(bytes_);
  }
  VersionData(const VersionData&) = delete;
  VersionData& operator=(const VersionData&) = delete;
  uint8_t* bytes() const { return bytes_; }
  uint32_t size() const { return size_; }

  // The text that starts at offset, cut at its zero byte, the block's end or 254 characters.
  // False when offset lies at or beyond the end.
  bool TextAt(int64_t offset, uint8_t* s) const {
    ClearCountedString(s);
    if (offset < 0 || offset >= int64_t(size_)) return false;
    const uint8_t* text = bytes_ + offset;
    const int64_t room = std::min<int64_t>(int64_t(size_) - offset, kCountedStringMaxChars);
    int16_t n = 0;
    while (n < room && text[n] != 0) ++n;
    AppendCountedChars(s, text, 0, n);
    return true;
  }

 private:
  uint32_t size_;
  uint8_t* bytes_;
};

// The value of a key found by searching the raw bytes: it starts offset bytes behind the
// key's first character, or two bytes further when the byte after that is 0. A value that
// would start at or beyond the end of the data counts as not found.
bool RawValue(const VersionData& data, const char* key, int64_t offset, uint8_t* value) {
  const int16_t found = FindText(data.bytes(), key, true, int16_t(data.size()));
  if (found < 0) return false;
  int64_t start = found + offset;
  if (start + 1 < int64_t(data.size()) && data.bytes()[start + 1] == 0) start += 2;
  return data.TextAt(start, value);
}

// A value of the string table with prefix, as a CountedString255.
bool QueriedValue(const VersionData& data, const char* prefix, const char* name,
                  uint8_t* value) {
  char key[kCountedStringBytes] = "";
  AppendCStringLimited(key, prefix, sizeof key);
  AppendCStringLimited(key, name, sizeof key);
  void* text = nullptr;
  UINT length = 0;
  ClearCountedString(value);
  if (!VerQueryValueA(data.bytes(), key, &text, &length) || !text) return false;
  const auto* chars = static_cast<const uint8_t*>(text);
  int16_t n = 0;
  while (n < int64_t(std::min<UINT>(length, kCountedStringMaxChars)) && chars[n] != 0) ++n;
  AppendCountedChars(value, chars, 0, n);
  return true;
}

// Major from the part before the last separator, and the part after it as minor and fix: a
// number above 9 gives both its digits (25 is 2 and 5), a single digit is the minor, and two
// or more digits for a number of at most 9 give the fix ("01" is 0 and 1).
void ReadVersionText(uint8_t* text, HostVersionRecord* out) {
  CountedString255 fraction;
  ClearCountedString(fraction);
  SplitAtDecimalSeparator(text, fraction);
  int32_t major = 0, v = 0;
  ParseCountedInteger(text, &major);
  ParseCountedInteger(fraction, &v);
  out->major = uint8_t(major);
  out->minor = 0;
  out->fix = 0;
  if (v > 9) {
    out->minor = uint8_t(v / 10);
    out->fix = uint8_t(v % 10);
  } else if (fraction[0] > 1) {
    out->fix = uint8_t(v);
  } else {
    out->minor = uint8_t(v);
  }
}

// "\StringFileInfo\", the language and code page in eight lower-case hexadecimal digits,
// and "\".
void StringTablePrefix(uint32_t language, char* prefix, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  char digits[9];
  for (int i = 0; i < 8; ++i) digits[i] = kHex[(language >> (28 - 4 * i)) & 0xF];
  digits[8] = 0;
  prefix[0] = 0;
  AppendCStringLimited(prefix, "\\StringFileInfo\\", size);
  AppendCStringLimited(prefix, digits, size);
  AppendCStringLimited(prefix, "\\", size);
}

}  // namespace

void ClearHostVersion(HostVersionRecord* record) {
  record->signature = 0;
  record->major = record->minor = record->fix = 0;
  record->stage = record->spare = record->platform = 0;
}

int16_t ReadHostVersion(HostVersionRecord* out) {
  ClearHostVersion(out);
  char path[256] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  path[sizeof path - 1] = 0;
  DWORD unused = 0;
  const uint32_t size = GetFileVersionInfoSizeA(path, &unused);
  if (size == 0 || size > kLargestVersionData) return kResultOk;
  const VersionData data(size);
  if (!data.bytes()) return kResultNoMemory;
  if (!GetFileVersionInfoA(path, 0, size, data.bytes())) return kResultOk;

  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(data.bytes(), "\\", &value, &length) && value &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    VS_FIXEDFILEINFO fixed;
    CopyBytes(&fixed, value, sizeof fixed);
    out->stage = ReleaseStageCode(fixed.dwFileFlagsMask, fixed.dwFileFlags);
    out->spare = 0;
    out->platform = PlatformCode(fixed.dwFileOS);
  }
  uint32_t language = 0x04090000;
  if (VerQueryValueA(data.bytes(), "\\VarFileInfo\\Translation", &value, &length) && value &&
      length >= 4) {
    uint16_t pair[2];
    CopyBytes(pair, value, sizeof pair);
    language = uint32_t(pair[0]) << 16 | pair[1];
  }
  char prefix[64];
  StringTablePrefix(language, prefix, sizeof prefix);

  CountedString255 text;
  if (QueriedValue(data, prefix, "InternalName", text)) {
    out->signature = HostSignatureFromName(reinterpret_cast<const char*>(text + 1));
    if (!QueriedValue(data, prefix, "FileVersion", text)) return kResultOk;
  } else {
    if (RawValue(data, "InternalName", 14, text)) {
      out->signature = HostSignatureFromName(reinterpret_cast<const char*>(text + 1));
    }
    if (!RawValue(data, "FileVersion", 12, text)) return kResultOk;
  }
  ReadVersionText(text, out);
  return kResultOk;
}

int32_t HostSignatureFromName(const char* text) {
  for (const HostNameRow& row : HostNameTable) {
    if (FindText(text, row.internalName, true, 255) == 0) return row.signature;
  }
  return 0;
}

uint32_t HostVersionIfInGroup(const int32_t* group) {
  if (!HostVersionCache.read) {
    if (ReadHostVersion(&HostVersionCache.record) != 0) {
      ClearHostVersion(&HostVersionCache.record);
    }
    HostVersionCache.read = true;
  }
  const HostVersionRecord& host = HostVersionCache.record;
  if (host.signature == 0 || host.platform == 0 || group[0] == 0) return 0;
  for (const int32_t* entry = group; *entry != 0; ++entry) {
    if (*entry != host.signature) continue;
    return uint32_t(host.major) << 24 | uint32_t(host.minor) << 20 | uint32_t(host.fix) << 16 |
           host.platform;
  }
  return 0;
}

uint32_t HostVersionForSignature(int32_t signature) {
  for (int i = 0; i < kHostSignatureGroupEntries; ++i) {
    if (HostSignatureGroups[i] != 0 && HostSignatureGroups[i] == signature) {
      return HostVersionIfInGroup(&HostSignatureGroups[i]);
    }
  }
  return 0;
}

uint8_t ReleaseStageCode(uint32_t flagsMask, uint32_t flags) {
  const uint32_t set = flagsMask & flags;
  if (set & 1u) return 0;
  if (set & 2u) return 2;
  return 3;
}

uint8_t PlatformCode(uint32_t operatingSystem) {
  if (operatingSystem == 0x00040000) return 10;
  if (operatingSystem == 0x00000001) return 11;
  return 12;
}

bool IsHighPlatformCode(uint8_t code) { return code >= 10 && code <= 12; }
bool IsLowPlatformCode(uint8_t code) { return code >= 1 && code <= 3; }
bool IsNonZero(int32_t value) { return value != 0; }
