/*
 * Learns what a plug-in file declares without running any of its code. ScanPlugin reads the whole
 * file. For a PE image it takes the PIPL 16000 property list from the PE resource tree, and
 * otherwise from the ELF file's resource section, read as a resource blob. ParsePropertyList then
 * splits the list into properties and copies the known ones into the scan, and the terminology
 * (AETE) named by 'hstm' is fetched the same way. DecideEnabled later checks a document's mode and
 * depth against the scan's mode mask and its enable rule, which RuleEvaluator parses and evaluates
 * in one recursive-descent pass.
 */
#include "host/plugin_scan.h"

#if __has_include(<elf.h>)
#include <elf.h>
// Defined only where <elf.h> exists; without it ReadResourceSection refuses every file, and only
// the PE path can succeed.
#define KX_HOST_READS_ELF 1
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "host/pe_resources.h"
#include "platform/hostapi/host_api.h"
#include "platform/hostapi/resource_blob.h"

namespace kxhost {

using kx::kResourceLanguageUsEnglish;
using kx::kResourceSectionName;
using kx::ResourceBlobView;
using kx::ResourceEntry;
using kx::ResourceKey;

namespace {

constexpr uint32_t kPropertyListId = 16000;

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Little-endian as Read16 is; callers check that the four bytes exist first.
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string ModeMaskText(uint16_t modes) {
  char hex[8];
  // modes has at most four hex digits, so "0x" plus four digits plus the terminator fits the eight
  // bytes; 0x1000 gives "0x1000".
  std::snprintf(hex, sizeof hex, "0x%04X", modes);
  return hex;
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The resource with this type and id in a blob, copied out; empty when absent.
std::vector<uint8_t> BlobResource(const std::vector<uint8_t>& blob, std::string_view type,
                                  uint32_t id) {
  const ResourceBlobView view(blob.data(), blob.size());
  ResourceKey key;
  key.type = type;
  key.id = id;
  key.language = kResourceLanguageUsEnglish;
  // Only the US English entry is looked up; a negative index means no such resource.
  const int64_t i = view.Find(key);
  if (i < 0) return {};
  const ResourceEntry e = view.Entry(uint32_t(i));
  // A present resource of zero bytes also comes back empty, which ScanPlugin treats as missing.
  return {view.Data(e), view.Data(e) + e.dataSize};
}

// A length-prefixed string held in a property's data.
std::string PascalText(const std::vector<uint8_t>& d) {
  if (d.empty()) return {};
  // The length byte is clamped to the bytes that follow it: for {5, 'a', 'b'} the count 5 is not
  // below the size 3, so n is 2 and the text is "ab".
  const size_t n = d[0] < d.size() ? d[0] : d.size() - 1;
  return std::string(d.begin() + 1, d.begin() + 1 + std::ptrdiff_t(n));
}

// The C text at the start of bytes [from, end), up to its terminator.
std::string CText(const std::vector<uint8_t>& d, size_t from) {
  if (from >= d.size()) return {};
  const auto begin = d.begin() + std::ptrdiff_t(from);
  // Without a terminator the text runs to the end of the data.
  const auto nul = std::find(begin, d.end(), uint8_t(0));
  return std::string(begin, nul);
}

}  // namespace

bool ReadResourceSection(const std::vector<uint8_t>& file, std::vector<uint8_t>* section,
                         std::string* error) {
#ifndef KX_HOST_READS_ELF
  (void)file;
  (void)section;
  return Fail(error, "this host reads no ELF files");
#else
  Elf64_Ehdr eh;
  if (file.size() < sizeof eh) return Fail(error, "not an ELF file (too short)");
  // Copied out rather than cast, so the file's buffer needs no particular alignment for the header
  // struct.
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return Fail(error, "not an ELF file");
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return Fail(error, "not a 64-bit little-endian ELF file");
  // The header stride used below assumes entries exactly the size of Elf64_Shdr.
  if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Elf64_Shdr))
    return Fail(error, "the file has no section headers");

