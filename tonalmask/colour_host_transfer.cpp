/*
 * Runs the host transfer strip by strip in parallel: each call cuts the image into strips and
 * hands every strip to a ParallelFor worker, which imports or exports only its own rows.
 */
#include "tonalmask/colour_host_transfer.h"

#include "image/strip_geometry.h"
#include "platform/prims/parallel.h"

void Pre(KxImage& colourDst, KxImage& importDst, uint8_t colourFlag, const HostBufferDesc* desc) {
  // importDst decides: colourDst may be empty, or not be asked for at all.
  const StripGeometry g = StripGeometry::For(importDst.height);
  // This is null-free only as YCbCrDestination decides; the same pointer goes to every strip.
  KxImage* ycbcr = YCbCrDestination(colourDst, importDst, colourFlag);
  kx::ParallelFor(g.stripCount, [&](int64_t strip) {
    ImportHostStrip(importDst, g, int32_t(strip), *desc, ycbcr);
  });
}

void Post(KxImage& result, KxImage& base, float opacity, uint8_t colourFlag,
          const HostBufferDesc* desc, uint8_t blendFlag) {
  const StripGeometry g = StripGeometry::For(result.height, base.height);
  // Only a flag of exactly 1 blends; any other value exports without mixing.
  const bool blend = blendFlag == 1;
  kx::ParallelFor(g.stripCount, [&](int64_t strip) {
    ExportHostStrip(result, base, colourFlag == 1, blend, opacity, g, int32_t(strip), *desc);
  });
}
