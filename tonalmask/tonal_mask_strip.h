// One horizontal strip of the tonal-range mask: the tonal channel derived from the input
// strip and mapped through the band table. Works on float planes whose colour values lie in
// 0..1 for 8- and 16-bit data; 32-bit data arrives as the host delivered it.
#pragma once

#include <cstdint>

#include "image/KxImage.h"

// Rows (R, G, B, offset) of the colour twist into luma Y and the chroma pair Cg, Co.
extern const float YCoCgTwist[3][4];

// Which tonal channel becomes the mask (the value of the mode setting).
enum TonalChannelMode : int32_t {
  kTonalFirstChannel = 0,  // the input's channel 0 (the grey of a one-channel image)
  kTonalLuma = 1,          // Y = 0.25 R + 0.5 G + 0.25 B
  kTonalChroma = 2,        // min(2 sqrt(Cg^2 + Co^2), 1)
  kTonalGreenMagenta = 3,  // Cg + 0.5
  kTonalOrangeBlue = 4,    // Co + 0.5
  kTonalLightness = 5,     // L* / 100
  kTonalLabA = 6,          // (a* + 87) / 186
  kTonalLabB = 7,          // (b* + 108) / 203
  kTonalRed = 8,
  kTonalGreen = 9,
  kTonalBlue = 10,
  kTonalBrightness = 11,   // sqrt((2 R^2 + 3 G^2 + B^2) / 6)
};

// The least and greatest tonal value of a strip, for the stretch to the image's range.
struct TonalRange {
  float lo = 0.0f;
  float hi = 0.0f;
};

struct TonalStripArgs {
  KxImage* inputStrip;  // 1 to 3 channels (R, G, B with three)
  KxImage* maskStrip;   // one channel, the input strip's size
  const KxImage* lut;   // the band table, 4096 x 1, read only
  int32_t mode;         // TonalChannelMode; other values give a mask of table entry 0
  uint8_t autoLevels;   // non-zero: the channel is stretched before the look-up
};

// The tonal channel of mode into m (one channel, in's size), written at every pixel. An input
// of fewer than three channels always gives its channel 0; a mode outside 0..11 gives 0.
void DeriveTonalChannel(KxImage& in, KxImage& m, int32_t mode);

// Derives the strip's tonal channel into its mask strip. Without autoLevels it is mapped
// through the table at once; with autoLevels the mapping waits until the range of the whole
// image is known (MapTonalStrip), and the strip's own range is returned.
TonalRange TonalMaskStrip(const TonalStripArgs* args);

// The strip's tonal channel stretched from the range onto 0..1 (a range of one value gives 0)
// and mapped through the table.
void MapTonalStrip(const TonalStripArgs* args, TonalRange stretch);
