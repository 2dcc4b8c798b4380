// The host's 16-bit rectangles and points. Sums wrap in 16 bits, as the host's own
// arithmetic on these records does.
#pragma once

#include "platform/hostapi/host_api.h"

// Each returns false, touching nothing, when r is NULL.
bool SetRect16(HostRect16* r, int16_t left, int16_t top, int16_t right, int16_t bottom);
// Moves the rectangle dh to the right and dv down.
bool OffsetRect16(HostRect16* r, int16_t dh, int16_t dv);
// Pulls each edge inwards by dh or dv; negative amounts push them outwards.
bool InsetRect16(HostRect16* r, int16_t dh, int16_t dv);

// The left and top edges are inside, the right and bottom edges outside. No rectangle holds
// any point.
bool PointInRect16(HostPoint16 pt, const HostRect16* r);
