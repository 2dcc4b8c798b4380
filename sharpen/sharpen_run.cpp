#include "sharpen/sharpen_run.h"

#include <cassert>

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

// A threshold above 0 limits the pass to pixels that differ from their blur by more than it.
void UnsharpPass(KxImage& destination, KxImage& source, KxImage& blur, float amount,
                 float threshold) {
  const int32_t rows = source.Height(), columns = source.Width(), step = KernelStep(source);
  if (threshold > 0.0f) {
    ApplyUnsharpMaskPhotoshopKx(PlaneData(destination), PlaneData(source), PlaneData(blur), rows,
                                columns, step, amount, threshold);
  } else {
    ApplyUnsharpMaskKx(PlaneData(destination), PlaneData(source), PlaneData(blur), rows, columns,
                       step, amount);
  }
}

struct Weights {
  bool tonal;
  float shadows, midtones, highlights;
};

void ApplyTonalMask(KxImage& sharpened, KxImage& unsharpened, const Weights& w) {
  ApplyTonalMaskKx(PlaneData(sharpened), PlaneData(unsharpened), PlaneData(sharpened),
                   sharpened.Height(), sharpened.Width(), KernelStep(sharpened), w.shadows,
                   w.midtones, w.highlights);
}

void SharpenLuminance(KxImage& image, const DarkLightSettings& settings, const Weights& weights,
                      float opacity) {
  const int32_t rows = image.Height(), columns = image.Width(), step = KernelStep(image);
  KxImage y(image.Size(), 1);
  KxImage sharpened(image.Size(), 1);
  float* r = image.planes[0];
  float* g = image.planes[1];
  float* b = image.planes[2];
  ExtractYChannelKx(PlaneData(y), r, g, b, rows, columns, step);
  DoubleUnsharpMask(y, sharpened, &settings);
  if (weights.tonal) ApplyTonalMask(sharpened, y, weights);
  SetYChannelOutputKx(r, g, b, PlaneData(y), PlaneData(sharpened), rows, columns, step, opacity);
}

void SharpenEachChannel(KxImage& image, int32_t channels, const DarkLightSettings& settings,
                        const Weights& weights, float opacity) {
  KxImage sharpened(image.Size(), 1);
  for (int32_t ch = 0; ch < channels; ++ch) {
    KxImage channel = image.ChannelView(ch);
    DoubleUnsharpMask(channel, sharpened, &settings);
    if (weights.tonal) ApplyTonalMask(sharpened, channel, weights);
    // channel x (1 - o) + sharpened x o, each product rounded before the sum.
    sharpened.MultiplyByConstant(opacity);
    channel.MultiplyByConstant(1.0f - opacity);
    channel.AddImage(sharpened);
  }
}

}  // namespace

void DoubleUnsharpMask(KxImage& source, KxImage& output, const DarkLightSettings* settings) {
  KxImage dark(source.Size(), 1);
  KxImage blur;
  // One blur image serves both passes; the light pass overwrites it with its result.
  blur.GaussianBlurPyramid(source, settings->darkRadius, kBlurFactor);
  assert(KernelStep(blur) == KernelStep(source) && KernelStep(dark) == KernelStep(source));
  UnsharpPass(dark, source, blur, settings->darkAmount, settings->darkThreshold);
  blur.GaussianBlurPyramid(source, settings->lightRadius, kBlurFactor);
  UnsharpPass(blur, source, blur, settings->lightAmount, settings->lightThreshold);
  BrelAuxSseKx(PlaneData(output), PlaneData(source), PlaneData(dark), PlaneData(blur),
               source.Height(), source.Width(), KernelStep(source));
}

void RunSharpenJob(SharpenJob* job) {
  PrimsInit();
  const SharpenSettings& s = job->settings;
  const Weights weights = {s.shadows > 0.0f || s.midtones > 0.0f || s.highlights > 0.0f,
                           ToneWeight(s.shadows), ToneWeight(s.midtones),
                           ToneWeight(s.highlights)};
  const float opacity = kPercent * s.opacity;
  const DarkLightSettings settings = {kPercent * s.darkAmount,  s.darkRadius,
                                      kPerLevel * s.darkThreshold, kPercent * s.lightAmount,
                                      s.lightRadius,               kPerLevel * s.lightThreshold};
  KxImage& image = *job->image;
  if (image.ChannelCount() >= 3 && s.channelMode == 1) {
    SharpenLuminance(image, settings, weights, opacity);
  } else {
    // A grey image has no colour planes to share a luminance change: its one plane is
    // sharpened like a colour channel.
    const int32_t channels = image.ChannelCount() < 3 ? image.ChannelCount() : 3;
    SharpenEachChannel(image, channels, settings, weights, opacity);
  }
}

void RunSharpen(const HostBufferDesc* desc, const SharpenSettings* settings) {
  PrimsInit();
  // Planes freed during the run serve its later planes; all of it goes back when it ends.
  const PrimsRunMemory runMemory;
  if (desc->width < 1 || desc->height < 1 || desc->planeCount < 1) return;
  assert(desc->planeCount != 2);
  KxImage image(desc->width, desc->height, desc->planeCount < 3 ? desc->planeCount : 3);
  Pre(image, desc);
  SharpenJob job = {&image, *settings};
  RunSharpenJob(&job);
  Post(image, image, 0.0f, 0, desc, 0);
}
