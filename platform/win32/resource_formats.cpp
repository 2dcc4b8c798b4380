/*
 * Encodes dialog templates, menus and version blocks into tagged little-endian byte strings
 * through ByteWriter, and decodes dialogs and version blocks with Reader, a bounds-checked cursor.
 * Reader latches a failure flag: once a read overruns, a tag mismatches or a text lacks its NUL,
 * every later read returns zero or an empty text. That lets the decoders read every field
 * unconditionally and check only once, at the end, that nothing failed and every byte was used.
 * Version blocks decode into views whose texts and raw parts point into the caller's bytes.
 */
#include "platform/win32/resource_formats.h"

#include <cstring>

namespace kx {
namespace {

constexpr char kDialogTag[4] = {'K', 'X', 'D', 'L'};
constexpr char kMenuTag[4] = {'K', 'X', 'M', 'N'};
constexpr char kVersionTag[4] = {'K', 'X', 'V', 'B'};
constexpr uint16_t kMenuPopup = 1;

class Reader {
 public:
  Reader(const uint8_t* p, uint32_t size) : p_(p), size_(size) {}
  bool ok() const { return ok_; }
  // A decode succeeds only when no read failed and the cursor stopped exactly on the last byte, so
  // trailing bytes reject the input too.
  bool atEnd() const { return ok_ && pos_ == size_; }
  const uint8_t* here() const { return p_ + pos_; }
  bool Tag(const char (&tag)[4]) {
    // A mismatch fails the reader as well, so every later read yields nothing.
    if (!Need(4) || std::memcmp(p_ + pos_, tag, 4) != 0) return ok_ = false;
    pos_ += 4;
    return true;
  }
  uint16_t U16() {
    if (!Need(2)) return 0;
    const uint16_t v = uint16_t(p_[pos_] | p_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    // The low half is read first, matching the writer's order; after a failure each U16 gives 0,
    // so the result is 0 too.
    return lo | uint32_t(U16()) << 16;
  }
  uint64_t U64() {
    const uint64_t lo = U32();
    return lo | uint64_t(U32()) << 32;
  }
  std::string_view Text() {
    if (!ok_) return {};
    const void* nul = pos_ < size_ ? std::memchr(p_ + pos_, 0, size_ - pos_) : nullptr;
    if (!nul) {
      ok_ = false;
      return {};
    }
    const size_t n = static_cast<const uint8_t*>(nul) - (p_ + pos_);
    const std::string_view s(reinterpret_cast<const char*>(p_ + pos_), n);
    // The text's length plus its NUL, rounded up to four, as PaddedText writes it: 5 characters
    // take 8 bytes, 4 characters also 8, an empty text 4. The padding bytes are skipped, not
    // checked.
    const size_t padded = (n + 1 + 3) & ~size_t(3);
    if (!Need(padded)) return {};
    pos_ += uint32_t(padded);
    return s;
  }

 private:
  bool Need(size_t n) {
    // Compared against the remaining bytes so that pos_ + n cannot overflow; pos_ only advances
    // after this check, so it never passes size_.
    if (ok_ && n > size_ - pos_) ok_ = false;
    return ok_;
  }
  const uint8_t* p_;
  uint32_t size_;
  uint32_t pos_ = 0;
  bool ok_ = true;
};

void WriteMenuItems(ByteWriter& w, const std::vector<MenuItemTemplate>& items) {
  for (const MenuItemTemplate& item : items) {
    // Children decide the kind. A popup stores flag 1 and its child count, a command item stores 0
    // and its id, and a popup's children follow it directly, depth first.
    const bool popup = !item.children.empty();
    w.U16(popup ? kMenuPopup : 0);
    w.U16(popup ? uint16_t(item.children.size()) : item.id);
    w.PaddedText(item.text);
    if (popup) WriteMenuItems(w, item.children);
  }
}

void WriteFixedPart(ByteWriter& w, const VersionBlock& v) {
  for (uint16_t part : v.fileVersion) w.U16(part);
  for (uint16_t part : v.productVersion) w.U16(part);
  w.U32(v.flagsMask);
  w.U32(v.flags);
  w.U32(v.operatingSystem);
  w.U32(v.fileType);
  w.U32(v.fileSubtype);
  w.U64(v.date);
}

}  // namespace

std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& d) {
  ByteWriter w;
  w.Chars({kDialogTag, 4});
  w.U32(d.style);
  w.U32(d.extendedStyle);
  // Signed dialog units are stored as their 16-bit two's-complement bits and cast back on decode.
  for (int16_t v : {d.x, d.y, d.width, d.height}) w.U16(uint16_t(v));
  w.U16(d.pointSize);
  w.U16(uint16_t(d.items.size()));
  w.PaddedText(d.menu);
  w.PaddedText(d.className);
  w.PaddedText(d.caption);
  w.PaddedText(d.fontName);
  for (const DialogItemTemplate& item : d.items) {
    w.U32(item.style);
    w.U32(item.extendedStyle);
    for (int16_t v : {item.x, item.y, item.width, item.height}) w.U16(uint16_t(v));
    w.U16(item.id);
    // A reserved zero word, skipped by the decoder; it makes each item's numeric part 20 bytes, a
    // multiple of four, like the 24-byte header.
    w.U16(0);
    w.PaddedText(item.className);
    w.PaddedText(item.caption);
  }
  return w.Take();
}

std::vector<uint8_t> EncodeMenuTemplate(const std::vector<MenuItemTemplate>& menu) {
  ByteWriter w;
  w.Chars({kMenuTag, 4});
  w.U16(uint16_t(menu.size()));
  w.U16(0);
  WriteMenuItems(w, menu);
  return w.Take();
}

std::vector<uint8_t> EncodeVersionBlock(const VersionBlock& v) {
  ByteWriter w;
  w.Chars({kVersionTag, 4});
  WriteFixedPart(w, v);
  // Both counts come before the pairs and tables so a decoder knows how many of each follow.
  w.U16(uint16_t(v.translations.size()));
  w.U16(uint16_t(v.stringTables.size()));
  for (const auto& [language, codePage] : v.translations) {
    w.U16(language);
    w.U16(codePage);
  }
  for (const VersionStringTable& table : v.stringTables) {
    w.U16(uint16_t(table.values.size()));
    w.U16(0);
    w.PaddedText(table.key);
    for (const auto& [key, value] : table.values) {
      w.PaddedText(key);
      w.PaddedText(value);
    }
  }
  return w.Take();
}

bool DecodeDialogTemplate(const uint8_t* bytes, uint32_t size, DialogTemplate* out) {
  if (!bytes || !out) return false;
  Reader r(bytes, size);
  DialogTemplate d;
  r.Tag(kDialogTag);
  d.style = r.U32();
  d.extendedStyle = r.U32();
  d.x = int16_t(r.U16());
  d.y = int16_t(r.U16());
  d.width = int16_t(r.U16());
  d.height = int16_t(r.U16());
  d.pointSize = r.U16();
  const uint16_t count = r.U16();
  d.menu = r.Text();
  d.className = r.Text();
  d.caption = r.Text();
  d.fontName = r.Text();
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    DialogItemTemplate item;
    item.style = r.U32();
    item.extendedStyle = r.U32();
    item.x = int16_t(r.U16());
    item.y = int16_t(r.U16());
    item.width = int16_t(r.U16());
    item.height = int16_t(r.U16());
    item.id = r.U16();
    r.U16();
    item.className = r.Text();
    item.caption = r.Text();
    d.items.push_back(std::move(item));
  }
  // This also rejects a missing tag, a short field, an unterminated text or leftover bytes; on
  // failure *out is left as it was.
  if (!r.atEnd()) return false;
  *out = std::move(d);
  return true;
}