  auto header = [&](uint64_t i, Elf64_Shdr* sh) {
    const uint64_t at = eh.e_shoff + i * sizeof(Elf64_Shdr);
    // at < e_shoff catches an offset sum that wrapped; the rest keeps the whole header inside the
    // file.
    if (at < eh.e_shoff || at > file.size() || file.size() - at < sizeof(Elf64_Shdr))
      return false;
    std::memcpy(sh, file.data() + at, sizeof *sh);
    return true;
  };
  // Counts too large for the ELF header's fields live in the first section header.
  Elf64_Shdr first;
  if (!header(0, &first)) return Fail(error, "section headers lie outside the file");
  // When e_shnum is 0 and the first header's sh_size is also 0, count is 0 and the names check
  // below fails.
  const uint64_t count = eh.e_shnum ? eh.e_shnum : first.sh_size;
  const uint64_t names = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
  Elf64_Shdr strtab;
  // The names table must be a listed section whose bytes lie wholly inside the file, so every name
  // read below stays within it.
  if (names >= count || !header(names, &strtab) || strtab.sh_offset > file.size() ||
      strtab.sh_size > file.size() - strtab.sh_offset)
    return Fail(error, "the section names lie outside the file");

  for (uint64_t i = 0; i < count; ++i) {
    Elf64_Shdr sh;
    if (!header(i, &sh)) return Fail(error, "section headers lie outside the file");
    if (sh.sh_name >= strtab.sh_size) continue;
    const char* name = reinterpret_cast<const char*>(file.data() + strtab.sh_offset + sh.sh_name);
    const size_t room = strtab.sh_size - sh.sh_name;
    // strnlen is bounded by the table's end, so a name left unterminated there is not read past;
    // equal length plus strncmp make this an exact match, not a prefix match.
    if (strnlen(name, room) != std::strlen(kResourceSectionName) ||
        std::strncmp(name, kResourceSectionName, room) != 0)
      continue;
    // The first section with the name decides: if it is not loaded data, the file is refused
    // rather than searched further.
    if (sh.sh_type != SHT_PROGBITS || !(sh.sh_flags & SHF_ALLOC))
      return Fail(error, "the resource section is not loaded with the library");
    if (sh.sh_offset > file.size() || sh.sh_size > file.size() - sh.sh_offset)
      return Fail(error, "the resource section lies outside the file");
    section->assign(file.begin() + std::ptrdiff_t(sh.sh_offset),
                    file.begin() + std::ptrdiff_t(sh.sh_offset + sh.sh_size));
    return true;
  }
  return Fail(error, std::string("the file has no ") + kResourceSectionName + " section");
#endif
}

