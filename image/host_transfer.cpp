/*
 * Runs the host import and export as one parallel task per strip, with each strip's rows set by
 * StripGeometry and the per-strip work left to ImportHostStrip and ExportHostStrip.
 */
#include "image/host_transfer.h"

#include "image/strip_geometry.h"
#include "platform/prims/parallel.h"

void Pre(KxImage& image, const HostBufferDesc* desc) {
  const StripGeometry g = StripGeometry::For(image.height);
  kx::ParallelFor(g.stripCount, [&](int64_t strip) {
    ImportHostStrip(image, g, int32_t(strip), *desc);
  });
}

void Post(KxImage& result, KxImage& base, float opacity, uint8_t colourFlag,
          const HostBufferDesc* desc, uint8_t blendFlag) {
  const StripGeometry g = StripGeometry::For(result.height, base.height);
  // At opacity 1 or above no mix is done, so result is written out as it stands, unclamped.
  const bool blend = blendFlag == 1 && opacity < 1.0f;
  kx::ParallelFor(g.stripCount, [&](int64_t strip) {
    ExportHostStrip(result, base, colourFlag == 1, blend, opacity, g, int32_t(strip), *desc);
  });
}
