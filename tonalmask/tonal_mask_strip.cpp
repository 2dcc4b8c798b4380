#include "tonalmask/tonal_mask_strip.h"

#include <algorithm>
#include <cmath>

#include "platform/prims/init.h"

const float YCoCgTwist[3][4] = {
    {0.25f, 0.5f, 0.25f, 0.0f},
    {-0.25f, 0.5f, -0.25f, 0.0f},
    {0.5f, 0.0f, -0.5f, 0.0f},
};

namespace {

void FillPlane(KxImage& m, float v) {
  for (int32_t y = 0; y < m.height; ++y) std::fill_n(m.Row(0, y), m.width, v);
}

// A grey image, with or without its transparency plane, has only its grey to offer.
int32_t EffectiveMode(int32_t mode, int32_t channels) {
  return channels < 3 ? int32_t(kTonalFirstChannel) : mode;
}

// Modes 1 to 4 from the YCoCg form of the input.
void DeriveFromYCoCg(KxImage& in, KxImage& m, int32_t mode, TonalScratch& scratch) {
  KxImage t = scratch.Colour(m.height);
  t.ApplyColourTwist(in, YCoCgTwist);
  KxImage y = t.ChannelView(0), cg = t.ChannelView(1), co = t.ChannelView(2);
  switch (mode) {
    case kTonalLuma:
      m.CopyFrom(y);
      break;
    case kTonalChroma: {
      KxImage a = scratch.Squares(m.height);
      a = co * co;
      m = cg * cg;
      m.AddImage(a);
      m.SqrtInPlace();
      m.MultiplyByConstant(2.0f);
      m.ClampToRange(1.0f);
      break;
    }
    case kTonalGreenMagenta:
      m = cg + 0.5f;
      break;
    default:  // kTonalOrangeBlue
      m = co + 0.5f;
      break;
  }
}

// Modes 5 to 7 from the L*a*b* form of the input, each mapped onto 0..1. L* alone needs
// neither a* nor b*: it is converted straight into the mask, which gives the same bits.
void DeriveFromLab(KxImage& in, KxImage& m, int32_t mode, TonalScratch& scratch) {
  if (mode == kTonalLightness) {
    m.RgbToLightness(in);
    m = m / 100.0f;
    return;
  }
  KxImage t = scratch.Colour(m.height);
  t.RgbToLab(in, scratch.LabWork(), scratch.LabWorkStep());
  KxImage channel = t.ChannelView(mode - kTonalLightness);
  switch (mode) {
    case kTonalLabA:
      m = channel + 87.0f;
      m.DivideByConstant(186.0f);
      break;
    default:  // kTonalLabB
      m = channel + 108.0f;
      m.DivideByConstant(203.0f);
      break;
  }
}

void DeriveBrightness(KxImage& in, KxImage& m, TonalScratch& scratch) {
  KxImage a = scratch.Squares(m.height);
  a = in * in;
  KxImage r2 = a.ChannelView(0), g2 = a.ChannelView(1), b2 = a.ChannelView(2);
  r2.MultiplyByConstant(2.0f);
  g2.MultiplyByConstant(3.0f);
  m = r2 + g2;
  m.AddImage(b2);
  m.DivideByConstant(6.0f);
  m.SqrtInPlace();
}

// Pixels of one block of rows: the input's planes, the colour temporaries and the mask rows
// of a block stay within a core's own cache while its steps run one after the other.
constexpr int32_t kBlockPixels = 1 << 15;

// work(inRows, maskRows) for consecutive blocks of rows of a strip, top to bottom. Every step
// of the mask is a function of each pixel alone, so cutting the strip changes no value.
template <class Work>
void ForEachRowBlock(KxImage& in, KxImage& m, Work&& work) {
  const int32_t rows = TonalBlockRows(m.width);
  for (int32_t y = 0; y < m.height; y += rows) {
    const int32_t h = std::min(rows, m.height - y);
    KxImage inRows = in.RegionView(0, y, in.width, h);
    KxImage maskRows = m.RegionView(0, y, m.width, h);
    work(inRows, maskRows);
  }
}

}  // namespace

int32_t TonalBlockRows(int32_t width) { return std::max(1, kBlockPixels / std::max(width, 1)); }

