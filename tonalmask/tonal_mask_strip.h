// One horizontal strip of the tonal-range mask: the tonal channel derived from the input
// strip and mapped through the band table. Works on float planes whose colour values lie in
// 0..1 for 8- and 16-bit data; 32-bit data arrives as the host delivered it.
#pragma once

#include <cstdint>

#include "image/KxImage.h"
#include "image/work_memory.h"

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

// Rows of one block of an image `width` pixels wide: the input's planes, the work images and
// the mask rows of a block stay within a core's own cache while its steps run one after the
// other.
int32_t TonalBlockRows(int32_t width);

// Work images of the channel derivation, made once for blocks of up to `rows` rows of `width`
// pixels and lent to every block: a derivation on them allocates nothing, so a pass over
// many blocks can take all its memory before it writes anything. Only what the mode needs
// from an input of `channels` channels is allocated. Throws NO_MEMORY_ERROR.
class TonalScratch {
 public:
  TonalScratch(int32_t mode, int32_t channels, int32_t width, int32_t rows);

  // The first `rows` rows of each work image (views; empty when the mode needs none).
  KxImage Colour(int32_t rows);   // the YCoCg or L*a*b* form, three planes
  KxImage Squares(int32_t rows);  // the squares of modes 2 and 11
  float* LabWork() const { return lab_.get(); }
  int32_t LabWorkStep() const { return labStep_; }

 private:
  KxImage colour_;
  KxImage squares_;
  WorkPlane lab_;
  int32_t labStep_ = 0;
};

// The tonal channel of mode into m (one channel, in's size), written at every pixel. An input
// of fewer than three channels always gives its channel 0; a mode outside 0..11 gives 0.
void DeriveTonalChannel(KxImage& in, KxImage& m, int32_t mode);
// The same on work images made for at least m's size.
void DeriveTonalChannel(KxImage& in, KxImage& m, int32_t mode, TonalScratch& scratch);

// The steps after the derivation, on a block of rows. The least and greatest value of the
// block's tonal channel, NaN passed over (NaN when it holds no number); the range of two
// blocks together.
TonalRange TonalRangeOf(const KxImage& m);
TonalRange WidenTonalRange(TonalRange a, TonalRange b);
// Every value through the band table.
void LookUpTonalBand(KxImage& m, const KxImage& lut);
// Stretched from the range onto 0..1 (a range of one value gives 0), then LookUpTonalBand.
void StretchAndLookUp(KxImage& m, const KxImage& lut, TonalRange stretch);

// One block of rows of a strip, as the strip computes each of its blocks: the tonal channel
// of in into m, then, without autoLevels, through the table at once; with autoLevels the
// block's range is returned and the look-up waits (StretchAndLookUp).
TonalRange TonalMaskBlock(KxImage& in, KxImage& m, const KxImage& lut, int32_t mode, uint8_t autoLevels,
                          TonalScratch& scratch);

// Derives the strip's tonal channel into its mask strip. Without autoLevels it is mapped
// through the table at once; with autoLevels the mapping waits until the range of the whole
// image is known (MapTonalStrip), and the strip's own range is returned.
TonalRange TonalMaskStrip(const TonalStripArgs* args);

// The strip's tonal channel stretched from the range onto 0..1 (a range of one value gives 0)
// and mapped through the table.
void MapTonalStrip(const TonalStripArgs* args, TonalRange stretch);
