/*
 * Reads and writes the host's image geometry through small member-pointer templates. Each public
 * accessor names a 16-bit field of the filter record and its 32-bit counterpart in the
 * big-document record, and the template picks one of them at every call. Nothing is cached, so a
 * change in either record shows up on the next access.
 */
#include "shell/host_coordinates.h"

#include <cassert>

#include "shell/current_call.h"

namespace {

// The big-document record when its 32-bit fields are the ones in force, else null.
HostBigDocument* BigDocumentInForce() {
  // Only debug builds check this; callers must have set CurrentFilterRecord before any accessor
  // runs.
  assert(CurrentFilterRecord);
  HostBigDocument* big = CurrentFilterRecord->bigDocumentData;
  // A record that is present but has its flag at 0 still sends access to the 16-bit fields.
  return big && big->BigDocumentUses32Bit != 0 ? big : nullptr;
}

template <HostRect16 HostFilterRecord::*Narrow, HostRect HostBigDocument::*Wide>
HostRect ReadRect() {
  if (HostBigDocument* big = BigDocumentInForce()) return big->*Wide;
  const HostRect16& r = CurrentFilterRecord->*Narrow;
  // Widening keeps the sign, so -1 in a 16-bit field reads as -1.
  return {r.top, r.left, r.bottom, r.right};
}

template <HostRect16 HostFilterRecord::*Narrow, HostRect HostBigDocument::*Wide>
void WriteRect(const HostRect& rect) {
  if (HostBigDocument* big = BigDocumentInForce()) {
    big->*Wide = rect;
    return;
  }
  // Each coordinate keeps only its low 16 bits: a right edge of 70000 is stored as 4464.
  CurrentFilterRecord->*Narrow = {int16_t(rect.top), int16_t(rect.left), int16_t(rect.bottom),
                                  int16_t(rect.right)};
}

template <HostPoint16 HostFilterRecord::*Narrow, HostPoint HostBigDocument::*Wide>
HostPoint ReadPoint() {
  if (HostBigDocument* big = BigDocumentInForce()) return big->*Wide;
  const HostPoint16& p = CurrentFilterRecord->*Narrow;
  return {p.v, p.h};
}

}  // namespace

// Only the in, out and mask rectangles have writers; image size, filter rectangle, float
// coordinate and whole size are read-only here.
HostPoint ReadImageSize() {
  return ReadPoint<&HostFilterRecord::imageSize, &HostBigDocument::imageSize32>();
}
HostRect ReadFilterRect() {
  return ReadRect<&HostFilterRecord::filterRect, &HostBigDocument::filterRect32>();
}
HostRect ReadInRect() { return ReadRect<&HostFilterRecord::inRect, &HostBigDocument::inRect32>(); }
void WriteInRect(const HostRect& rect) {
  WriteRect<&HostFilterRecord::inRect, &HostBigDocument::inRect32>(rect);
}
HostRect ReadOutRect() {
  return ReadRect<&HostFilterRecord::outRect, &HostBigDocument::outRect32>();
}
void WriteOutRect(const HostRect& rect) {
  WriteRect<&HostFilterRecord::outRect, &HostBigDocument::outRect32>(rect);
}
HostRect ReadMaskRect() {
  return ReadRect<&HostFilterRecord::maskRect, &HostBigDocument::maskRect32>();
}
void WriteMaskRect(const HostRect& rect) {
  WriteRect<&HostFilterRecord::maskRect, &HostBigDocument::maskRect32>(rect);
}
HostPoint ReadFloatCoord() {
  return ReadPoint<&HostFilterRecord::floatCoord, &HostBigDocument::floatCoord32>();
}
HostPoint ReadWholeSize() {
  return ReadPoint<&HostFilterRecord::wholeSize, &HostBigDocument::wholeSize32>();
}