TonalScratch::TonalScratch(int32_t mode, int32_t channels, int32_t width, int32_t rows) {
  switch (EffectiveMode(mode, channels)) {
    case kTonalChroma:
      squares_.Allocate(width, rows, 1);
      colour_.Allocate(width, rows, 3);
      break;
    case kTonalLuma:
    case kTonalGreenMagenta:
    case kTonalOrangeBlue:
      colour_.Allocate(width, rows, 3);
      break;
    case kTonalLabA:
    case kTonalLabB:
      colour_.Allocate(width, rows, 3);
      lab_ = TakeWorkPlaneC3(width, rows, &labStep_);
      break;
    case kTonalBrightness:
      squares_.Allocate(width, rows, 3);
      break;
    default:
      break;
  }
}

KxImage TonalScratch::Colour(int32_t rows) {
  return colour_.IsEmpty() ? KxImage() : colour_.RegionView(0, 0, colour_.width, rows);
}

KxImage TonalScratch::Squares(int32_t rows) {
  return squares_.IsEmpty() ? KxImage() : squares_.RegionView(0, 0, squares_.width, rows);
}

void DeriveTonalChannel(KxImage& in, KxImage& m, int32_t mode) {
  TonalScratch scratch(mode, in.channels, m.width, m.height);
  DeriveTonalChannel(in, m, mode, scratch);
}

void DeriveTonalChannel(KxImage& in, KxImage& m, int32_t mode, TonalScratch& scratch) {
  mode = EffectiveMode(mode, in.channels);
  switch (mode) {
    case kTonalFirstChannel:
      m.CopyFrom(in);  // as many channels as m has: channel 0
      break;
    case kTonalLuma:
    case kTonalChroma:
    case kTonalGreenMagenta:
    case kTonalOrangeBlue:
      DeriveFromYCoCg(in, m, mode, scratch);
      break;
    case kTonalLightness:
    case kTonalLabA:
    case kTonalLabB:
      DeriveFromLab(in, m, mode, scratch);
      break;
    case kTonalRed:
    case kTonalGreen:
    case kTonalBlue: {
      KxImage channel = in.ChannelView(mode - kTonalRed);
      m.CopyFrom(channel);
      break;
    }
    case kTonalBrightness:
      DeriveBrightness(in, m, scratch);
      break;
    default:
      // An unknown mode (from a script or an old block) still leaves a defined mask.
      FillPlane(m, 0.0f);
      break;
  }
}

TonalRange TonalRangeOf(const KxImage& m) { return {m.MinValue(), m.MaxValue()}; }

// A NaN bound stands for a block without a number: the other block's bound holds then.
TonalRange WidenTonalRange(TonalRange a, TonalRange b) {
  if (a.lo != a.lo || b.lo < a.lo) a.lo = b.lo;
  if (a.hi != a.hi || b.hi > a.hi) a.hi = b.hi;
  return a;
}

void LookUpTonalBand(KxImage& m, const KxImage& lut) { m.ApplyLut(lut.planes[0], lut.width); }

void StretchAndLookUp(KxImage& m, const KxImage& lut, TonalRange stretch) {
  m.NormalizeRange(stretch.lo, stretch.hi);
  LookUpTonalBand(m, lut);
}

TonalRange TonalMaskBlock(KxImage& in, KxImage& m, const KxImage& lut, int32_t mode, uint8_t autoLevels,
                          TonalScratch& scratch) {
  DeriveTonalChannel(in, m, mode, scratch);
  if (autoLevels) return TonalRangeOf(m);
  LookUpTonalBand(m, lut);
  return {};
}

TonalRange TonalMaskStrip(const TonalStripArgs* args) {
  PrimsInit();
  KxImage& m = *args->maskStrip;
  if (m.height <= 0) return {};
  TonalScratch scratch(args->mode, args->inputStrip->channels, m.width,
                       std::min(TonalBlockRows(m.width), m.height));
  // The channel of a block goes through the table while its rows are still in cache, unless
  // the look-up has to wait for the range of the whole image.
  TonalRange range{std::nanf(""), std::nanf("")};
  ForEachRowBlock(*args->inputStrip, m, [&](KxImage& in, KxImage& rows) {
    range = WidenTonalRange(range, TonalMaskBlock(in, rows, *args->lut, args->mode, args->autoLevels, scratch));
  });
  if (args->autoLevels) return range;
  return {};
}

void MapTonalStrip(const TonalStripArgs* args, TonalRange stretch) {
  KxImage& m = *args->maskStrip;
  ForEachRowBlock(m, m, [&](KxImage&, KxImage& rows) { StretchAndLookUp(rows, *args->lut, stretch); });
}
