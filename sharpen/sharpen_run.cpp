#include "sharpen/sharpen_run.h"

#include <cassert>
#include <memory>
#include <vector>

#include "image/gaussian_blur.h"
#include "image/row_blocks.h"
#include "platform/prims/init.h"
#include "platform/prims/memory.h"
#include "sharpen/luminance_kernels.h"
#include "sharpen/unsharp_kernels.h"

namespace {

constexpr float kPercent = 0.01f;
constexpr float kPerLevel = 1.0f / 255.0f;
constexpr int32_t kBlurFactor = 4;

float* PlaneData(KxImage& image) { return image.planes[0]; }

// The kernels take one step, in floats, for every plane of a call.
int32_t KernelStep(const KxImage& image) { return image.StepInFloats(); }

// The tonal mask's weight of one tone: 0 percent keeps its full sharpening, 100 removes it.
float ToneWeight(float percent) { return (-kPercent * percent) + 1.0f; }

struct Weights {
  bool tonal;
  float shadows, midtones, highlights;
};

// ---- Algorithm: the steps of a run, each over whatever rows it is given. Every step is per
// pixel, so running it over a block of rows gives those rows exactly what a run over the
// whole image gives them.

// The rows a step works on: how many, their width, and the one row step (in floats) of every
// plane of the call.
struct Rows {
  int32_t rows, columns, step;
};

// A threshold above 0 limits the pass to pixels that differ from their blur by more than it.
void UnsharpPass(float* destination, const float* source, const float* blur, const Rows& r,
                 float amount, float threshold) {
  if (threshold > 0.0f) {
    ApplyUnsharpMaskPhotoshopKx(destination, source, blur, r.rows, r.columns, r.step, amount,
                                threshold);
  } else {
    ApplyUnsharpMaskKx(destination, source, blur, r.rows, r.columns, r.step, amount);
  }
}

void ApplyTonalMask(float* sharpened, const float* unsharpened, const Rows& r, const Weights& w) {
  ApplyTonalMaskKx(sharpened, unsharpened, sharpened, r.rows, r.columns, r.step, w.shadows,
                   w.midtones, w.highlights);
}

// channel = channel x (1 - o) + sharpened x o, each product rounded before the sum;
// sharpened keeps sharpened x o.
void MixOverChannel(KxImage& channel, KxImage& sharpened, float opacity) {
  sharpened.MultiplyByConstant(opacity);
  channel.MultiplyByConstant(1.0f - opacity);
  channel.AddImage(sharpened);
}

// ---- The dark and light blurs of one plane, handed out by block of rows. A plane blurred
// twice at one radius comes out the same both times, so when the radii agree the light pass
// reads the dark pass's blur.
class DarkLightBlurs {
 public:
  DarkLightBlurs(const KxImage& source, const DarkLightSettings& s, int32_t threads)
      : dark_(source, s.darkRadius, kBlurFactor, threads) {
    if (!(s.lightRadius == s.darkRadius)) {
      light_ = std::make_unique<PyramidBlurRows>(source, s.lightRadius, kBlurFactor, threads);
    }
  }
  bool Shared() const { return !light_; }
  const PyramidBlurRows& Dark() const { return dark_; }
  const PyramidBlurRows& Light() const { return light_ ? *light_ : dark_; }

