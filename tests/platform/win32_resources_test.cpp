// The resource stand-in reading the blob linked into this program (Brelloc's), the module
// handles that key it, and our compact dialog and version formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/module_handle.h"
#include "platform/win32/resource_formats.h"
#include "platform/win32/resources.h"

namespace {

// The module this test is linked into, which carries the resources that every lookup here expects.
HMODULE Own() { return OwnModuleHandle(); }

// Libc's module: loaded in the process, but not the one that carries our resources.
HMODULE Foreign() { return ModuleHandleOfAddress(reinterpret_cast<const void*>(&std::printf)); }

// Finds, loads and locks a resource of Own() and copies its bytes; a resource that is not found
// gives an empty vector.
std::vector<uint8_t> Load(LPCSTR name, LPCSTR type) {
  HRSRC r = FindResourceA(Own(), name, type);
  if (!r) return {};
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(Own(), r)));
  return {p, p + SizeofResource(Own(), r)};
}

// With a max of 255, at most 254 characters plus a terminator go into the buffer, and the string
// is built from the returned count.
std::string String(UINT id) {
  char buffer[256];
  const int n = LoadStringA(Own(), id, buffer, 255);
  return std::string(buffer, size_t(n));
}

// The address of a function here maps to Own(), the C library's printf maps to a different module,
// and null maps to null.
TEST(ModuleHandle, IsTheLoadBaseOfTheModuleHoldingAnAddress) {
  ASSERT_NE(Own(), nullptr);
  EXPECT_EQ(ModuleHandleOfAddress(reinterpret_cast<const void*>(&Own)), Own());
  ASSERT_NE(Foreign(), nullptr);
  EXPECT_NE(Foreign(), Own());
  EXPECT_EQ(ModuleHandleOfAddress(nullptr), nullptr);
}

TEST(FindResource, FindsByIdInEveryFormAndByNameIgnoringCase) {
  // The id is given both as a '#' decimal string and as an integer resource, and the type matches
  // whatever its case.
  for (LPCSTR name : {static_cast<LPCSTR>("#16000"), MAKEINTRESOURCEA(16000)}) {
    for (LPCSTR type : {"PIPL", "pipl"}) {
      HRSRC r = FindResourceA(Own(), name, type);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(SizeofResource(Own(), r), 414u);
      void* bytes = LockResource(LoadResource(Own(), r));
      ASSERT_NE(bytes, nullptr);
      // The bytes are the module's own, not a copy.
      EXPECT_EQ(ModuleHandleOfAddress(bytes), Own());
      // Freeing a loaded resource returns 0.
      EXPECT_EQ(FreeResource(LoadResource(Own(), r)), 0);
    }
  }
  EXPECT_EQ(Load("#16000", "AETE").size(), 215u);
  // Dialog names also match whatever their case, and each spelling decodes to the same 14-item
  // dialog.
  for (LPCSTR name : {"BRELLOCPARAM", "BrellocParam"}) {
    const std::vector<uint8_t> d = Load(name, RT_DIALOG);
    kx::DialogTemplate dialog;
    ASSERT_TRUE(kx::DecodeDialogTemplate(d.data(), uint32_t(d.size()), &dialog)) << name;
    EXPECT_EQ(dialog.caption, "Brelloc");
    EXPECT_EQ(dialog.items.size(), 14u);
  }
  EXPECT_FALSE(Load("BRELLOCMENU", RT_MENU).empty());
  EXPECT_FALSE(Load(MAKEINTRESOURCEA(1), RT_VERSION).empty());
}

TEST(FindResource, FindsNothingElsewhereOrForWhatIsNotThere) {
  struct Case {
    const char* what;
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
  };
  // Each case must fail: a null or foreign module, a missing id or type, the integer type 5, a
  // null name or type, '#' with no digits, an id that would wrap to 16000 if cut to 16 bits,
  // digits without '#' (which makes them a name), and names that exist but not under the given
  // type.
  const Case cases[] = {
      {"NULL module", nullptr, "#16000", "PIPL"},
      {"foreign module", Foreign(), "#16000", "PIPL"},
      {"missing id", Own(), "#16001", "PIPL"},
      {"missing type", Own(), "#16000", "PIPX"},
      {"integer type", Own(), "#16000", MAKEINTRESOURCEA(5)},
      {"NULL name", Own(), nullptr, "PIPL"},
      {"NULL type", Own(), "#16000", nullptr},
      {"bare #", Own(), "#", "PIPL"},
      {"id above 16 bits", Own(), "#81536", "PIPL"},  // 16000 + 65536
      {"id given as name", Own(), "16000", "PIPL"},
      {"other library's name", Own(), "OMBRIVANEPARAM", RT_DIALOG},
      {"name of another type", Own(), "BRELLOCMENU", RT_DIALOG},
  };
  for (const Case& c : cases) EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr) << c.what;

  // A found handle is honoured only together with the module it came from; a null handle, or an
  // address inside an entry, is refused.
  HRSRC r = FindResourceA(Own(), "#16000", "PIPL");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(LoadResource(Foreign(), r), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, r), 0u);
  EXPECT_EQ(LoadResource(Own(), nullptr), nullptr);
  EXPECT_EQ(SizeofResource(Own(), nullptr), 0u);
  // An address inside the directory that is not an entry's start.
  HRSRC inside = reinterpret_cast<HRSRC>(reinterpret_cast<uint8_t*>(r) + 4);
  EXPECT_EQ(LoadResource(Own(), inside), nullptr);
  EXPECT_EQ(SizeofResource(Own(), inside), 0u);
}

