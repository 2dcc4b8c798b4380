// The host's scan of a plug-in file: what the editor learns from a plug-in before it runs any
// of its code. The scan reads the resources out of the file (a Linux library's resource
// section, or a Windows library's PE resources), finds the property list, and takes from it
// the kind, menu name, category, entry point, terminology, modes, enable rule, maximum size
// and filter cases; the enable decision then says whether a document of a given mode and
// depth may be handed to the plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxhost {

// One property as the file stores it; offset is that of its first byte in the property list.
struct PluginProperty {
  uint32_t vendor = 0;
  uint32_t key = 0;
  int32_t id = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> data;
};

struct FilterCaseEntry {
  uint8_t inputHandling = 0;
  uint8_t outputHandling = 0;
  uint8_t flags = 0;
};

struct PluginScan {
  std::string path;
  bool windowsLibrary = false;  // a PE file, as opposed to a Linux library (ELF)
  std::vector<uint8_t> resourceSection;  // the blob, as a Linux library holds it; empty for PE
  std::vector<uint8_t> propertyList;     // "PIPL" 16000
  std::vector<PluginProperty> properties;

  uint32_t kind = 0;
  std::string name;
  std::string category;
  uint32_t interfaceVersion = 0;  // major in the high 16 bits
  std::string entryPoint;         // '8664'
  // 'hstm': where the scripting terminology lies.
  bool hasTerminology = false;
  uint32_t terminologyClass = 0;
  uint32_t terminologyEvent = 0;
  int16_t terminologyId = 0;
  std::string terminologyScope;
  std::vector<uint8_t> terminology;  // "AETE" named by 'hstm'; empty when absent
  bool hasModes = false;
  uint16_t modes = 0;  // bit 15 - mode for the host's modes 0 to 15
  std::string enableRule;  // empty when the list has no 'enbl'
  bool hasMaximumSize = false;
  int32_t maximumSize[2] = {0, 0};
  std::vector<FilterCaseEntry> filterCases;
};

// Whether this host can open the library the scan read: a Linux host opens Linux libraries
// only, a Windows host Windows libraries only.
bool HostCanLoad(const PluginScan& scan);

// Fills *scan from the file at path. False with a message in *error when the file cannot be
// read, is neither a 64-bit PE file nor a 64-bit little-endian ELF file, has no valid
// resources, or holds no property list of a filter with an entry point.
bool ScanPlugin(const std::string& path, PluginScan* scan, std::string* error);

// The resource section's bytes out of an ELF file's image, checked for bounds.
bool ReadResourceSection(const std::vector<uint8_t>& file, std::vector<uint8_t>* section,
                         std::string* error);

// Parses a property list into *scan (everything but path, section and terminology).
bool ParsePropertyList(const std::vector<uint8_t>& bytes, PluginScan* scan, std::string* error);

// The host's image modes, as its documents and the 'mode' mask number them.
enum ImageMode : int {
  kModeBitmap = 0,
  kModeGreyscale = 1,
  kModeIndexed = 2,
  kModeRgb = 3,
  kModeCmyk = 4,
  kModeHsl = 5,
  kModeHsb = 6,
  kModeMultichannel = 7,
  kModeDuotone = 8,
  kModeLab = 9,
};
const char* ImageModeName(int mode);  // "greyscale", "RGB", ...; "unknown" outside 0..9
const char* FilterCaseName(int index);  // index 0 to 6: the situation of cases 1 to 7
// "greyscale, RGB, ... (mask 0x5FC0)": the colour modes a 'mode' mask names.
std::string ImageModesText(uint16_t modes);
// A four-character code as its characters, first character first.
std::string CodeText(uint32_t code);

struct EnableDecision {
  bool enabled = false;
  std::string message;  // why not, when not enabled
};

// Whether a document of colour mode `mode` (0 to 9) and `depth` bits per channel may be
// filtered: its mode must be among the plug-in's modes and, when the plug-in has an enable
// rule, the rule must hold for it.
EnableDecision DecideEnabled(const PluginScan& scan, int mode, int depth);

// Evaluates an enable rule of the host's expression language for a document. False with a
// message in *error when the rule does not parse or names something unknown.
bool EvaluateEnableRule(const std::string& rule, int mode, int depth, bool* result,
                        std::string* error);

}  // namespace kxhost