bool ParsePropertyList(const std::vector<uint8_t>& bytes, PluginScan* scan,
                       std::string* error) {
  // The list starts with a 16-bit 1, a 32-bit 0 and a 32-bit property count, ten bytes in all.
  if (bytes.size() < 10) return Fail(error, "the property list is too short");
  if (Read16(bytes.data()) != 1 || Read32(bytes.data() + 2) != 0)
    return Fail(error, "the property list has an unknown header");
  const uint32_t count = Read32(bytes.data() + 6);
  size_t at = 10;
  scan->properties.clear();
  for (uint32_t i = 0; i < count; ++i) {
    // at never exceeds bytes.size(), so this subtraction cannot wrap.
    if (bytes.size() - at < 16) return Fail(error, "the property list ends inside a property");
    PluginProperty p;
    // offset records where the property's 16-byte header starts within the list.
    p.offset = uint32_t(at);
    p.vendor = Read32(bytes.data() + at);
    p.key = Read32(bytes.data() + at + 4);
    p.id = int32_t(Read32(bytes.data() + at + 8));
    const uint32_t length = Read32(bytes.data() + at + 12);
    at += 16;
    // Comparing against what remains, rather than computing at + length, keeps a huge length from
    // overflowing.
    if (length > bytes.size() - at)
      return Fail(error, "property '" + CodeText(p.key) + "' runs past the property list");
    p.data.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
    at += length;
    scan->properties.push_back(std::move(p));
  }

  // Each case overwrites, so when a key appears twice the later property wins; keys the host does
  // not know stay in properties but fill nothing.
  for (const PluginProperty& p : scan->properties) {
    const std::vector<uint8_t>& d = p.data;
    switch (p.key) {
      case HostFourCC("kind"):
        if (d.size() >= 4) scan->kind = Read32(d.data());
        break;
      case HostFourCC("name"): scan->name = PascalText(d); break;
      case HostFourCC("catg"): scan->category = PascalText(d); break;
      case HostFourCC("vers"):
        if (d.size() >= 4) scan->interfaceVersion = Read32(d.data());
        break;
      case HostFourCC("8664"): scan->entryPoint = CText(d, 0); break;
      case HostFourCC("hstm"):
        // Fourteen bytes: four skipped, the class at 4, the event at 8, a 16-bit id at 12, then
        // the scope text from 14.
        if (d.size() >= 14) {
          scan->hasTerminology = true;
          scan->terminologyClass = Read32(d.data() + 4);
          scan->terminologyEvent = Read32(d.data() + 8);
          scan->terminologyId = int16_t(Read16(d.data() + 12));
          scan->terminologyScope = CText(d, 14);
        }
        break;
      case HostFourCC("mode"):
        // Two bytes, the first the most significant.
        if (d.size() >= 2) {
          scan->hasModes = true;
          // For bytes {0x80, 0x00} the mask is 0x8000, the bit DecideEnabled tests for mode 0.
          scan->modes = uint16_t(d[0] << 8 | d[1]);
        }
        break;
      case HostFourCC("enbl"): scan->enableRule = CText(d, 0); break;
      case HostFourCC("ms32"):
        if (d.size() >= 8) {
          scan->hasMaximumSize = true;
          scan->maximumSize[0] = int32_t(Read32(d.data()));
          scan->maximumSize[1] = int32_t(Read32(d.data() + 4));
        }
        break;
      case HostFourCC("fici"):
        scan->filterCases.clear();
        // Four-byte records of which the first three bytes are kept; a trailing partial record is
        // dropped, so ten bytes give two cases.
        for (size_t k = 0; k + 4 <= d.size(); k += 4)
          scan->filterCases.push_back({d[k], d[k + 1], d[k + 2]});
        break;
      default: break;
    }
  }
  // Both checks come after the whole list is read, so their values may come from any property in
  // it.
  if (scan->kind != HostFourCC("8BFM"))
    return Fail(error, "the property list is not a filter's (kind '" + CodeText(scan->kind) +
                           "', expected '8BFM')");
  if (scan->entryPoint.empty())
    return Fail(error, "the property list names no x86-64 entry point ('8664')");
  return true;
}

// The scan is reset first, so fields an earlier scan set cannot survive into this one, since
// ParsePropertyList only fills the keys it meets.
bool ScanPlugin(const std::string& path, PluginScan* scan, std::string* error) {
  *scan = PluginScan();
  scan->path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, path + ": cannot open the file");
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  std::string why;
  if (IsPeFile(file)) {
    // A Windows library: its resources are the system's, in the PE resource section.
    scan->windowsLibrary = true;
    // Any result but kFound, missing or damaged, refuses the file, with the PE reader's message
    // appended.
    if (ReadPeResource(file, "PIPL", kPropertyListId, &scan->propertyList, &why) !=
        PeResourceResult::kFound)
      return Fail(error, path + ": no property list (PIPL 16000): " + why);
    if (!ParsePropertyList(scan->propertyList, scan, &why)) return Fail(error, path + ": " + why);
    // A missing terminology leaves the list empty, as in a Linux library; a damaged directory
    // is refused as the Linux library's damaged resource section is.
    if (scan->hasTerminology &&
        ReadPeResource(file, "AETE", uint16_t(scan->terminologyId), &scan->terminology, &why) ==
            PeResourceResult::kDamaged)
      return Fail(error, path + ": " + why);
    return true;
  }
  if (!ReadResourceSection(file, &scan->resourceSection, &why))
    return Fail(error, path + ": " + why);
  // The blob is checked as a whole before any lookup in it.
  if (!ResourceBlobView(scan->resourceSection.data(), scan->resourceSection.size()).valid())
    return Fail(error, path + ": the resource section is not a resource directory");
  scan->propertyList = BlobResource(scan->resourceSection, "PIPL", kPropertyListId);
  if (scan->propertyList.empty())
    return Fail(error, path + ": no property list (PIPL 16000)");
  if (!ParsePropertyList(scan->propertyList, scan, &why)) return Fail(error, path + ": " + why);
  // As in the PE branch, the 16-bit id is taken as unsigned, so an id of -1 looks up AETE 65535;
  // an absent AETE just leaves terminology empty.
  if (scan->hasTerminology)
    scan->terminology =
        BlobResource(scan->resourceSection, "AETE", uint16_t(scan->terminologyId));
  return true;
}

