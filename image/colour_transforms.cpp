// Colour transforms on the first three planes: the 3 x 4 twist, RGB to L*a*b*, a CIE94-type
// colour difference and the tonal-mask blend. The last two are built from whole-plane
// operations, one per step, in the order the formulas have always been evaluated.
#include <algorithm>
#include <cmath>
#include <memory>

#include "image/KxImage.h"
#include "image/work_memory.h"
#include "platform/prims/colour.h"
#include "platform/prims/convert.h"

namespace {

// A view of channel c of an image that the operation only reads.
KxImage ReadView(const KxImage& image, int32_t c) { return const_cast<KxImage&>(image).ChannelView(c); }

}  // namespace

IppStatus KxImage::ApplyColourTwist(const KxImage& s, const float twist[3][4]) {
  if (IsEmpty()) AllocateLike(s);
  if (channels < s.channels) GrowChannels(s);
  // A missing plane on either side reaches the primitive as null, which refuses the call.
  const float* in[3] = {nullptr, nullptr, nullptr};
  float* out[3] = {nullptr, nullptr, nullptr};
  for (int32_t c = 0; c < 3; ++c) {
    if (c < s.channels) in[c] = s.planes[c];
    if (c < channels) out[c] = planes[c];
  }
  return ColorTwist32f_P3R(in, s.channels > 0 ? s.steps[0] : 0, out, channels > 0 ? steps[0] : 0, Size(), twist);
}

IppStatus KxImage::ApplyColourTwist(const float twist[3][4]) { return ApplyColourTwist(*this, twist); }

void KxImage::GrowChannels(const KxImage& other) {
  // Only an image that owns its planes can take more: a view's arrays belong to its parent.
  if (channels >= other.channels || ownership != KindOwned) return;
  const int32_t n = other.channels;
  std::unique_ptr<float*[]> p(new float*[n]());
  std::unique_ptr<int32_t[]> s(new int32_t[n]());
  std::copy_n(planes, channels, p.get());
  std::copy_n(steps, channels, s.get());
  ::AllocatePlanes(p.get() + channels, s.get() + channels, n - channels, Size());
  delete[] planes;
  delete[] steps;
  planes = p.release();
  steps = s.release();
  channels = n;
}

void KxImage::RgbToLab(const KxImage& s) {
  if (IsEmpty()) AllocateLike(s);
  if (channels < 3 || s.channels < 3) return;
  // Merged over this image's size, which is never larger than the source's; the work image
  // has exactly that size.
  int32_t step = 0;
  const WorkPlane work = TakeWorkPlaneC3(width, height, &step);
  RgbToLab(s, work.get(), step);
}

void KxImage::RgbToLab(const KxImage& s, float* work, int32_t workStep) {
  if (channels < 3 || s.channels < 3) return;
  const float* const in[3] = {s.planes[0], s.planes[1], s.planes[2]};
  float* const out[3] = {planes[0], planes[1], planes[2]};
  MergeP3C3_32f(in, s.steps[0], work, workStep, Size());
  RGBToLab32f_C3R(work, workStep, work, workStep, Size());
  SplitC3P3_32f(work, workStep, out, steps[0], Size());
}

void KxImage::RgbToLab() { RgbToLab(*this); }

void KxImage::RgbToLightness(const KxImage& s) {
  if (IsEmpty()) Allocate(s.Size(), 1);
  if (s.channels < 3) return;
  const float* const in[3] = {s.planes[0], s.planes[1], s.planes[2]};
  RGBToLabLightness32f_P3C1R(in, s.steps[0], planes[0], steps[0], Size());
}

void KxImage::ColourDistanceCie94(const KxImage& lab, const float reference[3], const float weights[3]) {
  const float lr = reference[0], ar = reference[1], br = reference[2];
  const float wH = weights[0], wC = weights[1], wL = weights[2];
  const KxImage l = ReadView(lab, 0), a = ReadView(lab, 1), b = ReadView(lab, 2);

  // (wL (L - Lr))^2
  KxImage t = l - lr;
  t.MultiplyByConstant(wL);
  if (IsEmpty()) Allocate(lab.Size(), 1);
  *this = t * t;

  // Chroma of the pixel and of the reference; SC and SH weigh by the pixel's.
  KxImage chroma = a * a;
  t = b * b;
  chroma.AddImage(t);
  chroma.SqrtInPlace();
  const float cr = std::sqrt(ar * ar + br * br);
  KxImage dC = chroma - cr;

  // + (wC dC / (1 + 0.045 C))^2
  KxImage weight = chroma * 0.045f;
  weight.AddConstant(1.0f);
  t = dC / weight;
  t.MultiplyByConstant(wC);
  t = t * t;
  AddImage(t);

  // dH^2 = (B - br)^2 + (A - ar)^2 - dC^2, not clamped at 0.
  KxImage dH = b - br;
  dH = dH * dH;
  t = a - ar;
  t = t * t;
  dH.AddImage(t);
  t = dC * dC;
  dH.SubtractImage(t);
  dH.SqrtInPlace();

  // + (wH dH / (1 + 0.015 C))^2
  weight = chroma * 0.015f;
  weight.AddConstant(1.0f);
  dH = dH / weight;
  dH.MultiplyByConstant(wH);
  dH = dH * dH;
  AddImage(dH);

  SqrtInPlace();
}

void KxImage::ColourDistanceCie94(const float reference[3], const float weights[3]) {
  KxImage distance;
  distance.ColourDistanceCie94(*this, reference, weights);
  KxImage plane0 = ChannelView(0);
  plane0.CopyFrom(distance);
}

void KxImage::TonalMaskBlend(const KxImage& s, const KxImage& processed, float shadows, float midtones,
                             float highlights) {
  KxImage w;
  w.CopyFrom(processed);
  if (IsEmpty()) AllocateLike(s);

  // Luma: Rec. 601 of three planes, otherwise plane 0 of a copy of the source.
  KxImage y;
  if (s.channels == 3) {
    y = ReadView(s, 0) * 0.299f;
    KxImage term = ReadView(s, 1) * 0.587f;
    y.AddImage(term);
    term = ReadView(s, 2) * 0.114f;
    y.AddImage(term);
  } else {
    y.CopyFrom(s);
  }

  // The weight, built in plane 0: s max(1 - 2Y, 0) + h max(2Y - 1, 0) + m (1 - |1 - 2Y|).
  {
    KxImage p = ChannelView(0);
    p = ReadView(y, 0) * 2.0f;
    KxImage t;
    t.CopyFrom(p);
    p.MultiplyByConstant(-1.0f);
    p.AddConstant(1.0f);
    p.ThresholdBelowFrom(p, 0.0f);
    t.SubtractConstant(1.0f);
    t.ThresholdBelowFrom(t, 0.0f);
    KxImage f = p + t;
    f.SubtractConstant(1.0f);
    f.MultiplyByConstant(-midtones);
    p.MultiplyByConstant(shadows);
    t.MultiplyByConstant(highlights);
    p.AddImage(t);
    p.AddImage(f);
    p.ClampToRange(1.0f);
    if (s.channels == 3) {
      for (int32_t c = 1; c < 3; ++c) {
        KxImage plane = ChannelView(c);
        plane.CopyFrom(p);
      }
    }
  }

  // w M + (1 - w) S
  KxImage g = *this * -1.0f;
  g.AddConstant(1.0f);
  g.MultiplyByImage(s);
  MultiplyByImage(w);
  AddImage(g);
}
