// One Ombrivane run: the host's input rows brought to 0..1, the tonal-range mask computed from
// the band table in strips of blocks of rows on all threads, the mask back into the host's
// output rows (the layer-mask plane).
#pragma once

#include <cstdint>

#include "image/KxImage.h"
#include "image/row_transfer.h"

// The parameter block's settings as the run computes with them.
struct TonalMaskSettings {
  float centre;      // middle of the band, 0..255 scale
  float level;       // contrast of the band curve: strength 0.1 x level
  float gain;        // height of the band in percent
  float radius;      // Gaussian sigma of the band, 0..255 scale
  float blurSigma;   // sigma in pixels of the final blur of the mask; 0 or less: none
  int32_t mode;      // TonalChannelMode
  uint8_t autoLevels;  // 1: stretch the tonal channel to the image's range first
};

struct TonalMaskArgs {
  KxImage* input;  // 1 or 3 channels, colour values in 0..1 (32-bit data as delivered)
  KxImage* mask;   // one channel, the input's size; every pixel is written
  float centre;
  float level;
  float gain;
  float radius;
  float blurSigma;
  int32_t mode;
  uint8_t autoLevels;
};

constexpr int32_t kTonalBandLutSize = 4096;

// The band table: entry i holds the mask value of tonal values v with (int)(v x 4095.999) = i,
// so the tone t of the 0..255 scale sits at index 16 t. A Gaussian bump of height gain / 100
// and sigma 16 x radius around 16 x centre, held within 0..1, then shaped by the sigmoidal
// contrast of strength 0.1 x level.
KxImage TonalBandLut(float centre, float level, float gain, float radius);

// The whole run on the buffers desc describes: 1 (grey) or 3 (RGB) input planes, one output
// sample per pixel. Throws NO_MEMORY_ERROR and IppStatus (the
// blur); a failure leaves the host's output rows as they were.
void RunTonalMask(const HostBufferDesc* desc, const TonalMaskSettings* settings);

// args->mask = the tonal-range mask of args->input. RunTonalMask gives the host what this
// gives for the input imported and divided by the full scale, multiplied by it and exported.
void OmbrivaneWrapperMP(TonalMaskArgs* args);
