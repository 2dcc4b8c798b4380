// Our compact formats for the resources that only our own stand-ins read: dialog templates,
// menus and version blocks. The build's resource generator encodes them; the dialog engine
// and the version queries decode them. Texts are narrow (Windows-1252, one byte per
// character), NUL-terminated and padded with zeros to a multiple of four bytes counted from
// the text's first byte; all numbers are little-endian. resources/README.md gives the byte
// layouts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

// Little-endian byte building for the resource encoders.
class ByteWriter {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
  }
  void Bytes(const std::vector<uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void Chars(std::string_view s) {
    for (char c : s) U8(uint8_t(c));
  }
  // The characters, a NUL, and zeros up to a multiple of four from the text's first byte.
  void PaddedText(std::string_view s) {
    Chars(s);
    Zeros(4 - s.size() % 4);
  }
  void Zeros(size_t n) { out_.resize(out_.size() + n, 0); }
  void PadTo(size_t multiple) { Zeros((multiple - out_.size() % multiple) % multiple); }
  size_t size() const { return out_.size(); }
  const std::vector<uint8_t>& bytes() const { return out_; }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

struct DialogItemTemplate {
  uint16_t id = 0;
  std::string className;  // "button", "static", "edit", "combobox"
  std::string caption;
  uint32_t style = 0;
  uint32_t extendedStyle = 0;
  int16_t x = 0, y = 0, width = 0, height = 0;  // dialog units

  bool operator==(const DialogItemTemplate&) const = default;
};

struct DialogTemplate {
  uint32_t style = 0;
  uint32_t extendedStyle = 0;
  int16_t x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string menu;       // empty: no menu
  std::string className;  // empty: the default dialog class
  std::string caption;
  std::string fontName;
  uint16_t pointSize = 0;
  std::vector<DialogItemTemplate> items;

  bool operator==(const DialogTemplate&) const = default;
};

// A popup when it has children; otherwise a command item with its id.
struct MenuItemTemplate {
  std::string text;
  uint16_t id = 0;
  std::vector<MenuItemTemplate> children;
};

struct VersionStringTable {
  std::string key;  // language and code page as eight hexadecimal digits, e.g. "040904B0"
  std::vector<std::pair<std::string, std::string>> values;  // (key, value), in order
};

struct VersionBlock {
  uint16_t fileVersion[4] = {};     // major, minor, build, revision
  uint16_t productVersion[4] = {};
  uint32_t flagsMask = 0;
  uint32_t flags = 0;
  uint32_t operatingSystem = 0;
  uint32_t fileType = 0;
  uint32_t fileSubtype = 0;
  uint64_t date = 0;
  std::vector<std::pair<uint16_t, uint16_t>> translations;  // (language, code page)
  std::vector<VersionStringTable> stringTables;
};

std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& dialog);
std::vector<uint8_t> EncodeMenuTemplate(const std::vector<MenuItemTemplate>& menu);
std::vector<uint8_t> EncodeVersionBlock(const VersionBlock& version);

// False, leaving *out unspecified, when the bytes are not a whole dialog template.
bool DecodeDialogTemplate(const uint8_t* bytes, uint32_t size, DialogTemplate* out);

// A decoded version block whose texts point into the bytes it was decoded from (each one is
// NUL-terminated there), so a query can hand out addresses inside the caller's buffer.
struct VersionBlockView {
  const uint8_t* fixedPart = nullptr;  // the fixed fields as stored
  uint32_t fixedPartSize = 0;
  VersionBlock fixed;                  // the same, decoded (texts and tables left empty)
  const uint8_t* translations = nullptr;  // (uint16 language, uint16 code page) pairs
  uint32_t translationCount = 0;
  struct Table {
    std::string_view key;
    std::vector<std::pair<std::string_view, std::string_view>> values;
  };
  std::vector<Table> stringTables;
};
// False when the bytes are not a whole version block in our format.
bool DecodeVersionBlock(const uint8_t* bytes, uint32_t size, VersionBlockView* out);

}  // namespace kx
