// Serial transfers between the host buffers and float planes. ImportHostBuffer and
// ExportHostBuffer move a whole image in one piece and do not scale (the caller does);
// PreSerial is the strip import of Pre run on the calling thread, with an optional
// conversion of the imported RGB to YCbCr. All three run on the calling thread and throw
// NO_MEMORY_ERROR when memory cannot be had.
#pragma once

#include <cstdint>

#include "image/KxImage.h"
#include "image/row_transfer.h"

// A new image of {width, height} with planeCount planes holding the host input unscaled
// (0..255, 0..32768 or floats). Only 1 or 3 planes and depthCode 0..2 are read; any other
// combination leaves the planes unwritten.
KxImage ImportHostBuffer(const HostBufferDesc* desc);

// The host output rows = image as it stands, truncated toward zero and saturated to 0..255
// or 0..32768 (floats copied), over the image's size. An image of other than 1 or 3 planes,
// or a depthCode other than 0..2, writes nothing.
void ExportHostBuffer(const KxImage& image, const HostBufferDesc* desc);

// importDst = the scaled host input, strip by strip as Pre cuts it (the strip count follows
// importDst's height). With colourFlag 1, colourDst = the YCbCr form of importDst (RgbToYCbCrTwist;
// an empty colourDst gets three planes of importDst's size; it may be importDst itself, which
// then ends in YCbCr); otherwise colourDst is not touched.
void PreSerial(KxImage& colourDst, KxImage& importDst, uint8_t colourFlag,
               const HostBufferDesc* desc);