// Each host loads only its own platform's libraries: the Windows build only PE files, every other
// build only files that are not PE.
bool HostCanLoad(const PluginScan& scan) {
#ifdef _WIN32
  return scan.windowsLibrary;
#else
  return !scan.windowsLibrary;
#endif
}

std::string CodeText(uint32_t code) {
  std::string s(4, ' ');
  // The most significant byte becomes the first character, so 0x41424344 reads "ABCD"; bytes are
  // copied whatever they are.
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(code >> (24 - 8 * i));
  return s;
}

std::string ImageModesText(uint16_t modes) {
  std::string text;
  // Bit 15 stands for mode 0 and bit 6 for mode 9; lower bits get no name but still show in the
  // mask, so 0x1001 gives "RGB (mask 0x1001)".
  for (int m = 0; m <= 9; ++m)
    if (modes & (0x8000u >> m)) text += (text.empty() ? "" : ", ") + std::string(ImageModeName(m));
  return text + " (mask " + ModeMaskText(modes) + ")";
}

const char* ImageModeName(int mode) {
  static const char* const kNames[] = {"bitmap", "greyscale", "indexed colour", "RGB",
                                       "CMYK",   "HSL",       "HSB",            "multichannel",
                                       "duotone", "Lab"};
  return mode >= 0 && mode <= 9 ? kNames[mode] : "unknown";
}

const char* FilterCaseName(int index) {
  static const char* const kNames[] = {
      "flat image, no selection",
      "flat image with a selection",
      "floating selection",
      "editable transparency, no selection",
      "editable transparency with a selection",
      "protected transparency, no selection",
      "protected transparency with a selection",
  };
  return index >= 0 && index < 7 ? kNames[index] : "unknown case";
}

// ---- Enable rules --------------------------------------------------------------------------
// The subset of the host's expression language that enable rules use: integers, names,
// in (value, candidate, ...), ==, !=, !, &&, || and parentheses. The names are the two
// document properties and the mode constants the rules compare them with.
namespace {

// || binds loosest, then &&, then prefix !, then a single == or !=, then values. Every operand is
// parsed even when the result is already known, so a bad name on either side of || or && is still
// reported. After the first error, ok_ stops every loop and all values become 0.
class RuleEvaluator {
 public:
  RuleEvaluator(std::string_view text, int mode, int depth)
      : text_(text), mode_(mode), depth_(depth) {}

  bool Evaluate(bool* result, std::string* error) {
    const long v = Or();
    SkipSpace();
    // A rule must be used up entirely: "1 == 1 == 1" stops after the first comparison and fails
    // here with unexpected text.
    if (ok_ && pos_ != text_.size()) Error("unexpected text");
    if (!ok_) return Fail(error, error_);
    *result = v != 0;
    return true;
  }

