// The Windows build's form of a library's resources: a compiled resource file (.res) that the
// resource compiler turns into the PE resource section. The property list and terminology
// keep their bytes; dialogs, the menu, the strings and the version block are rewritten from
// our compact formats into the system's own templates, with texts in UTF-16 as the system
// stores them (our texts are Windows-1252).
#include <map>
#include <stdexcept>

#include "platform/hostapi/resource_blob.h"
#include "resources/resource_model.h"

namespace kx {
namespace {

constexpr uint16_t kTypeMenu = 4;
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeString = 6;
constexpr uint16_t kTypeVersion = 16;
constexpr uint16_t kLanguageUsEnglish = 0x0409;
constexpr uint16_t kMoveablePureDiscardable = 0x1030;
constexpr uint32_t kDialogSetFont = 0x40;
constexpr uint16_t kMenuPopup = 0x10;
constexpr uint16_t kMenuEnd = 0x80;

// Windows-1252's characters 0x80 to 0x9F; the rest of the code page is Latin-1. Unassigned
// positions map to themselves, as the system's conversion does.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint16_t Utf16Of(char c) {
  const uint8_t b = uint8_t(c);
  return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
}

void Wide(ByteWriter& w, std::string_view s) {
  for (char c : s) w.U16(Utf16Of(c));
}
void WideZ(ByteWriter& w, std::string_view s) {
  Wide(w, s);
  w.U16(0);
}

// A type or name field: an ordinal, or an upper-case UTF-16 text as the compiler stores names.
struct NameOrId {
  bool isId = true;
  uint16_t id = 0;
  std::string text;
};
void WriteNameOrId(ByteWriter& w, const NameOrId& n) {
  if (n.isId) {
    w.U16(0xFFFF);
    w.U16(n.id);
    return;
  }
  std::string upper = n.text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  WideZ(w, upper);
}

void WriteEntry(ByteWriter& w, const NameOrId& type, const NameOrId& name,
                const std::vector<uint8_t>& data) {
  ByteWriter header;
  WriteNameOrId(header, type);
  WriteNameOrId(header, name);
  header.PadTo(4);
  header.U32(0);  // data version
  header.U16(kMoveablePureDiscardable);
  header.U16(kLanguageUsEnglish);
  header.U32(0);  // version
  header.U32(0);  // characteristics
  w.U32(uint32_t(data.size()));
  w.U32(uint32_t(header.size() + 8));
  w.Bytes(header.bytes());
  w.Bytes(data);
  w.PadTo(4);
}

// The system's predefined control classes are stored as atoms.
void WriteControlClass(ByteWriter& w, const std::string& name) {
  static const std::map<std::string, uint16_t> atoms = {
      {"button", 0x80}, {"edit", 0x81}, {"static", 0x82},
      {"listbox", 0x83}, {"scrollbar", 0x84}, {"combobox", 0x85}};
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const auto it = atoms.find(lower);
  if (it != atoms.end()) {
    w.U16(0xFFFF);
    w.U16(it->second);
  } else {
    WideZ(w, name);
  }
}

std::vector<uint8_t> DialogResource(const Resource& r) {
  DialogTemplate d;
  if (!DecodeDialogTemplate(r.data.data(), uint32_t(r.data.size()), &d))
    throw std::runtime_error("a dialog resource is not a dialog template");
  ByteWriter w;
  w.U32(d.style);
  w.U32(d.extendedStyle);
  w.U16(uint16_t(d.items.size()));
  for (int16_t v : {d.x, d.y, d.width, d.height}) w.U16(uint16_t(v));
  if (d.menu.empty()) {
    w.U16(0);
  } else {
    WideZ(w, d.menu);
  }
  if (d.className.empty()) {
    w.U16(0);
  } else {
    WideZ(w, d.className);
  }
  WideZ(w, d.caption);
  if (d.style & kDialogSetFont) {
    w.U16(d.pointSize);
    WideZ(w, d.fontName);
  }
  for (const DialogItemTemplate& item : d.items) {
    w.PadTo(4);
    w.U32(item.style);
    w.U32(item.extendedStyle);
    for (int16_t v : {item.x, item.y, item.width, item.height}) w.U16(uint16_t(v));
    w.U16(item.id);
    WriteControlClass(w, item.className);
    WideZ(w, item.caption);
    w.U16(0);  // no creation data
  }
  return w.Take();
}

// Our compact menu: tag, uint16 count, uint16 0, then items {uint16 flags (1 popup),
// uint16 child count or id, padded text}, a popup's children following it.
class MenuReader {
 public:
  MenuReader(const std::vector<uint8_t>& b) : b_(b) {}
  uint16_t U16() {
    Need(2);
    const uint16_t v = uint16_t(b_[pos_] | b_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  std::string Text() {
    std::string s;
    for (;;) {
      Need(1);
      const char c = char(b_[pos_]);
      if (c == 0) break;
      s.push_back(c);
      ++pos_;
    }
    pos_ += 4 - s.size() % 4;
    return s;
  }
  void Skip(size_t n) {
    Need(n);
    pos_ += n;
  }
  bool atEnd() const { return pos_ == b_.size(); }

 private:
  void Need(size_t n) {
    if (n > b_.size() - pos_) throw std::runtime_error("a menu resource is cut short");
  }
  const std::vector<uint8_t>& b_;
  size_t pos_ = 0;
};

void CopyMenuItems(MenuReader& r, ByteWriter& w, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    const bool popup = r.U16() == 1;
    const uint16_t value = r.U16();
    const std::string text = r.Text();
    const uint16_t end = i + 1 == count ? kMenuEnd : 0;
    if (popup) {
      w.U16(kMenuPopup | end);
      WideZ(w, text);
      CopyMenuItems(r, w, value);
    } else {
      w.U16(end);
      w.U16(value);
      WideZ(w, text);
    }
  }
}

std::vector<uint8_t> MenuResource(const Resource& r) {
  MenuReader reader(r.data);
  reader.Skip(4);  // tag
  const uint16_t count = reader.U16();
  reader.U16();
  ByteWriter w;
  w.U16(0);  // menu template version
  w.U16(0);  // header size
  CopyMenuItems(reader, w, count);
  if (!reader.atEnd()) throw std::runtime_error("a menu resource has bytes left over");
  return w.Take();
}

// One node of a version block: its length covers its own header, value and children.
class VersionNode {
 public:
  VersionNode(std::string_view key, uint16_t type) : key_(key), type_(type) {}
  void SetValue(std::vector<uint8_t> bytes, uint16_t valueLength) {
    value_ = std::move(bytes);
    valueLength_ = valueLength;
  }
  void Add(VersionNode child) { children_.push_back(std::move(child)); }

