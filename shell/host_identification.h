// Which program loaded the plug-in, and in which version: read once per process from the
// version data of the process's executable. The host is known by the InternalName of that
// data, which HostNameTable maps to a four-character signature; its version comes from the
// FileVersion text.
#pragma once

#include <cstdint>

struct HostVersionRecord {
  int32_t signature;  // from HostNameTable; 0 when not recognised
  uint8_t major;
  uint8_t minor;
  uint8_t fix;
  uint8_t stage;     // 0 a debug build, 2 a pre-release, 3 otherwise
  uint8_t spare;     // 0
  uint8_t platform;  // 10 Windows NT, 11 16-bit Windows, 12 other; 0 without a fixed part
};

// The process's host record, read on the first query and never again: a failed read leaves
// it empty for good.
struct HostVersionCacheRecord {
  HostVersionRecord record;
  bool read;
};
extern HostVersionCacheRecord HostVersionCache;

struct HostNameRow {
  const char* internalName;
  int32_t signature;
};
constexpr int kHostNameRows = 11;
extern const HostNameRow HostNameTable[kHostNameRows];

// Families of host signatures, each ended by a 0 entry.
constexpr int kHostSignatureGroupEntries = 23;
extern const int32_t HostSignatureGroups[kHostSignatureGroupEntries];

// The packed version (major << 24 | minor << 20 | fix << 16 | platform) of the running host
// when it belongs to the family that starts at signature's entry in HostSignatureGroups
// (signature and the entries after it up to the group's end); 0 otherwise.
uint32_t HostVersionForSignature(int32_t signature);
// The same for the group entries from group up to the next 0 entry.
uint32_t HostVersionIfInGroup(const int32_t* group);

// Fills out from the executable's version data: 0, or -108 when no memory could be had for
// it. Version data of more than 32767 bytes (or none) leaves the record empty.
int16_t ReadHostVersion(HostVersionRecord* out);
void ClearHostVersion(HostVersionRecord* record);

// The signature of the first row whose name the text equals or begins, ignoring ASCII case;
// 0 when none does.
int32_t HostSignatureFromName(const char* text);

uint8_t ReleaseStageCode(uint32_t flagsMask, uint32_t flags);
uint8_t PlatformCode(uint32_t operatingSystem);
bool IsHighPlatformCode(uint8_t code);  // 10 to 12
bool IsLowPlatformCode(uint8_t code);   // 1 to 3, which this library never produces
bool IsNonZero(int32_t value);
