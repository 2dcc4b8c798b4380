// Brelloc's strip-parallel host transfer: the host's interleaved rows into float planes in
// 0..1 and back, in 1 or 4 strips on the threads of one region (as many threads as the
// runtime is set to for the calling thread; a strip per thread at most) and, within a strip,
// in sub-strips of 10 rows through three small temporaries at the host format.
// The images have one or three planes and the host area's size; the record gives only the
// buffer address and row distance of the direction and depthCode. Memory that cannot be had
// throws NO_MEMORY_ERROR on the calling thread once every strip has ended.
#pragma once

#include <cstdint>

#include "image/KxImage.h"
#include "image/row_transfer.h"

// image = host input / 255 (8-bit), / 32768 (16-bit), or as it stands (float).
void Pre(KxImage& image, const HostBufferDesc* desc);

// Host output = result x 255 or x 32768, truncated toward zero and saturated to 0..255 or
// 0..32768 (float: as it stands); result is left scaled. With colourFlag 1 result is first
// turned from YCbCr back to RGB in place; with blendFlag 1 and opacity < 1 it is then mixed
// over base: clamp01(result) x opacity + base x (1 - opacity), base keeping its weighted form.
// The strip count follows result's height, the rows per strip and the width base's.
void Post(KxImage& result, KxImage& base, float opacity, uint8_t colourFlag,
          const HostBufferDesc* desc, uint8_t blendFlag);