  std::vector<uint8_t> Encode() const {
    ByteWriter w;
    w.U16(0);  // length, filled in below
    w.U16(valueLength_);
    w.U16(type_);
    WideZ(w, key_);
    w.PadTo(4);
    w.Bytes(value_);
    for (const VersionNode& child : children_) {
      w.PadTo(4);
      w.Bytes(child.Encode());
    }
    std::vector<uint8_t> bytes = w.Take();
    bytes[0] = uint8_t(bytes.size());
    bytes[1] = uint8_t(bytes.size() >> 8);
    return bytes;
  }

 private:
  std::string key_;
  uint16_t type_;
  std::vector<uint8_t> value_;
  uint16_t valueLength_ = 0;
  std::vector<VersionNode> children_;
};

std::vector<uint8_t> VersionResource(const Resource& r) {
  VersionBlockView v;
  if (!DecodeVersionBlock(r.data.data(), uint32_t(r.data.size()), &v))
    throw std::runtime_error("a version resource is not a version block");
  const VersionBlock& f = v.fixed;
  ByteWriter fixed;
  fixed.U32(0xFEEF04BD);  // signature
  fixed.U32(0x00010000);  // structure version
  fixed.U32(uint32_t(f.fileVersion[0]) << 16 | f.fileVersion[1]);
  fixed.U32(uint32_t(f.fileVersion[2]) << 16 | f.fileVersion[3]);
  fixed.U32(uint32_t(f.productVersion[0]) << 16 | f.productVersion[1]);
  fixed.U32(uint32_t(f.productVersion[2]) << 16 | f.productVersion[3]);
  fixed.U32(f.flagsMask);
  fixed.U32(f.flags);
  fixed.U32(f.operatingSystem);
  fixed.U32(f.fileType);
  fixed.U32(f.fileSubtype);
  fixed.U32(uint32_t(f.date >> 32));
  fixed.U32(uint32_t(f.date));
  VersionNode root("VS_VERSION_INFO", 0);
  root.SetValue(fixed.Take(), 52);

  VersionNode strings("StringFileInfo", 1);
  for (const VersionBlockView::Table& t : v.stringTables) {
    VersionNode table(t.key, 1);
    for (const auto& [key, value] : t.values) {
      VersionNode entry(key, 1);
      ByteWriter text;
      WideZ(text, value);
      entry.SetValue(text.Take(), uint16_t(value.size() + 1));
      table.Add(std::move(entry));
    }
    strings.Add(std::move(table));
  }
  root.Add(std::move(strings));

  VersionNode variables("VarFileInfo", 1);
  VersionNode translation("Translation", 0);
  ByteWriter pairs;
  for (uint32_t i = 0; i < v.translationCount * 4; ++i) pairs.U8(v.translations[i]);
  translation.SetValue(pairs.Take(), uint16_t(v.translationCount * 4));
  variables.Add(std::move(translation));
  root.Add(std::move(variables));
  return root.Encode();
}

}  // namespace

std::vector<uint8_t> EncodeResFile(const std::vector<Resource>& resources) {
  ByteWriter w;
  // Every compiled resource file starts with an empty entry that marks its format.
  w.U32(0);
  w.U32(32);
  w.U16(0xFFFF);
  w.U16(0);
  w.U16(0xFFFF);
  w.U16(0);
  w.Zeros(16);

  // The system keeps strings in blocks of sixteen consecutive ids, block n holding ids
  // 16 (n - 1) to 16 n - 1, each a UTF-16 count and characters without a terminator.
  std::map<uint32_t, std::map<uint32_t, std::string>> stringBlocks;
  for (const Resource& r : resources) {
    const NameOrId name = r.name.empty() ? NameOrId{true, uint16_t(r.id), ""}
                                         : NameOrId{false, 0, r.name};
    if (r.type == "DIALOG") {
      WriteEntry(w, {true, kTypeDialog, ""}, name, DialogResource(r));
    } else if (r.type == "MENU") {
      WriteEntry(w, {true, kTypeMenu, ""}, name, MenuResource(r));
    } else if (r.type == "VERSION") {
      WriteEntry(w, {true, kTypeVersion, ""}, name, VersionResource(r));
    } else if (r.type == "STRING") {
      if (!r.name.empty() || r.id > 0xFFFF) throw std::runtime_error("a string needs an id");
      stringBlocks[r.id / 16 + 1][r.id % 16] = std::string(r.data.begin(), r.data.end());
    } else {
      // The host's own formats keep their bytes under their type's name.
      WriteEntry(w, {false, 0, r.type}, name, r.data);
    }
  }
  for (const auto& [block, strings] : stringBlocks) {
    ByteWriter data;
    for (uint32_t i = 0; i < 16; ++i) {
      const auto it = strings.find(i);
      const std::string text = it == strings.end() ? std::string() : it->second;
      data.U16(uint16_t(text.size()));
      Wide(data, text);
    }
    WriteEntry(w, {true, kTypeString, ""}, {true, uint16_t(block), ""}, data.Take());
  }
  return w.Take();
}

}  // namespace kx
