// Rank and morphological filters: rectangular minimum and maximum, erosion and dilation with a
// structuring element, and the local-range filter built on them.
#include <limits>

#include "image/KxImage.h"
#include "image/work_memory.h"
#include "platform/prims/rank_filters.h"

namespace {

using RectFilter = IppStatus (*)(const float*, int32_t, float*, int32_t, PlaneSize, PlaneSize, int32_t, float,
                                 uint8_t*);
using MorphFilter = IppStatus (*)(const float*, int32_t, float*, int32_t, PlaneSize, int32_t, float, const uint8_t*,
                                  uint8_t*);

// Filters every plane of s into dst with a square window of side 2r+1, so r = 3 gives 7x7,
// replicating edge pixels. When dst is empty it first takes s's layout. One work buffer, sized for
// dst, serves every plane in turn.
void RankPlanes(KxImage& dst, const KxImage& s, int32_t r, RectFilter filter) {
  // This rejects a negative r, and any r for which 2r+1 would overflow int32, leaving dst
  // untouched.
  if (r < 0 || r > (std::numeric_limits<int32_t>::max() - 1) / 2) return;
  if (dst.IsEmpty()) dst.AllocateLike(s);
  const PlaneSize mask{2 * r + 1, 2 * r + 1};
  int32_t bufferSize = 0;
  // A nonzero status from the size query ends the call with dst unfiltered.
  if (FilterMinMaxGetBufferSize(dst.Size(), mask, kDataType32f, 1, &bufferSize)) return;
  const WorkBytes buffer = TakeWorkBytes(bufferSize);
  for (int32_t c = 0; c < dst.channels; ++c) {
    filter(s.planes[c], s.steps[c], dst.planes[c], dst.steps[c], dst.Size(), mask, kBorderReplicate, 0.0f,
           buffer.get());
  }
}

// With the border, a set-up the platform refuses is thrown; without it (plane 0, pixels around
// the area read from memory) the image is left as it was.
void MorphPlanes(KxImage& dst, const KxImage& s, const uint8_t* element, int32_t side, uint8_t withBorder,
                 MorphFilter filter) {
  if (dst.IsEmpty()) dst.AllocateLike(s);
  const PlaneSize mask{side, side};
  int32_t specSize = 0, bufferSize = 0;
  if (IppStatus st = MorphologyGetSize(dst.Size(), mask, kDataType32f, 1, &specSize, &bufferSize)) {
    if (withBorder) throw st;
    return;
  }
  const WorkBytes spec = TakeWorkBytes(specSize);
  const WorkBytes buffer = TakeWorkBytes(bufferSize);
  // The spec is built once from the element, read as a side x side mask, and is reused for every
  // plane.
  if (IppStatus st = MorphologyInit(dst.Size(), element, mask, kDataType32f, 1, spec.get())) {
    if (withBorder) throw st;
    return;
  }
  // Without the border only plane 0 is filtered. LocalRangeFilter therefore calls this on
  // single-plane channel views, one per plane.
  const int32_t planes = withBorder ? dst.channels : 1;
  const int32_t border = withBorder ? kBorderReplicate : kBorderInMem;
  for (int32_t c = 0; c < planes; ++c) {
    filter(s.planes[c], s.steps[c], dst.planes[c], dst.steps[c], dst.Size(), border, 0.0f, spec.get(),
           buffer.get());
  }
}

}  // namespace

void KxImage::MinFilter(const KxImage& s, int32_t r) { RankPlanes(*this, s, r, FilterMinBorder32f); }

void KxImage::MaxFilter(const KxImage& s, int32_t r) { RankPlanes(*this, s, r, FilterMaxBorder32f); }

void KxImage::Erode(const KxImage& s, const uint8_t* element, int32_t side, uint8_t withBorder) {
  MorphPlanes(*this, s, element, side, withBorder, ErodeBorder32f);
}

void KxImage::Dilate(const KxImage& s, const uint8_t* element, int32_t side, uint8_t withBorder) {
  MorphPlanes(*this, s, element, side, withBorder, DilateBorder32f);
}

// Per pixel, the result is v - e + v(1 - (m - e)), where m and e are the smoothed local maximum
// and minimum. For example, v = 0.5, m = 0.8, e = 0.2 gives 0.3 + 0.5 x 0.4 = 0.5.
void KxImage::LocalRangeFilter(const KxImage& s, int32_t r, uint8_t overlay) {
  const int32_t side = 2 * r + 1;
  // An all-ones square element makes dilation and erosion plain local maximum and minimum over the
  // window.
  const WorkBytes element = TakeWorkBytes(side * side);
  FillBytes(1, element.get(), side * side);
  // Working on a view inset by r lets the in-memory border of the morphology read real pixels
  // around it.
  KxImage v = const_cast<KxImage&>(s).InsetView(r);

  // The envelopes: local maximum and minimum of every plane, smoothed.
  KxImage m, e;
  m.AllocateLike(v);
  e.AllocateLike(v);
  for (int32_t c = 0; c < v.channels; ++c) {
    const KxImage plane = v.ChannelView(c);
    m.ChannelView(c).Dilate(plane, element.get(), side, 0);
    e.ChannelView(c).Erode(plane, element.get(), side, 0);
  }
  // Sigma is computed as 0.7r in single precision and then widened, so r = 10 gives 7.
  const double sigma = double(0.7f * float(r));
  m.RecursiveGaussian(m, sigma);
  e.RecursiveGaussian(e, sigma);

  // Everything below works 4 pixels in from the envelopes' edges.
  KxImage mi = m.InsetView(2), ei = e.InsetView(2);
  // mi and ei stay at inset 2 for the overlay blends. mi2, ei2 and vi are all at inset 4, so their
  // pixels line up.
  KxImage mi2 = mi.InsetView(2), ei2 = ei.InsetView(2);
  KxImage vi = v.InsetView(4);
  // t ends as (1 - (m - e)) x v. It is built in place by negation, adding 1, then multiplying by
  // v.
  KxImage t = mi2 - ei2;
  t.MultiplyByConstant(-1.0f);
  t.AddConstant(1.0f);
  t.MultiplyByImage(vi);
  // This becomes v - e before t is added, so the order of these two lines sets the sum.
  AssignExpression(vi - ei2);
  AddImage(t);

  // For any other overlay value the result stays unblended. The inset-2 views of mi and ei match
  // the area of this image.
  if (overlay == 1) {
    mi.InvertedBlurBlend(mi, float(r));
    ei.InvertedBlurBlend(ei, float(r));
    OverlayBlend(*this, mi.InsetView(2));
    OverlayBlend(*this, ei.InsetView(2));
  }
}
