// The strip walk of the host transfer for work that needs no host buffers: two images of one
// size are cut into the same 1 or 4 horizontal strips, the strips go to the threads of one
// region, and within a strip a caller's routine sees every pair of matching 10-row
// sub-strips in order, top to bottom.
#pragma once

#include "image/KxImage.h"

// The caller's work on one pair of matching sub-strips (a of the first image, b of the
// second) with the context given to DoMP. The views live only for the call. Calls run
// concurrently on disjoint rows; what the routine shares through the context it protects.
using StripPairCallback = void (*)(KxImage* a, KxImage* b, void* context);

// routine once per sub-strip pair. A decides the geometry (strip count, rows per strip, the
// width of every view); B's last strip takes B's remaining rows, so B must be as high as A.
// The plane counts may differ. The first exception thrown by the routine (or by the
// allocation of a view) is rethrown here once every strip has ended; the other strips run
// to their end.
void DoMP(KxImage& a, KxImage& b, StripPairCallback routine, void* context);
