/*
 * Serves the resource calls from the blob the linker places in this module's kxrsrc section.
 * BlobOf admits only this module's own handle, and only when the blob is valid. FindResourceA
 * turns a name into a key and returns the address of the matching directory entry as the HRSRC.
 * LoadResource and SizeofResource map that address back to an entry index before reading the
 * entry's data or size, and LoadStringA looks strings up by id directly. Every call bumps its
 * counter in ResourceCalls.
 */
#include "platform/win32/resources.h"

#include <cstring>
#include <string_view>

#include "platform/hostapi/resource_blob.h"
#include "platform/win32/module_handle.h"

// The linker marks the start and end of the blob's section; they stay NULL in a module that
// carries no blob.
extern "C" const uint8_t __start_kxrsrc[] __attribute__((weak, visibility("hidden")));
extern "C" const uint8_t __stop_kxrsrc[] __attribute__((weak, visibility("hidden")));

namespace {

const kx::ResourceBlobView* BlobOf(HMODULE module) {
  // Both statics are built on the first call and kept for the life of the process. The blob covers
  // the bytes between the two section markers, or none when the module carries no blob.
  static const HMODULE own = OwnModuleHandle();
  static const kx::ResourceBlobView blob(
      __start_kxrsrc, __start_kxrsrc ? size_t(__stop_kxrsrc - __start_kxrsrc) : 0);
  if (!module || module != own || !blob.valid()) return nullptr;
  return &blob;
}

// The directory index of resource inside module's blob, or -1.
int64_t EntryIndex(HMODULE module, HRSRC resource) {
  const kx::ResourceBlobView* blob = BlobOf(module);
  if (!blob || !resource) return -1;
  const uintptr_t first = reinterpret_cast<uintptr_t>(blob->EntryAddress(0));
  const uintptr_t p = reinterpret_cast<uintptr_t>(resource);
  // Only an address exactly on an entry boundary inside the directory counts, so a pointer into
  // the middle of an entry, or from another module, is rejected.
  if (p < first || (p - first) % kx::kResourceEntrySize != 0) return -1;
  const uintptr_t i = (p - first) / kx::kResourceEntrySize;
  return i < blob->entryCount() ? int64_t(i) : -1;
}

// "#16000" -> 16000; false when text is not "#" and decimal digits of a 16-bit id.
bool ParseNumericName(std::string_view text, uint32_t* id) {
  // One to five digits: "#65535" passes, "#" and "#100000" fail here, and "#70000" fails the range
  // check below.
  if (text.size() < 2 || text[0] != '#' || text.size() > 6) return false;
  uint32_t v = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
  }
  if (v > 0xFFFF) return false;
  *id = v;
  return true;
}

}  // namespace

ResourceCallCounts& ResourceCalls() {
  static ResourceCallCounts counts;
  return counts;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  ++ResourceCalls().find;
  const kx::ResourceBlobView* blob = BlobOf(module);
  // Blob types are texts, so an integer type made with MAKEINTRESOURCEA finds nothing.
  if (!blob || !name || !type || IS_INTRESOURCE(type)) return nullptr;
  kx::ResourceKey key;
  key.type = type;
  if (IS_INTRESOURCE(name)) {
    key.id = uint32_t(reinterpret_cast<uintptr_t>(name));
  } else if (!ParseNumericName(name, &key.id)) {
    key.byId = false;
    key.name = name;
  }
  const int64_t i = blob->Find(key);
  if (i < 0) return nullptr;
  return reinterpret_cast<HRSRC>(const_cast<uint8_t*>(blob->EntryAddress(uint32_t(i))));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  ++ResourceCalls().load;
  const int64_t i = EntryIndex(module, resource);
  if (i < 0) return nullptr;
  const kx::ResourceBlobView* blob = BlobOf(module);
  return const_cast<uint8_t*>(blob->Data(blob->Entry(uint32_t(i))));
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  ++ResourceCalls().size;
  const int64_t i = EntryIndex(module, resource);
  return i < 0 ? 0 : BlobOf(module)->Entry(uint32_t(i)).dataSize;
}

void* LockResource(HGLOBAL data) {
  ++ResourceCalls().lock;
  return data;
}

BOOL FreeResource(HGLOBAL) {
  ++ResourceCalls().free;
  return FALSE;
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int max) {
  ++ResourceCalls().loadString;
  if (!buffer || max < 1) return 0;
  buffer[0] = 0;
  const kx::ResourceBlobView* blob = BlobOf(module);
  if (!blob) return 0;
  kx::ResourceKey key;
  key.type = RT_STRING;
  key.id = id;
  const int64_t i = blob->Find(key);
  if (i < 0) return 0;
  const kx::ResourceEntry e = blob->Entry(uint32_t(i));
  // At most max - 1 bytes of the stored string are copied: with max 8 and a 20-byte string, 7
  // bytes and a NUL are written and 7 is returned.
  const uint32_t n = e.dataSize < uint32_t(max - 1) ? e.dataSize : uint32_t(max - 1);
  std::memcpy(buffer, blob->Data(e), n);
  buffer[n] = 0;
  return int(n);
}
