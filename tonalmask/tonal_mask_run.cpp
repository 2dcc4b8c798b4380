#include "tonalmask/tonal_mask_run.h"

#include <array>
#include <cassert>
#include <cmath>

#include "image/strip_geometry.h"
#include "image/whole_image_transfer.h"
#include "platform/prims/init.h"
#include "platform/prims/memory.h"
#include "platform/prims/parallel.h"
#include "tonalmask/tonal_mask_strip.h"

namespace {

// The host depth's full scale; 32-bit data is used as delivered.
float FullScaleOf(int32_t depthCode) {
  switch (depthCode) {
    case kHostDepth8u: return 255.0f;
    case kHostDepth16u: return 32768.0f;
    case kHostDepth32f: return 1.0f;
    default: return 0.0f;
  }
}

constexpr int32_t kMaxStrips = 4;

// The least lo and the greatest hi of the strips; a NaN never wins.
TonalRange CombinedRange(const std::array<TonalRange, kMaxStrips>& ranges, int32_t count) {
  TonalRange r = ranges[0];
  for (int32_t k = 1; k < count; ++k) {
    if (ranges[k].lo < r.lo) r.lo = ranges[k].lo;
    if (ranges[k].hi > r.hi) r.hi = ranges[k].hi;
  }
  return r;
}

}  // namespace

KxImage TonalBandLut(float centre, float level, float gain, float radius) {
  KxImage lut;
  lut.Allocate(kTonalBandLutSize, 1, 1);
  const float c16 = 16.0f * centre;
  const float r16 = 16.0f * radius;
  const float d = r16 * r16 + r16 * r16;
  const float g = 0.01f * gain;
  const float s = 0.1f * level;
  float* entry = lut.planes[0];
  for (int32_t i = 0; i < kTonalBandLutSize; ++i) {
    const float x = float(i) - c16;
    float v = std::exp(-(x * x) / d) * g;
    v = v < 1.0f ? v : 1.0f;  // NaN (0/0 at the centre of a zero radius) becomes 1
    v = v > 0.0f ? v : 0.0f;
    entry[i] = v;
  }
  lut.SigmoidalContrast(s);
  return lut;
}

void RunTonalMask(const HostBufferDesc* desc, const TonalMaskSettings* settings) {
  // The start selector asks the host for one grey or three colour planes only.
  assert(desc->planeCount == 1 || desc->planeCount == 3);
  PrimsInit();
  // Planes freed during the run serve its later planes; all of it goes back when it ends.
  const PrimsRunMemory runMemory;
  const float fullScale = FullScaleOf(desc->depthCode);
  KxImage input = ImportHostBuffer(desc);
  KxImage mask(input.Size(), 1);
  if (desc->depthCode != kHostDepth32f) input.DivideByConstant(fullScale);

  TonalMaskArgs args{&input,           &mask,          settings->centre,
                     settings->level,  settings->gain, settings->radius,
                     settings->blurSigma, settings->mode, settings->autoLevels};
  OmbrivaneWrapperMP(&args);

  if (desc->depthCode != kHostDepth32f) mask.MultiplyByConstant(fullScale);
  ExportHostBuffer(mask, desc);
}

// The algorithm: tonal channel -> (stretch to the image's range) -> band table -> (blur).
// The schedule: the channel, the stretch and the look-up run in 1 or 4 horizontal strips, one
// thread each; the stretch takes the range of the whole image and the blur runs over the
// whole mask, so that the mask does not depend on where the strips fall.
void OmbrivaneWrapperMP(TonalMaskArgs* args) {
  const KxImage lut = TonalBandLut(args->centre, args->level, args->gain, args->radius);
  KxImage& input = *args->input;
  KxImage& mask = *args->mask;
  const StripGeometry geometry = StripGeometry::For(input.height);
  const PlaneSize stripSize{input.width, geometry.rowsPerStrip};
  const int32_t count = geometry.stripCount;

  // Strip k on thread k of a region of its own size; the thread count of the calling thread
  // is left as the host had it.
  auto forEachStrip = [&](auto&& work) {
    kx::ParallelFor(
        count,
        [&](int64_t k) {
          KxImage inputStrip, maskStrip;
          MakeStripView(inputStrip, input, stripSize, int32_t(k), count, 0);
          MakeStripView(maskStrip, mask, stripSize, int32_t(k), count, 0);
          const TonalStripArgs strip{&inputStrip, &maskStrip, &lut, args->mode, args->autoLevels};
          work(strip, int32_t(k));
        },
        count);
  };

  std::array<TonalRange, kMaxStrips> ranges{};
  forEachStrip([&](const TonalStripArgs& strip, int32_t k) { ranges[k] = TonalMaskStrip(&strip); });
  if (args->autoLevels) {
    const TonalRange range = CombinedRange(ranges, count);
    forEachStrip([&](const TonalStripArgs& strip, int32_t) { MapTonalStrip(&strip, range); });
  }
  // NaN counts as no blur.
  if (args->blurSigma > 0.0f) mask.GaussianBlurKx(mask, args->blurSigma, 4);
}
