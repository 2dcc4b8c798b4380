/*
 * Edits and tests HostRect16 records through a pointer, refusing a NULL one first.
 */
#include "shell/rect16.h"

namespace {
// Keeps the low 16 bits: 32767 + 1 gives -32768.
int16_t Wrap(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
}  // namespace

bool SetRect16(HostRect16* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!r) return false;
  *r = {top, left, bottom, right};
  return true;
}

bool OffsetRect16(HostRect16* r, int16_t dh, int16_t dv) {
  if (!r) return false;
  *r = {Wrap(r->top + dv), Wrap(r->left + dh), Wrap(r->bottom + dv), Wrap(r->right + dh)};
  return true;
}

bool InsetRect16(HostRect16* r, int16_t dh, int16_t dv) {
  if (!r) return false;
  *r = {Wrap(r->top + dv), Wrap(r->left + dh), Wrap(r->bottom - dv), Wrap(r->right - dh)};
  return true;
}

bool PointInRect16(HostPoint16 pt, const HostRect16* r) {
  // Left 5 with right 5 holds no point.
  return r && r->left <= pt.h && pt.h < r->right && r->top <= pt.v && pt.v < r->bottom;
}
