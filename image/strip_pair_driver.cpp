/*
 * Cuts both images by A's height into matching strips and runs the strips in parallel. Within each
 * strip it walks the sub-strips in order, calling the routine once per pair.
 */
#include "image/strip_pair_driver.h"

#include "image/strip_geometry.h"
#include "platform/prims/parallel.h"

void DoMP(KxImage& a, KxImage& b, StripPairCallback routine, void* context) {
  // An empty or negative height returns without a call.
  if (a.height <= 0) return;
  const StripGeometry g = StripGeometry::For(a.height);
  kx::ParallelFor(g.stripCount, [&](int64_t i) {
    const int32_t strip = int32_t(i);
    KxImage sa = StripViewOf(a, g, strip, a.width);
    KxImage sb = StripViewOf(b, g, strip, a.width);
    const int32_t k = SubStripCount(sa.height);
    for (int32_t j = 0; j < k; ++j) {
      KxImage va = SubStripViewOf(sa, j, k);
      KxImage vb = SubStripViewOf(sb, j, k);
      routine(&va, &vb, context);
    }
  });
}
