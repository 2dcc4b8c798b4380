// The host's image size, rectangles and points as 32-bit values. A host may pass a
// big-document record with 32-bit forms of the filter record's 16-bit fields; every access
// decides anew: the 32-bit field when that record is there and its BigDocumentUses32Bit is
// non-zero, else the 16-bit field (read sign-extended, written as the low 16 bits, unchecked).
// They work on CurrentFilterRecord, which the entry sets before anything else.
#pragma once

#include "platform/hostapi/host_api.h"

HostPoint ReadImageSize();
HostRect ReadFilterRect();
HostRect ReadInRect();
void WriteInRect(const HostRect& rect);
HostRect ReadOutRect();
void WriteOutRect(const HostRect& rect);
HostRect ReadMaskRect();
void WriteMaskRect(const HostRect& rect);
HostPoint ReadFloatCoord();
HostPoint ReadWholeSize();
