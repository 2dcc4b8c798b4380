#include "host/pe_resources.h"

#include <algorithm>
#include <optional>

#include "platform/hostapi/resource_blob.h"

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
  // A file whose header lists fewer directories has no resources at all.
  if (directories > kResourceDirectoryIndex && directory + 8 <= optional + optionalSize) {
    image->resourceRva = f.U32(directory);
    image->resourceSize = f.U32(directory + 4);
  }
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

// One step down the resource tree: the matching entry's target, a subdirectory (high bit set)
// or a data entry.
struct Step {
  PeResourceResult result = PeResourceResult::kMissing;
  uint32_t target = 0;
  std::string problem;  // what is damaged
};

Step Damaged(const std::string& problem) { return {PeResourceResult::kDamaged, 0, problem}; }

// The resource tree, read with every offset checked against its own bytes: a reader that
// trusted them could be sent anywhere in the file, or round in circles.
class ResourceTree {
 public:
  ResourceTree(const Bytes& f, uint64_t base, uint32_t size) : f_(f), base_(base), size_(size) {}

  // The first entry of the directory at `dir` (an offset into the resource data) that
  // matches. match(isName, id, name text) decides. Every entry of the directory is checked,
  // so whether a directory counts as damaged does not depend on where the match lies.
  template <class Match>
  Step Find(uint32_t dir, Match match) const {
    if (!In(dir, 16)) return Damaged("a directory lies outside the resource data");
    const uint32_t count = uint32_t(f_.U16(base_ + dir + 12)) + f_.U16(base_ + dir + 14);
    if (!In(uint64_t(dir) + 16, uint64_t(count) * 8))
      return Damaged("a directory's entries run past the end of the resource data");
    Step found;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t e = base_ + dir + 16 + uint64_t(i) * 8;
      const uint32_t name = f_.U32(e);
      bool hit = false;
      if (name & kHighBit) {
        std::string text;
        if (!NameText(name & ~kHighBit, &text))
          return Damaged("an entry's name lies outside the resource data");
        hit = match(true, 0, text);
      } else {
        hit = match(false, name & 0xFFFF, std::string());
      }
      if (hit && found.result != PeResourceResult::kFound)
        found = {PeResourceResult::kFound, f_.U32(e + 4), std::string()};
    }
    return found;
  }

  // The directory a found entry leads to, which must be none of those walked to reach it.
  Step Descend(const Step& entry, std::vector<uint32_t>* walked) const {
    if (!(entry.target & kHighBit)) return Damaged("a data entry stands where a directory belongs");
    const uint32_t dir = entry.target & ~kHighBit;
    if (std::find(walked->begin(), walked->end(), dir) != walked->end())
      return Damaged("a directory leads back to one above it");
    walked->push_back(dir);
    return {PeResourceResult::kFound, dir, std::string()};
  }

  bool In(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }
  uint64_t base() const { return base_; }

 private:
  // A name is a UTF-16 count and characters; only ASCII names can match ours.
  bool NameText(uint32_t at, std::string* text) const {
    if (!In(at, 2)) return false;
    const uint16_t n = f_.U16(base_ + at);
    if (!In(uint64_t(at) + 2, uint64_t(n) * 2)) return false;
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

PeResourceResult Report(PeResourceResult result, std::string* error, const std::string& message) {
  if (error) *error = message;
  return result;
}

}  // namespace

bool IsPeFile(const std::vector<uint8_t>& file) { return PeHeaderOffset(Bytes(file)).has_value(); }

PeResourceResult ReadPeResource(const std::vector<uint8_t>& file, std::string_view type,
                                uint32_t id, std::vector<uint8_t>* data, std::string* error) {
  const Bytes f(file);
  PeImage image;
  if (!ReadImage(f, &image, error)) return PeResourceResult::kDamaged;
  if (image.resourceRva == 0 || image.resourceSize == 0)
    return Report(PeResourceResult::kMissing, error, "the file has no resources");
  const std::optional<uint64_t> base = FileOffset(f, image, image.resourceRva, image.resourceSize);
  if (!base)
    return Report(PeResourceResult::kDamaged, error, "the resource directory lies outside the file");
  const ResourceTree tree(f, *base, image.resourceSize);
  const std::string what = std::string(type) + " " + std::to_string(id);

  // Type, id and language: each level a directory reached from the one above.
  std::vector<uint32_t> walked = {0};
  Step step = tree.Find(0, [&](bool isName, uint32_t, const std::string& text) {
    return isName && kx::ResourceTextEquals(text, type);
  });
  if (step.result == PeResourceResult::kFound) step = tree.Descend(step, &walked);
  if (step.result == PeResourceResult::kFound)
    step = tree.Find(step.target, [&](bool isName, uint32_t n, const std::string&) {
      return !isName && n == id;
    });
  if (step.result == PeResourceResult::kFound) step = tree.Descend(step, &walked);
  if (step.result == PeResourceResult::kFound) {
    const uint32_t languages = step.target;
    step = tree.Find(languages, [](bool isName, uint32_t n, const std::string&) {
      return !isName && n == kLanguageUsEnglish;
    });
    if (step.result == PeResourceResult::kMissing)
      step = tree.Find(languages, [](bool, uint32_t, const std::string&) { return true; });
  }
  if (step.result == PeResourceResult::kFound && (step.target & kHighBit))
    step = Damaged("a directory stands where the data entry belongs");
  if (step.result == PeResourceResult::kFound && !tree.In(step.target, 16))
    step = Damaged("the data entry ends outside the resource data");
  if (step.result == PeResourceResult::kMissing)
    return Report(step.result, error, "no resource " + what);
  if (step.result == PeResourceResult::kDamaged)
    return Report(step.result, error,
                  "the resource directory is damaged where it leads to " + what + ": " +
                      step.problem);

  const uint32_t rva = f.U32(tree.base() + step.target);
  const uint32_t size = f.U32(tree.base() + step.target + 4);
  const std::optional<uint64_t> at = FileOffset(f, image, rva, size);
  if (!at)
    return Report(PeResourceResult::kDamaged, error,
                  "the bytes of " + what + " lie outside the file");
  data->assign(f.At(*at), f.At(*at) + size);
  return PeResourceResult::kFound;
}

}  // namespace kxhost