// Copies at most max-1 characters plus a terminator and returns the number copied. The
// 41-character string comes back whole for a max of 42 or more, and a max of 1 yields only the
// terminator.
TEST(LoadString, CopiesAtMostMaxMinusOneCharactersAndTerminates) {
  const std::string full = "An integer is required between ^1 and ^2.";
  struct Case {
    int max;
    int expected;
  };
  for (const Case c : {Case{255, 41}, Case{42, 41}, Case{41, 40}, Case{10, 9}, Case{2, 1},
                       Case{1, 0}}) {
    char buffer[64];
    // The buffer is pre-filled with 'x', so a byte written past the terminator would show.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LoadStringA(Own(), 16990, buffer, c.max), c.expected) << c.max;
    EXPECT_EQ(std::string(buffer), full.substr(0, size_t(c.expected))) << c.max;
    EXPECT_EQ(buffer[c.expected + 1], 'x') << "wrote past the terminator, max " << c.max;
  }
  char untouched[4] = {'x', 'x', 'x', 'x'};
  // A max of 0 returns 0 and writes nothing, not even a terminator; a null buffer also returns 0.
  EXPECT_EQ(LoadStringA(Own(), 16990, untouched, 0), 0);
  EXPECT_EQ(untouched[0], 'x');
  EXPECT_EQ(LoadStringA(Own(), 16990, nullptr, 255), 0);

  // Id 16995 in Own() and the present id 16990 in a foreign or null module all return 0, and each
  // call still writes an empty string.
  for (HMODULE module : {Own(), Foreign(), static_cast<HMODULE>(nullptr)}) {
    char buffer[8] = "garbage";
    const UINT id = module == Own() ? 16995 : 16990;
    EXPECT_EQ(LoadStringA(module, id, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0);
  }
}

// The texts are compared byte for byte, including a byte outside ASCII, backslashes and newlines,
// so the strings must come back unaltered.
TEST(LoadString, AlertTextsKeepTheirBytes) {
  EXPECT_EQ(String(16992),
            "This plug-in requires Adobe Photoshop\xAE ^1 or later functionality.");
  EXPECT_EQ(String(16994), "the required suite \\'^0\\' is unavailable");
  EXPECT_EQ(String(16000),
            "Brel 2.0\n\nVersion CC 2014 Release 1 (04/28/2014)\n"
            "Part of the Kx image tools project.\nWorks on 8-, 16- and 32-bit images.\n\nBrel");
}

// The about dialog decodes with an empty caption, the given font and five items; items 0 and 2 are
// compared whole, and items 3 and 4 by style only.
TEST(DialogTemplate, AboutBoxHasItsFiveItemsAndNoSystemMenu) {
  const std::vector<uint8_t> d = Load(MAKEINTRESOURCEA(16000), RT_DIALOG);
  kx::DialogTemplate about;
  ASSERT_TRUE(kx::DecodeDialogTemplate(d.data(), uint32_t(d.size()), &about));
  EXPECT_EQ(about.style, 0x80C000C0u);
  EXPECT_EQ(about.style & 0x00080000u, 0u);  // system menu
  EXPECT_EQ(about.width, 200);
  EXPECT_EQ(about.height, 120);
  EXPECT_EQ(about.caption, "");
  EXPECT_EQ(about.fontName, "MS Sans Serif");
  EXPECT_EQ(about.pointSize, 8);
  ASSERT_EQ(about.items.size(), 5u);
  const kx::DialogItemTemplate ok{1, "button", "OK", 0x48010001, 0, 171, 7, 11, 14};
  const kx::DialogItemTemplate text{3, "static", "Static", 0x50020000, 0, 10, 7, 200, 90};
  EXPECT_EQ(about.items[0], ok);
  EXPECT_EQ(about.items[2], text);
  for (int i : {3, 4}) EXPECT_EQ(about.items[size_t(i)].style, 0x50010000u);
}

// Encodes a template, checks that the byte count is a multiple of four, and decodes it back to an
// equal value; then every shorter prefix must be refused.
TEST(DialogTemplate, RoundTripsAndRefusesEveryTruncation) {
  kx::DialogTemplate d;
  d.style = 0x80C000C0;
  d.x = -3;
  d.y = 7;
  d.width = 305;
  d.height = 161;
  d.menu = "M";
  d.caption = "abc";  // texts of every length modulo four
  d.fontName = "MS Sans Serif";
  d.pointSize = 8;
  // The items cover an empty text, the id 65535, negative coordinates and an extended style.
  d.items = {{7, "edit", "", 0x50810000, 0x200, 1, 2, 3, 4},
             {65535, "combobox", "12345678", 0x50210103, 0, -1, -2, 35, 68}};
  const std::vector<uint8_t> bytes = kx::EncodeDialogTemplate(d);
  EXPECT_EQ(bytes.size() % 4, 0u);
  kx::DialogTemplate back;
  ASSERT_TRUE(kx::DecodeDialogTemplate(bytes.data(), uint32_t(bytes.size()), &back));
  EXPECT_EQ(back, d);
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(kx::DecodeDialogTemplate(bytes.data(), uint32_t(n), &back)) << n;
}

// Decodes version resource 1 of Own() and checks its fixed part, its one translation, and a single
// string table whose twelve values come in the listed key order.
TEST(VersionBlock, CarriesTheFixedPartTranslationAndTwelveValues) {
  const std::vector<uint8_t> v = Load(MAKEINTRESOURCEA(1), RT_VERSION);
  kx::VersionBlockView view;
  ASSERT_TRUE(kx::DecodeVersionBlock(v.data(), uint32_t(v.size()), &view));
  const uint16_t version[4] = {15, 0, 0, 0};
  EXPECT_EQ(std::memcmp(view.fixed.fileVersion, version, sizeof version), 0);
  EXPECT_EQ(std::memcmp(view.fixed.productVersion, version, sizeof version), 0);
  EXPECT_EQ(view.fixed.flagsMask, 0x3Fu);
  EXPECT_EQ(view.fixed.flags, 0u);
  EXPECT_EQ(view.fixed.operatingSystem, 0x00040004u);
  EXPECT_EQ(view.fixed.fileType, 2u);
  ASSERT_EQ(view.translationCount, 1u);
  EXPECT_EQ(std::memcmp(view.translations, "\x09\x04\xB0\x04", 4), 0);
  ASSERT_EQ(view.stringTables.size(), 1u);
  const auto& table = view.stringTables[0];
  EXPECT_EQ(table.key, "040904B0");
  const char* keys[12] = {"Comments",        "CompanyName",      "FileDescription",
                          "FileVersion",     "InternalName",     "LegalCopyright",
                          "LegalTrademarks", "OriginalFilename", "PrivateBuild",
                          "ProductName",     "ProductVersion",   "SpecialBuild"};
  ASSERT_EQ(table.values.size(), 12u);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(table.values[i].first, keys[i]);
  EXPECT_EQ(table.values[3].second, "15.0");
  EXPECT_EQ(table.values[4].second, "Brelloc");
  // The product name equals the company name, a space, and then the same text as the internal
  // name.
  EXPECT_EQ(table.values[9].second, std::string(table.values[1].second) + " Brelloc");
  // Values are NUL-terminated inside the block, so a query can hand out their addresses.
  const auto* end = v.data() + v.size();
  for (const auto& [key, value] : table.values) {
    // Ending strictly before the block's end leaves room for the terminator that the next line
    // reads.
    ASSERT_LT(reinterpret_cast<const uint8_t*>(value.data() + value.size()), end);
    EXPECT_EQ(value.data()[value.size()], 0);
  }
}

// A reader that finds a key's text in the raw bytes looks for the value 14 or 16 bytes after
// "InternalName" and 12 or 14 after "FileVersion", taking the later place when the byte
// before it is zero; the block's padding puts the values there.
TEST(VersionBlock, ValuesSitWhereARawSearchLooksForThem) {
  const std::vector<uint8_t> v = Load(MAKEINTRESOURCEA(1), RT_VERSION);
  const std::string raw(v.begin(), v.end());
  const size_t d = raw.find("InternalName");
  ASSERT_NE(d, std::string::npos);
  // InternalName is 12 characters long; the byte at d+15 is zero, so the value starts at the later
  // place, 16 bytes on.
  EXPECT_EQ(raw[d + 15], 0);
  EXPECT_STREQ(raw.c_str() + d + 16, "Brelloc");
  const size_t e = raw.find("FileVersion");
  ASSERT_NE(e, std::string::npos);
  // FileVersion is 11 characters long; the byte at e+13 is not zero, so the value starts at the
  // earlier place, 12 bytes on.
  EXPECT_NE(raw[e + 13], 0);
  EXPECT_STREQ(raw.c_str() + e + 12, "15.0");
}

TEST(VersionBlock, RefusesOtherBytesAndEveryTruncation) {
  const std::vector<uint8_t> v = Load(MAKEINTRESOURCEA(1), RT_VERSION);
  kx::VersionBlockView view;
  // Every proper prefix of the block is refused, and so are a dialog template's bytes.
  for (size_t n = 0; n < v.size(); ++n)
    EXPECT_FALSE(kx::DecodeVersionBlock(v.data(), uint32_t(n), &view)) << n;
  const std::vector<uint8_t> d = Load(MAKEINTRESOURCEA(16000), RT_DIALOG);
  EXPECT_FALSE(kx::DecodeVersionBlock(d.data(), uint32_t(d.size()), &view));
}

}  // namespace
