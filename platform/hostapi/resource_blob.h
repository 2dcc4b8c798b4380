// The resource directory that every plug-in file carries in its own ELF section, and that the
// host reads from the file before it runs any of the library's code while the library's own
// resource calls read it in memory. One self-contained blob: a header, a directory of entries,
// a pool of NUL-terminated texts and the resources' bytes. Every offset is relative to the
// blob's first byte and every number is little-endian, so the bytes in the file are the bytes
// in memory and nothing needs relocating.
//
//   header   char[4] "KXRS", uint32 format version, uint32 entry count, uint32 blob size
//   entry    uint32 type (offset of a text), uint32 name kind (0 integer id, 1 text),
//            uint32 name (the id, or the offset of a text), uint32 language,
//            uint32 data offset, uint32 data size
//
// Types are texts ("PIPL", "AETE", "DIALOG", "MENU", "STRING", "VERSION"); one STRING entry
// per string id. Types and names compare without regard to ASCII case, as the platform's
// resource look-up does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kx {

inline constexpr char kResourceSectionName[] = "kxrsrc";
inline constexpr char kResourceBlobMagic[4] = {'K', 'X', 'R', 'S'};
inline constexpr uint32_t kResourceBlobVersion = 1;
inline constexpr uint32_t kResourceHeaderSize = 16;
inline constexpr uint32_t kResourceEntrySize = 24;
inline constexpr uint32_t kResourceLanguageUsEnglish = 1033;

enum : uint32_t { kResourceNameIsId = 0, kResourceNameIsText = 1 };

struct ResourceEntry {
  uint32_t typeOffset;
  uint32_t nameKind;
  uint32_t name;
  uint32_t language;
  uint32_t dataOffset;
  uint32_t dataSize;
};

// Which resource to find: a type, and either an integer id or a name.
struct ResourceKey {
  std::string_view type;
  bool byId = true;
  uint32_t id = 0;
  std::string_view name;
  uint32_t language = 0;  // 0 accepts any language
};

inline bool ResourceTextEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// A checked, read-only view of a blob. The constructor validates the header and every entry
// (texts terminated inside the blob, data inside the blob), so a damaged or foreign section
// reads as an empty directory rather than sending a reader outside the bytes it was given.
class ResourceBlobView {
 public:
  ResourceBlobView() = default;
  ResourceBlobView(const uint8_t* bytes, size_t available) {
    if (!bytes || available < kResourceHeaderSize) return;
    if (std::memcmp(bytes, kResourceBlobMagic, 4) != 0) return;
    const uint32_t version = Read32(bytes + 4), count = Read32(bytes + 8), size = Read32(bytes + 12);
    if (version != kResourceBlobVersion || size < kResourceHeaderSize || size > available) return;
    if (count > (size - kResourceHeaderSize) / kResourceEntrySize) return;
    bytes_ = bytes;
    size_ = size;
    count_ = count;
    for (uint32_t i = 0; i < count; ++i) {
      const ResourceEntry e = Entry(i);
      const bool named = e.nameKind == kResourceNameIsText;
      if (!TextAt(e.typeOffset) || (named && !TextAt(e.name)) ||
          (!named && e.nameKind != kResourceNameIsId) || e.dataOffset > size ||
          e.dataSize > size - e.dataOffset) {
        *this = ResourceBlobView();
        return;
      }
    }
  }

  bool valid() const { return bytes_ != nullptr; }
  const uint8_t* bytes() const { return bytes_; }
  uint32_t size() const { return size_; }
  uint32_t entryCount() const { return count_; }

  ResourceEntry Entry(uint32_t i) const {
    ResourceEntry e;
    std::memcpy(&e, bytes_ + kResourceHeaderSize + size_t(i) * kResourceEntrySize, sizeof e);
    return e;
  }
  const uint8_t* EntryAddress(uint32_t i) const {
    return bytes_ + kResourceHeaderSize + size_t(i) * kResourceEntrySize;
  }
  std::string_view Text(uint32_t offset) const {
    const char* t = TextAt(offset);
    return t ? std::string_view(t) : std::string_view();
  }
  const uint8_t* Data(const ResourceEntry& e) const { return bytes_ + e.dataOffset; }

  // Index of the first entry that matches, or -1.
  int64_t Find(const ResourceKey& key) const {
    for (uint32_t i = 0; i < count_; ++i) {
      const ResourceEntry e = Entry(i);
      if (key.language != 0 && e.language != key.language) continue;
      if (!ResourceTextEquals(Text(e.typeOffset), key.type)) continue;
      if (key.byId ? (e.nameKind == kResourceNameIsId && e.name == key.id)
                   : (e.nameKind == kResourceNameIsText &&
                      ResourceTextEquals(Text(e.name), key.name)))
        return i;
    }
    return -1;
  }

 private:
  static uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // The text at offset when a NUL ends it inside the blob, else NULL.
  const char* TextAt(uint32_t offset) const {
    if (offset >= size_) return nullptr;
    const void* end = std::memchr(bytes_ + offset, 0, size_ - offset);
    return end ? reinterpret_cast<const char*>(bytes_ + offset) : nullptr;
  }

  const uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
  uint32_t count_ = 0;
};

}  // namespace kx
