/*
 * Whole-image and serial strip transfers between host buffers and float planes. Import and export
 * pick a per-depth routine by depthCode, through scratch planes built for that depth and the
 * image's size. PreSerial walks the strip geometry on one thread.
 */
#include "image/whole_image_transfer.h"

#include "image/strip_geometry.h"

namespace {

// Only one or three planes have a host form; any other count skips all reading and writing.
bool HasHostForm(int32_t planes) { return planes == 1 || planes == 3; }

}  // namespace

KxImage ImportHostBuffer(const HostBufferDesc* desc) {
  // The image is allocated before the plane check, so a two-plane request still returns an image
  // of the asked size with unwritten planes.
  KxImage image(PlaneSize{desc->width, desc->height}, desc->planeCount);
  if (!HasHostForm(desc->planeCount)) return image;
  // The scratch planes are built for every depthCode, even 32f, whose case reads the host rows
  // without them.
  const HostTempPlanes t(desc->depthCode, image.channels, image.width, image.height);
  switch (desc->depthCode) {
    case kHostDepth8u:
      Import8u(image, t.Planes8u(), t.Steps(), desc->inData, desc->inRowBytes);
      break;
    case kHostDepth16u:
      Import16u(image, t.Planes16u(), t.Steps(), desc->inData, desc->inRowBytes);
      break;
    case kHostDepth32f:
      ImportFloat(image, desc->inData, desc->inRowBytes);
      break;
  }
  return image;
}

void ExportHostBuffer(const KxImage& image, const HostBufferDesc* desc) {
  // A height of 0 or less returns before any scratch planes are allocated.
  if (!HasHostForm(image.channels) || image.height <= 0) return;
  const HostTempPlanes t(desc->depthCode, image.channels, image.width, image.height);
  switch (desc->depthCode) {
    case kHostDepth8u:
      Export8u(image, t.Planes8u(), t.Steps(), desc->outData, desc->outRowBytes);
      break;
    case kHostDepth16u:
      Export16u(image, t.Planes16u(), t.Steps(), desc->outData, desc->outRowBytes);
      break;
    case kHostDepth32f:
      ExportFloat(image, desc->outData, desc->outRowBytes);
      break;
  }
}

void PreSerial(KxImage& colourDst, KxImage& importDst, uint8_t colourFlag,
               const HostBufferDesc* desc) {
  // The strip count follows importDst: colourDst may be empty when no twist is asked for.
  const StripGeometry g = StripGeometry::For(importDst.height);
  // The destination is chosen once, so every strip converts into the same image.
  KxImage* ycbcr = YCbCrDestination(colourDst, importDst, colourFlag);
  for (int32_t strip = 0; strip < g.stripCount; ++strip) {
    ImportHostStrip(importDst, g, strip, *desc, ycbcr);
  }
}
