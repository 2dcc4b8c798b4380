// One Brelloc run: the host's input rows become planar floats, the double unsharp mask
// sharpens them, and the result goes back into the host's output rows.
//
// Only what a blur reads is kept as whole planes (the luminance plane, or the colour planes
// when each channel is sharpened, and the reduced copies the wide blurs work on); every other
// step runs block of rows by block of rows on all threads, from the host's rows to the host's
// rows, each block passing through every step while it is in cache. The steps are per pixel,
// so the blocks give the bits of whole-plane steps.
//
// Failures are exceptions (NO_MEMORY_ERROR, IppStatus thrown by the blur) that reach the
// caller after the run's images are released; until the output is written, the host's output
// rows stay untouched. No setting is checked: values outside their usual ranges are used as
// they are (an opacity above 100 extrapolates).
#pragma once

#include <cstdint>

#include "image/KxImage.h"
#include "image/host_transfer.h"

// The settings as the user gives them: percent, pixels, levels on the 0..255 scale. Their
// defaults live with the filter's scripting keys.
struct SharpenSettings {
  int32_t channelMode;  // 1: sharpen the luminance plane; anything else: each channel
  float darkAmount;
  float darkRadius;
  float darkThreshold;
  float lightAmount;
  float lightRadius;
  float lightThreshold;
  float shadows;
  float midtones;
  float highlights;
  float opacity;
};

// The image being sharpened (red, green, blue; or one grey plane) and its settings, unscaled.
struct SharpenJob {
  KxImage* image = nullptr;
  SharpenSettings settings;
};

// What one plane's double unsharp mask takes: amounts as factors, radii in pixels,
// thresholds on the 0..1 scale.
struct DarkLightSettings {
  float darkAmount;
  float darkRadius;
  float darkThreshold;
  float lightAmount;
  float lightRadius;
  float lightThreshold;
};

// The host area of desc sharpened from inData into outData: rows of one grey sample or of
// three colour samples per pixel (the transfer has no form for two). An empty area leaves
// the output alone.
void RunSharpen(const HostBufferDesc* desc, const SharpenSettings* settings);

// Sharpens the job's image in place. Three or more planes: with channelMode 1 the luminance
// way (the change of Y = 0.25 R + 0.5 G + 0.25 B is added to planes 0-2), otherwise each of
// planes 0-2 on its own, mixed over it with the opacity. One or two planes (grey) are always
// sharpened channel by channel, whatever channelMode says.
void RunSharpenJob(SharpenJob* job);

// output (one plane, source's size, allocated) = source (one plane: an image or a channel
// view) darkened by its dark unsharp mask and lightened by its light one, clamped to 0..1.
void DoubleUnsharpMask(KxImage& source, KxImage& output, const DarkLightSettings* settings);
