// Ombrivane's forms of the strip-parallel host transfer: the host's interleaved rows into
// float planes in 0..1 and back, in 1 or 4 strips on the threads of one region (as many as
// the runtime is set to for the calling thread, a strip per thread at most), each strip in
// sub-strips of 10 rows. Ombrivane's library carries these in place of the image library's
// Pre and Post; the filter's own run moves its pixels with the serial whole-image transfer,
// these stand beside it as the parallel alternative.
// The images have one or three planes and the host area's size; the record gives only the
// buffer address and row distance of the direction and depthCode. Memory that cannot be had
// throws NO_MEMORY_ERROR on the calling thread once every strip has ended.
#pragma once

#include <cstdint>

#include "image/KxImage.h"
#include "image/row_transfer.h"

// importDst = host input / 255 (8-bit), / 32768 (16-bit), or as it stands (float). With
// colourFlag 1, colourDst = importDst in YCbCr (RgbToYCbCrTwist), sub-strip by sub-strip; an
// empty colourDst is given three planes of importDst's size first, and colourDst may be
// importDst itself, which then ends in YCbCr. Otherwise colourDst is not touched. The strip
// count follows importDst's height.
void Pre(KxImage& colourDst, KxImage& importDst, uint8_t colourFlag, const HostBufferDesc* desc);

// Host output = result x 255 or x 32768, truncated toward zero and saturated to 0..255 or
// 0..32768 (float: as it stands); result is left scaled. With colourFlag 1 result is first
// turned from YCbCr back to RGB in place; then with blendFlag 1, whatever the opacity, it is
// mixed over base: clamp01(result) x opacity + base x (1 - opacity), base keeping its weighted
// form (so base and result must be different images). The strip count follows result's
// height, the rows per strip and the width base's.
void Post(KxImage& result, KxImage& base, float opacity, uint8_t colourFlag,
          const HostBufferDesc* desc, uint8_t blendFlag);