 private:
  PyramidBlurRows dark_;
  std::unique_ptr<PyramidBlurRows> light_;
};

// Scratch planes of one block: the dark blur's rows, the light blur's rows, and the dark
// pass's result, which the combination then overwrites with the sharpened rows.
constexpr int32_t kDarkBlur = 0, kLightBlur = 1, kSharpened = 2, kWorkPlanes = 3;

// work[kSharpened] = the double unsharp mask of the rows of source starting at firstRow,
// through the other planes of `work` (rows at the kernels' step); returns work[kSharpened].
float* DoubleUnsharpMaskRows(const float* source, const DarkLightBlurs& blurs, float* const work[kWorkPlanes],
                             int32_t firstRow, const Rows& r, int32_t thread, const DarkLightSettings& s) {
  const float* darkBlur = blurs.Dark().Rows(firstRow, r.rows, work[kDarkBlur], thread);
  float* dark = work[kSharpened];
  UnsharpPass(dark, source, darkBlur, r, s.darkAmount, s.darkThreshold);
  // The light pass writes over its own blur's rows, or beside the blur it shares with the
  // dark pass.
  const float* lightBlur =
      blurs.Shared() ? darkBlur : blurs.Light().Rows(firstRow, r.rows, work[kLightBlur], thread);
  float* light = work[kLightBlur];
  UnsharpPass(light, source, lightBlur, r, s.lightAmount, s.lightThreshold);
  BrelAuxSseKx(dark, source, dark, light, r.rows, r.columns, r.step);
  return dark;
}

// ---- Schedule: where the colour rows come from and go to, and the per-thread scratch.

// Where a run's colour rows live: in the image, or only in the host's rows, which a pass then
// converts into float block by block on the way in and back on the way out.
struct ColourRows {
  KxImage* image;              // the colour planes, or null when they are not kept
  const HostBufferDesc* desc;  // the host's rows, or null for a run in memory
  PlaneSize size;
  int32_t channels;
};

// What one thread of a pass works in: block-high planes of the image's width (so they share
// its row step) for the sharpened rows and, when the colour planes are not kept, for the
// block's colour rows; and the host-format temporaries of 8-bit and 16-bit three-sample rows.
// Made on the calling thread before a pass writes anything, so that running out of memory
// leaves the host's rows alone.
struct Scratch {
  Scratch(const ColourRows& c, int32_t rows, int32_t workPlanes)
      : work(c.size.width, rows, workPlanes),
        colour(c.size.width, rows, c.image ? 0 : c.channels),
        host(c.desc ? c.desc->depthCode : kHostDepth32f, c.desc ? c.channels : 0, c.size.width, rows) {}
  KxImage work;
  KxImage colour;  // empty when the colour planes are kept
  HostTempPlanes host;
};

using ScratchSet = std::vector<std::unique_ptr<Scratch>>;

ScratchSet MakeScratch(const ColourRows& c, const std::vector<RowBlock>& blocks, int32_t threads,
                       int32_t workPlanes) {
  ScratchSet set;
  for (int32_t t = 0; t < threads; ++t) set.push_back(std::make_unique<Scratch>(c, MaxBlockRows(blocks), workPlanes));
  return set;
}

// The block's colour rows, `channels` planes: a view of the image's rows, or the scratch's
// colour planes holding the host's rows, scaled.
KxImage LoadColour(const ColourRows& c, const RowBlock& b, Scratch& s) {
  if (c.image) return c.image->RegionView(0, b.firstRow, c.size.width, b.rows);
  KxImage v = s.colour.RegionView(0, 0, c.size.width, b.rows);
  ImportScaled(v, s.host, HostRowAt(c.desc->inData, c.desc->inRowBytes, b.firstRow), c.desc->inRowBytes,
               c.desc->depthCode);
  return v;
}

// The block's colour rows v into the host's output rows (a run in memory keeps them).
void StoreColour(const ColourRows& c, const RowBlock& b, KxImage& v, Scratch& s) {
  if (!c.desc) return;
  ExportScaled(v, s.host, HostRowAt(c.desc->outData, c.desc->outRowBytes, b.firstRow), c.desc->outRowBytes,
               c.desc->depthCode);
}

// ---- The two ways.

void SharpenLuminance(const ColourRows& c, const DarkLightSettings& settings, const Weights& weights, float opacity) {
  const int32_t width = c.size.width;
  const std::vector<RowBlock> blocks = PassBlocks(width, c.size.height);
  const int32_t threads = PassThreads(blocks);
  ScratchSet scratch = MakeScratch(c, blocks, threads, kWorkPlanes);
  KxImage y(c.size, 1);
  const int32_t step = KernelStep(y);
  assert(KernelStep(scratch[0]->work) == step && (!c.image || KernelStep(*c.image) == step));
  // Y = 0.25 R + 0.5 G + 0.25 B.
  ForEachRowBlock(blocks, threads, [&](const RowBlock& b, int32_t t) {
    KxImage rgb = LoadColour(c, b, *scratch[t]);
    ExtractYChannelKx(y.Row(0, b.firstRow), rgb.planes[0], rgb.planes[1], rgb.planes[2], b.rows, width, step);
  });
  const DarkLightBlurs blurs(y, settings, threads);
  // Y2, Y sharpened (in the dark scratch plane) and limited by tone; its change is added to
  // R, G and B with the opacity.
  ForEachRowBlock(blocks, threads, [&](const RowBlock& b, int32_t t) {
    KxImage& work = scratch[t]->work;
    const Rows r{b.rows, width, step};
    const float* yRows = y.Row(0, b.firstRow);
    float* y2 = DoubleUnsharpMaskRows(yRows, blurs, work.planes, b.firstRow, r, t, settings);
    if (weights.tonal) ApplyTonalMask(y2, yRows, r, weights);
    KxImage rgb = LoadColour(c, b, *scratch[t]);
    SetYChannelOutputKx(rgb.planes[0], rgb.planes[1], rgb.planes[2], yRows, y2, b.rows, width, step, opacity);
    StoreColour(c, b, rgb, *scratch[t]);
  });
}

// c.image holds the colour planes (read from the host first when c.desc is set).
void SharpenEachChannel(const ColourRows& c, const DarkLightSettings& settings, const Weights& weights,
                        float opacity) {
  KxImage& image = *c.image;
  const int32_t width = c.size.width, step = KernelStep(image);
  const std::vector<RowBlock> blocks = PassBlocks(width, c.size.height);
  const int32_t threads = PassThreads(blocks);
  ScratchSet scratch = MakeScratch(c, blocks, threads, kWorkPlanes);
  if (c.desc) {
    ForEachRowBlock(blocks, threads, [&](const RowBlock& b, int32_t t) {
      KxImage v = image.RegionView(0, b.firstRow, width, b.rows);
      ImportScaled(v, scratch[t]->host, HostRowAt(c.desc->inData, c.desc->inRowBytes, b.firstRow),
                   c.desc->inRowBytes, c.desc->depthCode);
    });
  }
  // The channels are sharpened one after the other, each blurred as a whole plane; the host's
  // rows go out with the last channel's pass.
  for (int32_t ch = 0; ch < c.channels; ++ch) {
    KxImage channel = image.ChannelView(ch);
    const DarkLightBlurs blurs(channel, settings, threads);
    const bool last = ch == c.channels - 1;
    ForEachRowBlock(blocks, threads, [&](const RowBlock& b, int32_t t) {
      KxImage& work = scratch[t]->work;
      const Rows r{b.rows, width, step};
      const float* x = image.Row(ch, b.firstRow);
      float* s = DoubleUnsharpMaskRows(x, blurs, work.planes, b.firstRow, r, t, settings);
      if (weights.tonal) ApplyTonalMask(s, x, r, weights);
      KxImage sharpened = work.ChannelView(kSharpened).RegionView(0, 0, width, b.rows);
      KxImage channelRows = channel.RegionView(0, b.firstRow, width, b.rows);
      MixOverChannel(channelRows, sharpened, opacity);
      if (last) {
        KxImage v = image.RegionView(0, b.firstRow, width, b.rows);
        StoreColour(c, b, v, *scratch[t]);
      }
    });
  }
}

struct RunSettings {
  Weights weights;
  float opacity;
  DarkLightSettings darkLight;
};

RunSettings ScaleSettings(const SharpenSettings& s) {
  return {{s.shadows > 0.0f || s.midtones > 0.0f || s.highlights > 0.0f, ToneWeight(s.shadows), ToneWeight(s.midtones),
           ToneWeight(s.highlights)},
          kPercent * s.opacity,
          {kPercent * s.darkAmount, s.darkRadius, kPerLevel * s.darkThreshold, kPercent * s.lightAmount, s.lightRadius,
           kPerLevel * s.lightThreshold}};
}

// Three or more planes with channel mode 1 take the luminance way; anything else each channel.
// A grey image has no colour planes to share a luminance change: its one plane is sharpened
// like a colour channel.
bool LuminanceWay(int32_t planes, const SharpenSettings& s) { return planes >= 3 && s.channelMode == 1; }

void Sharpen(const ColourRows& c, const SharpenSettings& s) {
  const RunSettings r = ScaleSettings(s);
  if (LuminanceWay(c.channels, s)) {
    SharpenLuminance(c, r.darkLight, r.weights, r.opacity);
  } else {
    SharpenEachChannel(c, r.darkLight, r.weights, r.opacity);
  }
}

}  // namespace