 private:
  long Or() {
    long v = And();
    while (ok_ && Accept("||")) {
      const long r = And();
      // There is no short cut: for "1 || x" the right side is still read and fails with unknown
      // name 'x'.
      v = (v != 0) || (r != 0);
    }
    return v;
  }
  long And() {
    long v = Not();
    while (ok_ && Accept("&&")) {
      const long r = Not();
      v = (v != 0) && (r != 0);
    }
    return v;
  }
  long Not() {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == '!' && !Peek("!=")) {
      ++pos_;
      // Negation yields 0 or 1, so "!!5" is 1.
      return Not() == 0;
    }
    return Comparison();
  }
  long Comparison() {
    const long v = Primary();
    if (Accept("==")) return v == Primary();
    if (Accept("!=")) return v != Primary();
    return v;
  }
  long Primary() {
    SkipSpace();
    if (Accept("(")) {
      const long v = Or();
      Expect(")");
      return v;
    }
    const std::string_view word = Word();
    // in (value, c1, c2, ...) is 1 when any candidate equals the value: with mode 3, in
    // (PSHOP_ImageMode, 3, 4) is 1, and in (3) with no candidates is 0.
    if (word == "in") {
      Expect("(");
      const long value = Primary();
      bool found = false;
      while (ok_ && Accept(",")) found |= Primary() == value;
      Expect(")");
      return found;
    }
    // The two document properties come from the caller of EvaluateEnableRule.
    if (word == "PSHOP_ImageMode") return mode_;
    if (word == "PSHOP_ImageDepth") return depth_;
    if (word == "RGBMode") return kModeRgb;
    // A word starting with a digit must be digits throughout, so "12ab" is a bad number.
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
      long v = 0;
      for (char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || v > 1000000000)
          return Error("bad number '" + std::string(word) + "'");
        v = v * 10 + (c - '0');
      }
      return v;
    }
    // Names are case-sensitive and limited to the three above; an empty word, as before ')' or at
    // the end, means a value is missing.
    return Error(word.empty() ? "a value is missing" : "unknown name '" + std::string(word) + "'");
  }

  std::string_view Word() {
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    return text_.substr(start, pos_ - start);
  }
  void SkipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // substr stops at the end, so a token running past it compares unequal instead of failing.
  bool Peek(std::string_view token) { return text_.substr(pos_, token.size()) == token; }
  bool Accept(std::string_view token) {
    SkipSpace();
    // After an error nothing more is accepted, which ends the ||, && and in loops.
    if (!ok_ || !Peek(token)) return false;
    pos_ += token.size();
    return true;
  }
  void Expect(std::string_view token) {
    if (ok_ && !Accept(token)) Error("expected '" + std::string(token) + "'");
  }
  long Error(const std::string& message) {
    // Only the first error is kept, with a position counted from 1; returning 0 lets a parse step
    // return it as its value.
    if (ok_) error_ = message + " at character " + std::to_string(pos_ + 1);
    ok_ = false;
    return 0;
  }

  std::string_view text_;
  int mode_, depth_;
  size_t pos_ = 0;
  bool ok_ = true;
  std::string error_;
};

}  // namespace

bool EvaluateEnableRule(const std::string& rule, int mode, int depth, bool* result,
                        std::string* error) {
  // Each call uses a fresh evaluator; *result is set only on success.
  return RuleEvaluator(rule, mode, depth).Evaluate(result, error);
}

EnableDecision DecideEnabled(const PluginScan& scan, int mode, int depth) {
  // Built before the range check; for mode 3 and depth 16 it reads "RGB 16-bit".
  const std::string document =
      std::string(ImageModeName(mode)) + " " + std::to_string(depth) + "-bit";
  const std::string plugin = "\"" + scan.name + "\"";
  // Checks run in order (mode, depth, mode mask, enable rule), and the first that fails gives the
  // reason.
  if (mode < 0 || mode > 9) return {false, "unknown image mode " + std::to_string(mode)};
  if (depth != 8 && depth != 16 && depth != 32)
    return {false, "unsupported depth of " + std::to_string(depth) + " bits per channel"};
  // The mask names colour modes; deep documents are enabled through the rule, so only the
  // colour mode's bit is looked at here.
  if (scan.hasModes && !(scan.modes & (0x8000u >> mode)))
    return {false, plugin + " does not support " + document + " documents (mode mask " +
                       ModeMaskText(scan.modes) + ")"};
  // No rule, or no mode mask, leaves that check out, so a list with neither enables modes 0 to 9
  // at 8, 16 and 32 bits.
  if (!scan.enableRule.empty()) {
    bool on = false;
    std::string why;
    if (!EvaluateEnableRule(scan.enableRule, mode, depth, &on, &why))
      return {false, plugin + " has an enable rule the host cannot read: " + why};
    if (!on)
      return {false, plugin + " is not enabled for " + document + " documents (enable rule: " +
                         scan.enableRule + ")"};
  }
  return {true, ""};
}

}  // namespace kxhost
