#include "host/pe_resources.h"

#include <optional>

namespace kxhost {
namespace {

constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint16_t kLanguageUsEnglish = 0x0409;
constexpr uint32_t kHighBit = 0x80000000u;

// Bounds-checked little-endian reads of the file image.
class Bytes {
 public:
  explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}
  bool Has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  uint16_t U16(uint64_t at) const { return uint16_t(b_[at] | b_[at + 1] << 8); }
  uint32_t U32(uint64_t at) const { return uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16; }
  const uint8_t* At(uint64_t at) const { return b_.data() + at; }

 private:
  const std::vector<uint8_t>& b_;
};

struct Section {
  uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

struct PeImage {
  std::vector<Section> sections;
  uint32_t resourceRva = 0, resourceSize = 0;
};

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The PE header's offset, when the DOS header points inside the file at a PE signature.
std::optional<uint32_t> PeHeaderOffset(const Bytes& f) {
  if (!f.Has(0, 0x40) || f.U16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  const uint32_t pe = f.U32(0x3C);
  if (!f.Has(pe, 24) || f.U32(pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
  return pe;
}

bool ReadImage(const Bytes& f, PeImage* image, std::string* error) {
  const std::optional<uint32_t> pe = PeHeaderOffset(f);
  if (!pe) return Fail(error, "not a PE file");
  const uint64_t coff = uint64_t(*pe) + 4;
  const uint16_t sectionCount = f.U16(coff + 2);
  const uint16_t optionalSize = f.U16(coff + 16);
  const uint64_t optional = coff + 20;
  if (!f.Has(optional, optionalSize) || optionalSize < 112 || f.U16(optional) != kPe32PlusMagic)
    return Fail(error, "not a 64-bit PE file");
  const uint32_t directories = f.U32(optional + 108);
  const uint64_t directory = optional + 112 + uint64_t(kResourceDirectoryIndex) * 8;
  if (directories <= kResourceDirectoryIndex || directory + 8 > optional + optionalSize)
    return Fail(error, "the file has no resource directory");
  image->resourceRva = f.U32(directory);
  image->resourceSize = f.U32(directory + 4);
  if (image->resourceRva == 0 || image->resourceSize == 0)
    return Fail(error, "the file has no resources");
  const uint64_t headers = optional + optionalSize;
  if (!f.Has(headers, uint64_t(sectionCount) * 40))
    return Fail(error, "section headers lie outside the file");
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint64_t s = headers + uint64_t(i) * 40;
    image->sections.push_back({f.U32(s + 12), f.U32(s + 8), f.U32(s + 20), f.U32(s + 16)});
  }
  return true;
}

// The file offset of `size` bytes at address rva, when they lie within one section's bytes
// in the file.
std::optional<uint64_t> FileOffset(const Bytes& f, const PeImage& image, uint32_t rva,
                                   uint32_t size) {
  for (const Section& s : image.sections) {
    if (rva < s.virtualAddress) continue;
    const uint64_t into = uint64_t(rva) - s.virtualAddress;
    if (into + size > s.rawSize) continue;
    const uint64_t at = uint64_t(s.rawOffset) + into;
    if (f.Has(at, size)) return at;
  }
  return std::nullopt;
}

// One level of the resource tree: its entries' names and what each leads to.
class ResourceTree {
 public:
  ResourceTree(const Bytes& f, uint64_t base, uint32_t size) : f_(f), base_(base), size_(size) {}

  // The entry of the directory at `dir` (an offset into the resource data) that matches, or
  // nullopt. match(isName, id or name text) decides.
  template <class Match>
  std::optional<uint32_t> Find(uint32_t dir, Match match) const {
    if (!In(dir, 16)) return std::nullopt;
    const uint32_t count = uint32_t(f_.U16(base_ + dir + 12)) + f_.U16(base_ + dir + 14);
    if (!In(dir + 16, uint64_t(count) * 8)) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t e = base_ + dir + 16 + uint64_t(i) * 8;
      const uint32_t name = f_.U32(e);
      bool hit = false;
      if (name & kHighBit) {
        std::string text;
        if (!NameText(name & ~kHighBit, &text)) continue;
        hit = match(true, 0, text);
      } else {
        hit = match(false, name & 0xFFFF, std::string());
      }
      if (hit) return f_.U32(e + 4);
    }
    return std::nullopt;
  }

  bool In(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }
  uint64_t base() const { return base_; }

 private:
  // A name is a UTF-16 count and characters; only ASCII names can match ours.
  bool NameText(uint32_t at, std::string* text) const {
    if (!In(at, 2)) return false;
    const uint16_t n = f_.U16(base_ + at);
    if (!In(at + 2, uint64_t(n) * 2)) return false;
    for (uint16_t i = 0; i < n; ++i) {
      const uint16_t c = f_.U16(base_ + at + 2 + uint64_t(i) * 2);
      text->push_back(c < 0x80 ? char(c) : '?');
    }
    return true;
  }

  const Bytes& f_;
  uint64_t base_;
  uint32_t size_;
};

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool IsPeFile(const std::vector<uint8_t>& file) { return PeHeaderOffset(Bytes(file)).has_value(); }

bool ReadPeResource(const std::vector<uint8_t>& file, std::string_view type, uint32_t id,
                    std::vector<uint8_t>* data, std::string* error) {
  const Bytes f(file);
  PeImage image;
  if (!ReadImage(f, &image, error)) return false;
  const std::optional<uint64_t> base = FileOffset(f, image, image.resourceRva, image.resourceSize);
  if (!base) return Fail(error, "the resource directory lies outside the file");
  const ResourceTree tree(f, *base, image.resourceSize);
  const std::string what = std::string(type) + " " + std::to_string(id);

  const std::optional<uint32_t> byType =
      tree.Find(0, [&](bool isName, uint32_t, const std::string& text) {
        return isName && SameTextIgnoringCase(text, type);
      });
  if (!byType || !(*byType & kHighBit)) return Fail(error, "no resource " + what);
  const std::optional<uint32_t> byName =
      tree.Find(*byType & ~kHighBit, [&](bool isName, uint32_t n, const std::string&) {
        return !isName && n == id;
      });
  if (!byName || !(*byName & kHighBit)) return Fail(error, "no resource " + what);
  const uint32_t languages = *byName & ~kHighBit;
  std::optional<uint32_t> leaf = tree.Find(
      languages, [](bool isName, uint32_t n, const std::string&) { return !isName && n == kLanguageUsEnglish; });
  if (!leaf) leaf = tree.Find(languages, [](bool, uint32_t, const std::string&) { return true; });
  if (!leaf || (*leaf & kHighBit) || !tree.In(*leaf, 16))
    return Fail(error, "the resource directory entry of " + what + " is damaged");

  const uint32_t rva = f.U32(tree.base() + *leaf);
  const uint32_t size = f.U32(tree.base() + *leaf + 4);
  const std::optional<uint64_t> at = FileOffset(f, image, rva, size);
  if (!at) return Fail(error, "the bytes of " + what + " lie outside the file");
  data->assign(f.At(*at), f.At(*at) + size);
  return true;
}

}  // namespace kxhost