void DoubleUnsharpMask(KxImage& source, KxImage& output, const DarkLightSettings* settings) {
  const DarkLightBlurs blurs(source, *settings, 1);
  const KxImage blurRows(source.Size(), 2);
  float* const work[kWorkPlanes] = {blurRows.planes[0], blurRows.planes[1], PlaneData(output)};
  const Rows r{source.Height(), source.Width(), KernelStep(source)};
  DoubleUnsharpMaskRows(PlaneData(source), blurs, work, 0, r, 0, *settings);
}

void RunSharpenJob(SharpenJob* job) {
  PrimsInit();
  KxImage& image = *job->image;
  const int32_t channels = image.ChannelCount() < 3 ? image.ChannelCount() : 3;
  if (channels < 1) return;
  Sharpen({&image, nullptr, image.Size(), channels}, job->settings);
}

void RunSharpen(const HostBufferDesc* desc, const SharpenSettings* settings) {
  PrimsInit();
  // Planes freed during the run serve its later planes; all of it goes back when it ends.
  const PrimsRunMemory runMemory;
  if (desc->width < 1 || desc->height < 1 || desc->planeCount < 1) return;
  assert(desc->planeCount != 2);
  const int32_t planes = desc->planeCount < 3 ? desc->planeCount : 3;
  const PlaneSize size{desc->width, desc->height};
  // The luminance way reads the colour planes only block by block, so they are not kept:
  // each block is converted from the host's rows when it is needed.
  if (LuminanceWay(planes, *settings)) {
    Sharpen({nullptr, desc, size, planes}, *settings);
    return;
  }
  KxImage image(size, planes);
  Sharpen({&image, desc, size, planes}, *settings);
}
