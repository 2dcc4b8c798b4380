// Composite and blend operations built from the per-plane arithmetic and the blurs. Brelloc's
// inverted-blur blend is in inverted_blur_blend.cpp, since Ombrivane carries its own.
#include "image/KxImage.h"
#include "platform/prims/parallel.h"

namespace {

bool SharesFirstPlane(const KxImage& a, const KxImage& b) {
  return !a.IsEmpty() && !b.IsEmpty() && a.planes[0] == b.planes[0];
}

// An operand that the destination overwrites before its last read: read from a copy then.
class StableOperand {
 public:
  StableOperand(const KxImage& dst, const KxImage& operand) : image_(&operand) {
    if (SharesFirstPlane(dst, operand)) {
      copy_.CopyFrom(operand);
      image_ = &copy_;
    }
  }
  const KxImage& operator*() const { return *image_; }

 private:
  KxImage copy_;
  const KxImage* image_;
};

void Clamp01(KxImage& img) { img.ThresholdInPlace(0.0f, 0.0f, 1.0f, 1.0f); }

// x -> 1 - x, as the negation and the addition of 1 that it is built from.
void OneMinus(KxImage& img) {
  img.MultiplyByConstant(-1.0f);
  img.AddConstant(1.0f);
}

// The overlay's upper branch, 1 - 2(1 - a)(1 - b), from 1 - b and 1 - a.
KxImage OverlayUpper(const KxImage& a, const KxImage& b) {
  KxImage p = b * -1.0f;
  p.AddConstant(1.0f);
  KxImage q = a * -1.0f;
  q.AddConstant(1.0f);
  p.MultiplyByImage(q);
  p.MultiplyByConstant(2.0f);
  OneMinus(p);
  return p;
}


}  // namespace

void KxImage::LocalContrast(const KxImage& source, float amount, float sigma, float t) {
  if (IsEmpty()) AllocateLike(source);
  const StableOperand stable(*this, source);
  const KxImage& s = *stable;
  KxImage g;
  g.GaussianBlurKx(s, sigma, 5, 1);
  KxImage p = s - g;  // positive detail
  Clamp01(p);
  KxImage n = g * -1.0f;  // negative detail: 1 - clamp((1 - g) + s)
  n.AddConstant(1.0f);
  n.AddImage(s);
  Clamp01(n);
  OneMinus(n);
  KxImage m;
  m.ThresholdFrom(p, t, 0.0f, t, 1.0f);
  if (s.channels > 1) {
    // A pixel passes only where it passes in every plane.
    KxImage m0 = m.ChannelView(0);
    for (int32_t c = 1; c < s.channels; ++c) m0.MultiplyByImage(m.ChannelView(c));
    for (int32_t c = 1; c < s.channels; ++c) m.ChannelView(c).CopyFrom(m0);
  }
  m.GaussianBlurKx(m, sigma, 5, 1);
  p.SubtractImage(n);
  p.MultiplyByConstant(amount / 100.0f);
  AssignExpression(s + p);
  Clamp01(*this);
  MultiplyByImage(m);
  OneMinus(m);
  m.MultiplyByImage(s);
  AddImage(m);
}

void KxImage::OverlayBlend(const KxImage& a, const KxImage& blend) {
  if (IsEmpty()) AllocateLike(a);
  KxImage c;
  c.CopyFrom(a);
  const StableOperand stable(*this, blend);
  const KxImage& b = *stable;
  AssignExpression(b * 2.0f);
  MultiplyByImage(c);  // 2ab
  KxImage p = OverlayUpper(c, b);
  KxImage q;
  q.ThresholdFrom(c, 0.5f, 0.0f, 0.5f, 1.0f);
  p.MultiplyByImage(q);
  OneMinus(q);
  MultiplyByImage(q);
  AddImage(p);
}

void KxImage::OverlayBlend(const BlendArgs* args) {
  if (IsEmpty()) AllocateLike(*args->first);
  const StableOperand stableA(*this, *args->first);
  const StableOperand stableB(*this, *args->second);
  const KxImage& a = *stableA;
  const KxImage& b = *stableB;
  AssignExpression(b * 2.0f);
  MultiplyByImage(a);
  KxImage p = OverlayUpper(a, b);
  KxImage k;
  k.ThresholdFrom(a, 0.5f, 1.0f, 0.5f, 0.0f);
  MultiplyByImage(k);
  OneMinus(k);
  p.MultiplyByImage(k);
  AddImage(p);
}

void KxImage::LinearLightBlend(const BlendArgs* args) {
  const KxImage& a = *args->first;
  const float w = args->weight;
  if (IsEmpty()) AllocateLike(a);
  const StableOperand stableB(*this, *args->second);
  const KxImage& b = *stableB;
  AssignExpression(a * 2.0f);
  AddImage(b);
  SubtractConstant(1.0f);
  MultiplyByConstant(w);
  KxImage t = b * (1.0f - w);
  AddImage(t);
}

void KxImage::HighPass(const KxImage& s, float sigma, int32_t factor) {
  if (SharesFirstPlane(*this, s)) throw IppStatus{kStsBadArgErr};
  if (IsEmpty()) AllocateLike(s);
  GaussianBlurPyramid(s, sigma, factor);
  AssignExpression(s - *this);
  AddConstant(0.5f);
}

void KxImage::GuidedFilter(const KxImage& s, int32_t r, float eps) {
  KxImage mean;
  mean.BoxFilter(s, r);
  KxImage w = s * s;
  KxImage v;
  v.BoxFilter(w, r);
  w.AssignExpression(mean * mean);
  v.SubtractImage(w);  // the local variance
  w.AssignExpression(v + eps);
  v.DivideByImage(w);  // a
  // A flat window with eps 0 gives 0 / 0: no variance to keep, so a = 0 and the mean stands.
  for (int32_t c = 0; c < v.channels; ++c) {
    kx::ParallelFor(v.height, [&](int64_t y) {
      float* a = v.Row(c, int32_t(y));
      const float* d = w.Row(c, int32_t(y));
      for (int32_t x = 0; x < v.width; ++x)
        if (d[x] == 0.0f) a[x] = 0.0f;
    });
  }
  w.BoxFilter(v, r);
  AssignExpression(w * s);
  OneMinus(v);
  v.MultiplyByImage(mean);  // b
  v.BoxFilter(v, r);
  AddImage(v);
}
