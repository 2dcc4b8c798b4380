// What the build's resource generator knows: one description per library, the pieces both
// libraries share, and the encoders of the host's two formats (property list, terminology)
// and of the blob that carries every resource of a library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/resource_formats.h"

namespace kx {

// One resource of a library: type text, integer id or name, language 1033, bytes.
struct Resource {
  std::string type;
  uint32_t id = 0;    // used when name is empty
  std::string name;
  std::vector<uint8_t> data;
};

// One property of the property list; the vendor is '8BIM' and the id 0 for all of them.
struct Property {
  uint32_t key;
  std::vector<uint8_t> data;  // already zero-filled as stored; its size is the length field
};

struct TerminologyParameter {
  std::string name;
  uint32_t key;
  uint32_t type;
  std::string description;
  uint16_t flags;
};

// What differs between the two libraries; everything else is shared.
struct LibraryDescription {
  std::string libraryName;  // file name without extension; dialog caption; version texts
  std::string menuName;     // 'name', terminology event, first line of the About text
  std::string category;     // 'catg', terminology suite
  std::string scope;        // scripting scope string of 'hstm', 36 characters
  std::vector<uint32_t> propertyOrder;
  std::vector<TerminologyParameter> terminologyParameters;
  std::string aboutLastLine;
};

LibraryDescription BrellocDescription();
LibraryDescription OmbrivaneDescription();

// All resources of a library, in the order they are stored. Throws std::runtime_error when a
// description breaks a fixed length (scope, vendor text, enable rule).
std::vector<Resource> LibraryResources(const LibraryDescription& library);

std::vector<uint8_t> EncodePropertyList(const std::vector<Property>& properties);
std::vector<uint8_t> EncodeBlob(const std::vector<Resource>& resources);
// The same resources as a compiled resource file (.res) for the Windows build: language 1033,
// the host's formats as user-defined types named by their type text, everything else in the
// system's own templates. Throws std::runtime_error when a resource does not decode.
std::vector<uint8_t> EncodeResFile(const std::vector<Resource>& resources);

// A length byte and the characters, no terminator (at most 255 characters).
void WritePascal(ByteWriter& w, const std::string& s);
// A four-character code as the host stores it: a little-endian int32 whose most significant
// byte is the first character, so '8BIM' appears as "MIB8".
inline void WriteCode(ByteWriter& w, uint32_t code) { w.U32(code); }

}  // namespace kx