bool DecodeVersionBlock(const uint8_t* bytes, uint32_t size, VersionBlockView* out) {
  if (!bytes || !out) return false;
  Reader r(bytes, size);
  VersionBlockView v;
  if (!r.Tag(kVersionTag)) return false;
  // fixedPart and fixedPartSize record the fixed fields in place, so a query can return them
  // without re-encoding: 8 + 8 + 20 + 8 = 44 bytes when every read succeeds.
  v.fixedPart = r.here();
  for (uint16_t& part : v.fixed.fileVersion) part = r.U16();
  for (uint16_t& part : v.fixed.productVersion) part = r.U16();
  v.fixed.flagsMask = r.U32();
  v.fixed.flags = r.U32();
  v.fixed.operatingSystem = r.U32();
  v.fixed.fileType = r.U32();
  v.fixed.fileSubtype = r.U32();
  v.fixed.date = r.U64();
  v.fixedPartSize = uint32_t(r.here() - v.fixedPart);
  v.translationCount = r.U16();
  const uint16_t tables = r.U16();
  v.translations = r.here();
  // The pairs are only stepped over, four bytes each, because callers read them through the
  // translations pointer; the bounds check still rejects a count that overruns the data.
  for (uint32_t i = 0; i < v.translationCount && r.ok(); ++i) r.U32();
  for (uint16_t t = 0; t < tables && r.ok(); ++t) {
    VersionBlockView::Table table;
    const uint16_t count = r.U16();
    r.U16();
    table.key = r.Text();
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
      const std::string_view key = r.Text();
      // key is read into a local first because function arguments have no fixed evaluation order,
      // and the key must come before the value.
      table.values.emplace_back(key, r.Text());
    }
    v.stringTables.push_back(std::move(table));
  }
  if (!r.atEnd()) return false;
  *out = std::move(v);
  return true;
}

}  // namespace kx
