#include "tonalmask/tonal_mask_strip.h"

#include <algorithm>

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

// Modes 1 to 4 from the YCoCg form of the input.
void DeriveFromYCoCg(KxImage& in, KxImage& m, int32_t mode) {
  KxImage t;
  t.ApplyColourTwist(in, YCoCgTwist);
  KxImage y = t.ChannelView(0), cg = t.ChannelView(1), co = t.ChannelView(2);
  switch (mode) {
    case kTonalLuma:
      m.CopyFrom(y);
      break;
    case kTonalChroma: {
      KxImage a = co * co;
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

// Modes 5 to 7 from the L*a*b* form of the input, each mapped onto 0..1.
void DeriveFromLab(KxImage& in, KxImage& m, int32_t mode) {
  KxImage t;
  t.RgbToLab(in);
  KxImage channel = t.ChannelView(mode - kTonalLightness);
  switch (mode) {
    case kTonalLightness:
      m = channel / 100.0f;
      break;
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

void DeriveBrightness(KxImage& in, KxImage& m) {
  KxImage a = in * in;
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
  const int32_t rows = std::max(1, kBlockPixels / std::max(m.width, 1));
  for (int32_t y = 0; y < m.height; y += rows) {
    const int32_t h = std::min(rows, m.height - y);
    KxImage inRows = in.RegionView(0, y, in.width, h);
    KxImage maskRows = m.RegionView(0, y, m.width, h);
    work(inRows, maskRows);
  }
}

}  // namespace

void DeriveTonalChannel(KxImage& in, KxImage& m, int32_t mode) {
  // A grey image, with or without its transparency plane, has only its grey to offer.
  if (in.channels < 3) mode = kTonalFirstChannel;
  switch (mode) {
    case kTonalFirstChannel:
      m.CopyFrom(in);  // as many channels as m has: channel 0
      break;
    case kTonalLuma:
    case kTonalChroma:
    case kTonalGreenMagenta:
    case kTonalOrangeBlue:
      DeriveFromYCoCg(in, m, mode);
      break;
    case kTonalLightness:
    case kTonalLabA:
    case kTonalLabB:
      DeriveFromLab(in, m, mode);
      break;
    case kTonalRed:
    case kTonalGreen:
    case kTonalBlue: {
      KxImage channel = in.ChannelView(mode - kTonalRed);
      m.CopyFrom(channel);
      break;
    }
    case kTonalBrightness:
      DeriveBrightness(in, m);
      break;
    default:
      // An unknown mode (from a script or an old block) still leaves a defined mask.
      FillPlane(m, 0.0f);
      break;
  }
}

TonalRange TonalMaskStrip(const TonalStripArgs* args) {
  PrimsInit();
  KxImage& m = *args->maskStrip;
  // The channel of a block goes through the table while its rows are still in cache, unless
  // the look-up has to wait for the range of the whole image.
  ForEachRowBlock(*args->inputStrip, m, [&](KxImage& in, KxImage& rows) {
    DeriveTonalChannel(in, rows, args->mode);
    if (!args->autoLevels) rows.ApplyLut(args->lut->planes[0], args->lut->width);
  });
  if (args->autoLevels) return {m.MinValue(), m.MaxValue()};
  return {};
}

void MapTonalStrip(const TonalStripArgs* args, TonalRange stretch) {
  KxImage& m = *args->maskStrip;
  ForEachRowBlock(m, m, [&](KxImage&, KxImage& rows) {
    rows.NormalizeRange(stretch.lo, stretch.hi);
    rows.ApplyLut(args->lut->planes[0], args->lut->width);
  });
}
