// A small 64-bit Windows library image written byte by byte, so that the host's PE reader is
// tested on any system without a Windows build: DOS header, PE headers, a code section, then a
// resource section that lies at another place in the file than at its address in memory, as
// in every real library. The layout is recorded so that tests can damage it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

struct PeResource {
  std::string type;  // a user-defined type's name ("PIPL")
  uint32_t id = 0;
  uint16_t language = 0x0409;
  std::vector<uint8_t> data;
};

struct PeFile {
  std::vector<uint8_t> bytes;
  size_t coffHeader = 0;             // file offset of the file header (machine, section count)
  size_t optionalHeader = 0;         // file offset of the optional header (its magic first)
  size_t resourceDataDirectory = 0;  // file offset of the resource directory's {address, size}
  size_t resourceSectionHeader = 0;  // file offset of the resource section's header
  size_t resourceSection = 0;        // file offset of the resource section's bytes
  uint32_t resourceAddress = 0;      // its address in memory
  // File offsets of what leads to resources[i]: its entry in each level's directory, and the
  // directory itself one level down, then its data entry.
  struct Path {
    size_t typeEntry, idDirectory, idEntry, languageDirectory, languageEntry, dataEntry;
  };
  std::vector<Path> paths;
};

inline void PutLe(std::vector<uint8_t>& b, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The resources are grouped as a library's resource compiler groups them: one directory per
// type (in order of first appearance), in it one per id, in it one entry per language.
inline PeFile BuildPeFile(const std::vector<PeResource>& resources) {
  constexpr size_t kPeHeader = 0x80, kOptionalSize = 240, kSections = 2;
  constexpr size_t kCodeOffset = 0x400, kCodeSize = 0x200, kResourceOffset = 0x600;
  constexpr uint32_t kCodeAddress = 0x1000, kResourceAddress = 0x3000;
  constexpr uint32_t kHighBit = 0x80000000u;

  // Gather the tree: types, then ids within a type, then the resources' indices.
  struct Id {
    uint32_t id;
    std::vector<size_t> resources;
  };
  struct Type {
    std::string name;
    std::vector<Id> ids;
  };
  std::vector<Type> types;
  for (size_t i = 0; i < resources.size(); ++i) {
    Type* type = nullptr;
    for (Type& t : types)
      if (t.name == resources[i].type) type = &t;
    if (!type) type = &types.emplace_back(Type{resources[i].type, {}});
    Id* id = nullptr;
    for (Id& d : type->ids)
      if (d.id == resources[i].id) id = &d;
    if (!id) id = &type->ids.emplace_back(Id{resources[i].id, {}});
    id->resources.push_back(i);
  }

  // Offsets within the section: the directories level by level, the data entries, the type
  // names, then the data.
  std::vector<uint8_t> rsrc(16 + 8 * types.size());
  auto directory = [&](size_t entries) {
    const size_t at = rsrc.size();
    rsrc.resize(at + 16 + 8 * entries);
    PutLe(rsrc, at + 14, entries, 2);  // all entries of these levels are integer ids
    return at;
  };
  auto entry = [&](size_t dir, size_t i, uint32_t name, uint32_t target) {
    const size_t at = dir + 16 + 8 * i;
    PutLe(rsrc, at, name, 4);
    PutLe(rsrc, at + 4, target, 4);
    return at;
  };
  PutLe(rsrc, 12, types.size(), 2);  // the root's entries are named types
  PeFile file;
  file.paths.resize(resources.size());
  std::vector<size_t> typeEntries, idDirectories;
  for (size_t t = 0; t < types.size(); ++t) {
    const size_t dir = directory(types[t].ids.size());
    typeEntries.push_back(entry(0, t, 0, kHighBit | uint32_t(dir)));
    idDirectories.push_back(dir);
  }
  std::vector<size_t> languageDirectories;
  for (size_t t = 0; t < types.size(); ++t)
    for (size_t d = 0; d < types[t].ids.size(); ++d) {
      const Id& id = types[t].ids[d];
      const size_t dir = directory(id.resources.size());
      const size_t idEntry = entry(idDirectories[t], d, id.id, kHighBit | uint32_t(dir));
      for (size_t r : id.resources) {
        PeFile::Path& p = file.paths[r];
        p.typeEntry = typeEntries[t];
        p.idDirectory = idDirectories[t];
        p.idEntry = idEntry;
        p.languageDirectory = dir;
      }
    }
  for (const Type& type : types)
    for (const Id& id : type.ids)
      for (size_t k = 0; k < id.resources.size(); ++k) {
        PeFile::Path& p = file.paths[id.resources[k]];
        p.dataEntry = rsrc.size();
        rsrc.resize(rsrc.size() + 16);
        p.languageEntry = entry(p.languageDirectory, k, resources[id.resources[k]].language,
                                uint32_t(p.dataEntry));
      }
  for (size_t t = 0; t < types.size(); ++t) {
    const size_t at = rsrc.size();
    PutLe(rsrc, typeEntries[t], kHighBit | uint32_t(at), 4);
    rsrc.resize(at + 2 + 2 * types[t].name.size());
    PutLe(rsrc, at, types[t].name.size(), 2);
    for (size_t c = 0; c < types[t].name.size(); ++c)
      PutLe(rsrc, at + 2 + 2 * c, uint8_t(types[t].name[c]), 2);
  }
  for (size_t r = 0; r < resources.size(); ++r) {
    const size_t at = (rsrc.size() + 7) / 8 * 8;
    rsrc.resize(at + resources[r].data.size());
    std::copy(resources[r].data.begin(), resources[r].data.end(), rsrc.begin() + ptrdiff_t(at));
    PutLe(rsrc, file.paths[r].dataEntry, kResourceAddress + at, 4);
    PutLe(rsrc, file.paths[r].dataEntry + 4, resources[r].data.size(), 4);
  }
  const size_t rsrcSize = rsrc.size();
  const size_t rsrcRaw = (rsrcSize + 0x1FF) / 0x200 * 0x200;

  std::vector<uint8_t>& b = file.bytes;
  b.assign(kResourceOffset + rsrcRaw, 0);
  b[0] = 'M';
  b[1] = 'Z';
  PutLe(b, 0x3C, kPeHeader, 4);
  b[kPeHeader] = 'P';
  b[kPeHeader + 1] = 'E';
  const size_t coff = file.coffHeader = kPeHeader + 4;
  PutLe(b, coff, 0x8664, 2);  // x86-64
  PutLe(b, coff + 2, kSections, 2);
  PutLe(b, coff + 16, kOptionalSize, 2);
  PutLe(b, coff + 18, 0x2022, 2);  // an executable image, a library, large addresses
  const size_t optional = file.optionalHeader = coff + 20;
  PutLe(b, optional, 0x20B, 2);  // PE32+
  PutLe(b, optional + 24, 0x180000000ull, 8);
  PutLe(b, optional + 32, 0x1000, 4);  // section alignment
  PutLe(b, optional + 36, 0x200, 4);   // file alignment
  PutLe(b, optional + 48, 6, 2);       // subsystem version
  PutLe(b, optional + 56, kResourceAddress + (rsrcSize + 0xFFF) / 0x1000 * 0x1000, 4);
  PutLe(b, optional + 60, kCodeOffset, 4);  // size of the headers
  PutLe(b, optional + 68, 2, 2);            // a windowed program's subsystem
  PutLe(b, optional + 108, 16, 4);          // data directories
  file.resourceDataDirectory = optional + 112 + 2 * 8;
  PutLe(b, file.resourceDataDirectory, kResourceAddress, 4);
  PutLe(b, file.resourceDataDirectory + 4, rsrcSize, 4);

  const size_t headers = optional + kOptionalSize;
  auto section = [&](size_t i, const char* name, uint32_t address, size_t size, size_t offset,
                     size_t raw, uint32_t flags) {
    const size_t at = headers + 40 * i;
    for (size_t c = 0; name[c]; ++c) b[at + c] = uint8_t(name[c]);
    PutLe(b, at + 8, size, 4);
    PutLe(b, at + 12, address, 4);
    PutLe(b, at + 16, raw, 4);
    PutLe(b, at + 20, offset, 4);
    PutLe(b, at + 36, flags, 4);
    return at;
  };
  section(0, ".text", kCodeAddress, kCodeSize, kCodeOffset, kCodeSize, 0x60000020u);
  file.resourceSectionHeader =
      section(1, ".rsrc", kResourceAddress, rsrcSize, kResourceOffset, rsrcRaw, 0x40000040u);
  std::fill(b.begin() + kCodeOffset, b.begin() + kCodeOffset + kCodeSize, uint8_t(0xCC));
  std::copy(rsrc.begin(), rsrc.end(), b.begin() + kResourceOffset);

  file.resourceSection = kResourceOffset;
  file.resourceAddress = kResourceAddress;
  for (PeFile::Path& p : file.paths) {
    for (size_t* at : {&p.typeEntry, &p.idDirectory, &p.idEntry, &p.languageDirectory,
                       &p.languageEntry, &p.dataEntry})
      *at += kResourceOffset;
  }
  return file;
}

}  // namespace kxtest
