/*
 * Reads the library's own resources, from the module GetModuleInstance returns, into newly made
 * host handles. LoadResourceToHandle zeroes *size, then takes the string path or the typed path
 * according to the type code. Each path writes *size only once the handle has been filled.
 * LoadStringResource goes through the string path, copies the counted string into the caller's
 * buffer and then disposes of the handle.
 */
#include "shell/resource_loader.h"

#include <algorithm>

#include "platform/win32/resources.h"
#include "shell/byte_utilities.h"
#include "shell/counted_numbers.h"
#include "shell/counted_text.h"
#include "shell/host_handles.h"
#include "shell/library_load.h"

namespace {

HostHandle LoadStringToHandle(const HostHandleProcs* procs, int32_t id, int64_t* size) {
  char text[kCountedStringBytes] = {};
  // LoadStringA returns the character count without a terminator; the min keeps it within
  // kCountedStringMaxChars, so it fits the length byte.
  const int n = std::min(LoadStringA(GetModuleInstance(nullptr), UINT(id), text, 255),
                         int(kCountedStringMaxChars));
  if (n <= 0) return nullptr;
  // Length byte, n characters and a zero byte: for n = 3, 5 bytes.
  HostHandle h = NewHostHandle(procs, n + 2);
  if (!h) return nullptr;
  auto* p = static_cast<uint8_t*>(LockHostHandle(procs, h, 1));
  if (!p) {
    DisposeHostHandle(procs, h);
    return nullptr;
  }
  p[0] = uint8_t(n);
  CopyBytes(p + 1, text, n);
  p[n + 1] = 0;
  UnlockHostHandle(procs, h);
  *size = n + 2;
  return h;
}

HostHandle LoadTypedResourceToHandle(const HostHandleProcs* procs, int32_t type, int32_t id,
                                     int64_t* size) {
  // Builds the numeric resource name, so id 128 gives "#128".
  char name[kCountedStringBytes] = "#";
  CountedString255 digits;
  IntegerToCounted(id, digits);
  char digitText[kCountedStringBytes];
  CountedToCString(digits, digitText);
  AppendCStringLimited(name, digitText, sizeof name);
  char typeName[5];
  FourCharCodeText(type, typeName);

  HMODULE module = GetModuleInstance(nullptr);
  HRSRC found = FindResourceA(module, name, typeName);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD n = SizeofResource(module, found);
  // A zero-length resource is never locked, so no handle is made and NULL comes back.
  const void* bytes = n > 0 ? LockResource(loaded) : nullptr;
  HostHandle h = bytes ? NewHostHandle(procs, n) : nullptr;
  void* p = h ? LockHostHandle(procs, h, 1) : nullptr;
  if (p) {
    CopyBytes(p, bytes, n);
    UnlockHostHandle(procs, h);
    *size = n;
  } else if (h) {
    DisposeHostHandle(procs, h);
    h = nullptr;
  }
  // Reached by every path once the resource was found, after its bytes have been copied.
  FreeResource(loaded);
  return h;
}

}  // namespace

HostHandle LoadResourceToHandle(const HostHandleProcs* procs, int32_t type, int32_t id,
                                int64_t* size) {
  *size = 0;
  if (type == kStringResourceType) return LoadStringToHandle(procs, id, size);
  return LoadTypedResourceToHandle(procs, type, id, size);
}

void LoadStringResource(const HostHandleProcs* procs, int32_t id, uint8_t* s) {
  int64_t size = 0;
  HostHandle h = LoadResourceToHandle(procs, kStringResourceType, id, &size);
  ClearCountedString(s);
  if (!h) return;
  // A string handle always has at least 3 bytes, so a smaller one is left uncopied and s stays
  // empty.
  if (size > 1) {
    if (const void* p = LockHostHandle(procs, h, 1)) {
      // Copies the length byte, the characters and the zero byte, capped at the buffer's
      // kCountedStringBytes.
      CopyBytes(s, p, std::min<int64_t>(size, kCountedStringBytes));
      UnlockHostHandle(procs, h);
    }
  }
  DisposeHostHandle(procs, h);
}
