// The test host's descriptor reader on any bytes: the decoder, and the read procedures a
// plug-in calls on a descriptor handle holding those bytes. Whatever decodes must encode and
// decode again to the same entries and open for reading; nothing may read outside the handle.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/descriptor_host.h"
#include "host/host.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxhost::Descriptor decoded;
  const bool decodes = kxhost::DecodeDescriptor(data, size, &decoded);
  if (decodes) {
    // Compared as bytes: a NaN is not equal to itself.
    const std::vector<uint8_t> bytes = kxhost::EncodeDescriptor(decoded);
    kxhost::Descriptor again;
    if (!kxhost::DecodeDescriptor(bytes.data(), bytes.size(), &again))
      Finding("re-encoded bytes do not decode");
    if (kxhost::EncodeDescriptor(again) != bytes) Finding("re-encoded bytes decode to other entries");
  }

  // The same bytes in a host handle, read the way the filters read their settings.
  kxhost::Host host;
  kxhost::CallScope scope(host.Context());
  HostHandle h = host.handles.New(int32_t(size));
  if (!h) return 0;
  if (size) std::memcpy(*h, data, size);
  const uint32_t keys[] = {HostFourCC("CHNL"), HostFourCC("DRAM"), HostFourCC("AUTO"), 0};
  DescriptorReadProcs* read = host.descriptors.ReadProcs();
  DescriptorReadToken token = read->open(h, keys);
  if (decodes != (token != nullptr)) Finding("the reader and the decoder disagree");
  if (!token) return 0;
  uint32_t key = 0, type = 0;
  int32_t flags = 0;
  size_t entries = 0;
  while (read->getKey(token, &key, &type, &flags)) {
    int32_t i = 0;
    double d = 0;
    uint8_t b = 0;
    read->getInteger(token, &i);
    read->getFloat(token, &d);
    read->getBoolean(token, &b);
    ++entries;
  }
  if (entries != decoded.size()) Finding("the reader gave another number of entries");
  read->close(token);
  if (!host.descriptors.Violations().empty()) Finding(host.descriptors.Violations().front().c_str());
  return 0;
}
