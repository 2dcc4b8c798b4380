/*
 * Moves bytes between host handles and C strings, counted strings, version numbers and other
 * handles, through the lock, size and resize wrappers. Each reader locks the handle, clamps its
 * reported size to the room it has, copies and unlocks. Each writer goes through NewFilledHandle,
 * which makes a handle of the exact size. AppendHostHandle holds the growth and rollback logic,
 * and CopyHandleToNew reuses it once it has checked that the destination is empty.
 */
#include "shell/handle_text.h"

#include <algorithm>

#include "shell/byte_utilities.h"
#include "shell/counted_numbers.h"
#include "shell/counted_text.h"
#include "shell/host_handles.h"

namespace {

// A new handle holding n bytes of chars, or NULL; a handle that does not lock is disposed.
HostHandle NewFilledHandle(const HostHandleProcs* procs, const void* chars, int64_t n) {
  HostHandle h = NewHostHandle(procs, n);
  if (!h) return nullptr;
  void* p = LockHostHandle(procs, h, 0);
  if (!p) {
    // Disposed here so that the caller never receives a handle whose bytes were not copied in.
    DisposeHostHandle(procs, h);
    return nullptr;
  }
  CopyBytes(p, chars, n);
  UnlockHostHandle(procs, h);
  return h;
}

}  // namespace

void HandleToCString(const HostHandleProcs* procs, HostHandle h, char* buffer, int64_t size) {
  if (!buffer || size < 1) return;
  // Both leading bytes are cleared before the NULL and lock checks, so every early return leaves
  // an empty string.
  buffer[0] = 0;
  if (size >= 2) buffer[1] = 0;
  if (!h) return;
  const void* p = LockHostHandle(procs, h, 0);
  if (!p) return;
  // The clamp keeps the last byte for the zero: a 10-byte handle read into a buffer of size 8
  // copies 7 bytes and sets buffer[7] = 0. A negative reported size copies nothing.
  const int64_t k = std::clamp<int64_t>(HostHandleSize(procs, h), 0, size - 1);
  CopyBytes(buffer, p, k);
  buffer[k] = 0;
  UnlockHostHandle(procs, h);
}

void HandleToCountedString(const HostHandleProcs* procs, HostHandle h, uint8_t* s) {
  ClearCountedString(s);
  if (!h) return;
  const void* p = LockHostHandle(procs, h, 0);
  if (!p) return;
  // The clamp keeps the count within what the length byte and the string's room allow; longer
  // handles are cut.
  const int64_t n = std::clamp<int64_t>(HostHandleSize(procs, h), 0, kCountedStringMaxChars);
  AppendCountedChars(s, p, 0, int16_t(n));
  UnlockHostHandle(procs, h);
}

HostHandle CStringToHandle(const HostHandleProcs* procs, const char* text) {
  // CStringLength leaves out the terminator, so the handle holds only the characters.
  return NewFilledHandle(procs, text, CStringLength(text));
}

HostHandle CountedStringToHandle(const HostHandleProcs* procs, const uint8_t* s) {
  return NewFilledHandle(procs, s + 1, s[0]);
}

void ReadHandleVersion(const HostHandleProcs* procs, HostHandle h, int32_t* major,
                       int32_t* minor, int32_t* fix) {
  if (!h || !major || !minor || !fix) return;
  int32_t* parts[3] = {major, minor, fix};
  // The outputs are zeroed before the lock, so a failed lock still leaves 0, 0, 0.
  for (int32_t* part : parts) *part = 0;
  const auto* p = static_cast<const uint8_t*>(LockHostHandle(procs, h, 0));
  if (!p) return;
  // Only the words the handle holds in full; a short handle leaves the rest 0.
  const int64_t words = std::clamp<int64_t>(HostHandleSize(procs, h) / 4, 0, 3);
  for (int64_t i = 0; i < words; ++i) {
    uint32_t w;
    // Each word is copied into a local before SwapBytes32, so nothing is read as an int32 straight
    // from the handle bytes.
    CopyBytes(&w, p + 4 * i, 4);
    SwapBytes32(&w);
    *parts[i] = int32_t(w);
  }
  UnlockHostHandle(procs, h);
}

void HandleVersionText(const HostHandleProcs* procs, HostHandle h, uint8_t* s) {
  ClearCountedString(s);
  int32_t parts[3] = {0, 0, 0};
  ReadHandleVersion(procs, h, &parts[0], &parts[1], &parts[2]);
  // For parts {4, 0, 1} the loop builds "4", ".0", ".1", giving "4.0.1".
  for (int i = 0; i < 3; ++i) {
    if (i > 0) AppendCharToCounted(s, '.');
    CountedString255 number;
    IntegerToCounted(parts[i], number);
    AppendCountedString(number, s);
  }
}

int16_t CopyHandleToNew(const HostHandleProcs* procs, HostHandle* destination,
                        HostHandle source) {
  // A destination that already holds a handle is refused, so the copy never lands on top of
  // existing bytes.
  if (!destination || *destination) return kResultParamError;
  return AppendHostHandle(procs, destination, source);
}

int16_t AppendHostHandle(const HostHandleProcs* procs, HostHandle* destination,
                         HostHandle source) {
  if (!source) return kResultOk;
  const int64_t n = HostHandleSize(procs, source);
  // This return comes before the destination check, so an empty source with a NULL destination
  // address still gives 0.
  if (n <= 0) return kResultOk;
  if (!destination) return kResultParamError;
  const bool made = *destination == nullptr;
  int64_t pos = 0;
  if (made) {
    *destination = NewHostHandle(procs, n);
    if (!*destination) return kResultNoMemory;
  } else {
    // pos is the old size, and the copy goes in after it: a 10-byte destination and a 6-byte
    // source resize to 16 and copy at offset 10.
    pos = HostHandleSize(procs, *destination);
    // The size is checked as well as the answer, so that a resize refused without a word
    // never lets the copy run past the handle.
    if (ResizeHostHandle(procs, *destination, pos + n) != 0 ||
        HostHandleSize(procs, *destination) < pos + n) {
      return kResultNoMemory;
    }
  }
  auto* to = static_cast<uint8_t*>(LockHostHandle(procs, *destination, 1));
  // The source is locked only when the destination lock succeeded, so the failure path below
  // unlocks only what was locked.
  const void* from = to ? LockHostHandle(procs, source, 1) : nullptr;
  if (from) {
    CopyBytes(to + pos, from, n);
    UnlockHostHandle(procs, *destination);
    UnlockHostHandle(procs, source);
    return kResultOk;
  }
  if (to) UnlockHostHandle(procs, *destination);
  // The destination is rolled back so a failure leaves no half-filled handle: a handle made here
  // is disposed, and a grown one is cut back to pos.
  if (made) {
    DisposeHostHandle(procs, *destination);
    *destination = nullptr;
  } else {
    ResizeHostHandle(procs, *destination, pos);
  }
  return kResultNoMemory;
}
