// The property list's framing and the resource blob (format in
// platform/hostapi/resource_blob.h).
#include <map>
#include <stdexcept>

#include "platform/hostapi/host_api.h"
#include "platform/hostapi/resource_blob.h"
#include "resources/resource_model.h"

namespace kx {

// Properties follow one another with no padding, each framed with the "8BIM" code, its key, a zero
// id and its own byte length.
std::vector<uint8_t> EncodePropertyList(const std::vector<Property>& properties) {
  ByteWriter w;
  w.U16(1);
  w.U32(0);  // version
  w.U32(uint32_t(properties.size()));
  for (const Property& p : properties) {
    WriteCode(w, HostFourCC("8BIM"));
    WriteCode(w, p.key);
    w.U32(0);  // id
    w.U32(uint32_t(p.data.size()));
    w.Bytes(p.data);
  }
  return w.Take();
}

std::vector<uint8_t> EncodeBlob(const std::vector<Resource>& resources) {
  // Texts first, each stored once, then the data, each resource on an 8-byte boundary so
  // that a reader may look at its words in place.
  std::map<std::string, uint32_t> textOffsets;
  std::vector<std::string> texts;
  auto intern = [&](const std::string& t) {
    // emplace succeeds only the first time a text is seen, so a name equal to a type shares its
    // offset.
    if (textOffsets.emplace(t, 0).second) texts.push_back(t);
  };
  for (const Resource& r : resources) {
    intern(r.type);
    if (!r.name.empty()) intern(r.name);
  }

  ByteWriter pool;
  // Text offsets are absolute, counted from the start of the blob.
  const size_t poolStart = kResourceHeaderSize + resources.size() * kResourceEntrySize;
  for (const std::string& t : texts) {
    textOffsets[t] = uint32_t(poolStart + pool.size());
    pool.Chars(t);
    pool.U8(0);
  }

  ByteWriter data;
  std::vector<uint32_t> dataOffsets;
  // Rounds up to a multiple of 8, so a pool ending at 45 starts the data at 48.
  const size_t dataStart = (poolStart + pool.size() + 7) & ~size_t(7);
  for (const Resource& r : resources) {
    data.PadTo(8);
    dataOffsets.push_back(uint32_t(dataStart + data.size()));
    data.Bytes(r.data);
  }
  const size_t total = dataStart + data.size();
  // Every offset and the total are written as 32-bit words.
  if (total > UINT32_MAX) throw std::runtime_error("resource blob too large");

  ByteWriter w;
  for (char c : kResourceBlobMagic) w.U8(uint8_t(c));
  w.U32(kResourceBlobVersion);
  w.U32(uint32_t(resources.size()));
  w.U32(uint32_t(total));
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    w.U32(textOffsets.at(r.type));
    // An empty name stores the numeric id; otherwise the name text's offset.
    w.U32(r.name.empty() ? kResourceNameIsId : kResourceNameIsText);
    w.U32(r.name.empty() ? r.id : textOffsets.at(r.name));
    w.U32(kResourceLanguageUsEnglish);
    w.U32(dataOffsets[i]);
    w.U32(uint32_t(r.data.size()));
  }
  w.Bytes(pool.bytes());
  // Zeros from the end of the pool up to dataStart keep the data offsets computed above true.
  w.Zeros(dataStart - w.size());
  w.Bytes(data.bytes());
  return w.Take();
}

}  // namespace kx
