// The resources of a library, built from its description and the pieces both libraries
// share: the property list's fixed properties, the About dialog, the parameter dialog and
// test menu (which differ only in caption and name), the alert strings and the version block.
#include <stdexcept>

#include "platform/hostapi/host_api.h"
#include "platform/win32/resource_formats.h"
#include "resources/resource_model.h"

namespace kx {
namespace {

// ---- Texts of our own wording ------------------------------------------------------------
const std::string kVendorDescription = "Kx image tools project";  // 22 characters
const std::string kAboutLine4 = "Part of the Kx image tools project.";
const std::string kAboutLine5 = "Works on 8-, 16- and 32-bit images.";
const std::string kCompanyName = "Kx Image Tools";
const std::string kLegalCopyright = "Copyright (C) the Kx Image Tools contributors";
const std::string kPublicSite = "www.example.com";
const std::string kPartnerSite = "partners.example.com";

// ---- Fixed texts -------------------------------------------------------------------------
const std::string kAboutVersionLine = "Version CC 2014 Release 1 (04/28/2014)";
const std::string kEnableRule =
    "in (PSHOP_ImageMode, RGBMode) ||PSHOP_ImageDepth == 16 ||PSHOP_ImageDepth == 32";
const std::string kEntryPoint = "PluginMain";
// The alert strings, the same in both libraries. The registered sign of 16992 is stored as
// the single Windows-1252 byte 0xAE, as the narrow string loader delivers it; 16994 keeps its
// two backslashes as characters.
const std::vector<std::pair<uint32_t, std::string>> kAlertStrings = {
    {16990, "An integer is required between ^1 and ^2."},
    {16991, "A decimal number is required between ^1 and ^2."},
    {16992, "This plug-in requires Adobe Photoshop\xAE ^1 or later functionality."},
    {16993, "This plug-in is incompatible with this version of the host program."},
    {16994, "the required suite \\'^0\\' is unavailable"},
};

constexpr uint32_t kResourceId = 16000;
constexpr uint32_t kScriptCode = HostFourCC("sdK1");
constexpr int32_t kMaximumSize = 20000000;

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

std::vector<uint8_t> Int32Data(uint32_t v) {
  ByteWriter w;
  w.U32(v);
  return w.Take();
}

// A length-prefixed string followed by zeros up to the next multiple of four.
std::vector<uint8_t> PascalData(const std::string& s) {
  ByteWriter w;
  WritePascal(w, s);
  w.PadTo(4);
  return w.Take();
}

// A C text followed by exactly `zeros` zero bytes, its terminator among them.
std::vector<uint8_t> CTextData(const std::string& s, size_t zeros) {
  ByteWriter w;
  w.Chars(s);
  w.Zeros(zeros);
  return w.Take();
}

std::vector<uint8_t> TerminologyRecord(const std::string& scope) {
  Require(scope.size() == 36, "scope string must be 36 characters: " + scope);
  ByteWriter w;
  w.U32(0);
  WriteCode(w, kScriptCode);  // class
  WriteCode(w, kScriptCode);  // event
  w.U16(kResourceId);
  w.Chars(scope);
  w.Zeros(6);
  return w.Take();
}

// Filter cases in the host's order; the four with a selection may write outside it (bit 3).
std::vector<uint8_t> FilterCaseTable() {
  const uint8_t flags[7] = {0x07, 0x0F, 0x0F, 0x07, 0x0F, 0x07, 0x0F};
  ByteWriter w;
  for (uint8_t f : flags) {
    w.U8(4);  // input: white matte
    w.U8(4);  // output: white matte
    w.U8(f);
    w.U8(0);
  }
  return w.Take();
}

Property MakeProperty(uint32_t key, const LibraryDescription& lib) {
  switch (key) {
    case HostFourCC("kind"): return {key, Int32Data(HostFourCC("8BFM"))};
    case HostFourCC("name"): return {key, PascalData(lib.menuName)};
    case HostFourCC("catg"): return {key, PascalData(lib.category)};
    case HostFourCC("vers"): return {key, Int32Data(0x00040000)};
    case HostFourCC("8664"): return {key, CTextData(kEntryPoint, 2)};
    case HostFourCC("hstm"): return {key, TerminologyRecord(lib.scope)};
    // Greyscale, RGB, CMYK, HSL, HSB, multichannel, duotone and Lab; bitmap, indexed colour
    // and every deep mode left to the enable rule.
    case HostFourCC("mode"): return {key, {0x5F, 0xC0, 0x00, 0x00}};
    case HostFourCC("enbl"):
      Require(kEnableRule.size() == 79, "enable rule must be 79 characters");
      return {key, CTextData(kEnableRule, 5)};
    case HostFourCC("ms32"): {
      ByteWriter w;
      w.U32(uint32_t(kMaximumSize));
      w.U32(uint32_t(kMaximumSize));
      return {key, w.Take()};
    }
    case HostFourCC("wnsc"): return {key, Int32Data(1)};
    case HostFourCC("fici"): return {key, FilterCaseTable()};
  }
  throw std::runtime_error("no data for a property key");
}

std::vector<uint8_t> Terminology(const LibraryDescription& lib) {
  Require(kVendorDescription.size() == 22, "vendor description must be 22 characters");
  ByteWriter w;
  w.U16(1);
  w.U8(1);  // major version
  w.U8(0);  // minor version
  w.U16(0);  // language
  w.U16(0);  // script
  w.U16(1);  // suites
  WritePascal(w, lib.category);
  WritePascal(w, kVendorDescription);
  WriteCode(w, kScriptCode);
  w.U16(1);  // level
  w.U16(1);  // version
  w.U16(1);  // events
  WritePascal(w, lib.menuName);
  WritePascal(w, "filter plug-in");
  WriteCode(w, kScriptCode);  // event class
  WriteCode(w, kScriptCode);  // event code
  WriteCode(w, HostFourCC("null"));  // reply
  WritePascal(w, "");
  w.U16(0);
  WriteCode(w, HostFourCC("#ImR"));  // direct parameter
  WritePascal(w, "");
  w.U16(0xB000);
  w.U16(uint16_t(lib.terminologyParameters.size()));
  for (const TerminologyParameter& p : lib.terminologyParameters) {
    WritePascal(w, p.name);
    WriteCode(w, p.key);
    WriteCode(w, p.type);
    WritePascal(w, p.description);
    w.U16(p.flags);
  }
  w.U16(0);  // classes
  w.U16(0);  // comparison operators
  w.U16(0);  // enumerations
  return w.Take();
}

// Both dialogs: popup, caption, modal frame, font given; no system menu.
DialogTemplate ClassicDialog(int16_t x, int16_t y, int16_t width, int16_t height,
                             const std::string& caption) {
  DialogTemplate d;
  d.style = 0x80C000C0;
  d.x = x;
  d.y = y;
  d.width = width;
  d.height = height;
  d.caption = caption;
  d.fontName = "MS Sans Serif";
  d.pointSize = 8;
  return d;
}

DialogTemplate AboutDialog() {
  DialogTemplate d = ClassicDialog(0, 0, 200, 120, "");
  d.items = {
      {1, "button", "OK", 0x48010001, 0, 171, 7, 11, 14},
      {2, "button", "Cancel", 0x48010000, 0, 172, 24, 10, 14},
      {3, "static", "Static", 0x50020000, 0, 10, 7, 200, 90},
      {4, "button", kPublicSite, 0x50010000, 0, 10, 80, 67, 20},
      {5, "button", kPartnerSite, 0x50010000, 0, 90, 80, 76, 20},
  };
  return d;
}

DialogTemplate ParameterDialog(const std::string& caption) {
  DialogTemplate d = ClassicDialog(34, 40, 305, 161, caption);
  d.items = {
      {1, "button", "&OK", 0x50014001, 0, 255, 3, 34, 14},
      {2, "button", "&Cancel", 0x50014000, 0, 255, 22, 34, 14},
      {3, "static", "&Vertical:", 0x50000000, 0, 209, 45, 38, 8},
      {4, "edit", "", 0x50810000, 0, 255, 45, 20, 12},
      {5, "static", "&Horizontal:", 0x50000000, 0, 209, 63, 38, 8},
      {6, "edit", "", 0x50810000, 0, 255, 63, 20, 12},
      {7, "static", "&Size: ", 0x50000000, 0, 209, 82, 16, 8},
      {8, "combobox", "", 0x50210103, 0, 255, 82, 35, 68},
      {9, "button", "&Gaussian Blur", 0x50014002, 0, 163, 103, 62, 8},
      {10, "button", "Show &All Layers", 0x50014002, 0, 238, 103, 66, 8},
      {11, "static", "", 0x40020001, 0, 3, 3, 148, 150},
      {12, "static", "Warning! Preview may be incorrect. You can only write to the targets.",
       0x50000000, 0, 163, 124, 135, 18},
      {13, "combobox", "", 0x50210003, 0, 163, 3, 74, 68},
      {14, "combobox", "", 0x50210003, 0, 163, 23, 74, 68},
  };
  return d;
}

std::vector<MenuItemTemplate> TestMenu() {
  MenuItemTemplate popup{"Test Menu", 0, {}};
  const char* texts[7] = {"    1", "    2", "    4", "    8", "   16", "   32", "   64"};
  for (uint16_t i = 0; i < 7; ++i) popup.children.push_back({texts[i], uint16_t(i + 1), {}});
  return {popup};
}

VersionBlock Version(const std::string& libraryName) {
  VersionBlock v;
  v.fileVersion[0] = v.productVersion[0] = 15;
  v.flagsMask = 0x3F;
  v.operatingSystem = 0x00040004;  // Windows NT, 32-bit Windows interface
  v.fileType = 2;                  // dynamic library
  v.translations = {{0x0409, 0x04B0}};
  v.stringTables = {{"040904B0",
                     {{"Comments", ""},
                      {"CompanyName", kCompanyName},
                      {"FileDescription", libraryName},
                      {"FileVersion", "15.0"},
                      {"InternalName", libraryName},
                      {"LegalCopyright", kLegalCopyright},
                      {"LegalTrademarks", ""},
                      {"OriginalFilename", libraryName},
                      {"PrivateBuild", ""},
                      {"ProductName", kCompanyName + " " + libraryName},
                      {"ProductVersion", "15.0"},
                      {"SpecialBuild", ""}}}};
  return v;
}

std::string AboutText(const LibraryDescription& lib) {
  return lib.menuName + "\n\n" + kAboutVersionLine + "\n" + kAboutLine4 + "\n" + kAboutLine5 +
         "\n\n" + lib.aboutLastLine;
}

std::string UpperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

void WritePascal(ByteWriter& w, const std::string& s) {
  if (s.size() > 255) throw std::runtime_error("length-prefixed string over 255: " + s);
  w.U8(uint8_t(s.size()));
  w.Chars(s);
}

std::vector<Resource> LibraryResources(const LibraryDescription& lib) {
  std::vector<Property> properties;
  for (uint32_t key : lib.propertyOrder) properties.push_back(MakeProperty(key, lib));

  std::vector<Resource> r;
  r.push_back({"PIPL", kResourceId, "", EncodePropertyList(properties)});
  r.push_back({"AETE", kResourceId, "", Terminology(lib)});
  r.push_back({"DIALOG", kResourceId, "", EncodeDialogTemplate(AboutDialog())});
  r.push_back({"DIALOG", 0, UpperCase(lib.libraryName) + "PARAM",
               EncodeDialogTemplate(ParameterDialog(lib.libraryName))});
  r.push_back({"MENU", 0, UpperCase(lib.libraryName) + "MENU", EncodeMenuTemplate(TestMenu())});
  r.push_back({"STRING", kResourceId, "", Bytes(AboutText(lib))});
  for (const auto& [id, text] : kAlertStrings) r.push_back({"STRING", id, "", Bytes(text)});
  r.push_back({"VERSION", 1, "", EncodeVersionBlock(Version(lib.libraryName))});
  return r;
}

}  // namespace kx
