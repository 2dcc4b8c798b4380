// Views: images whose planes lie inside another image's planes. A view shares its parent's
// pixels and steps array; a strip or region view keeps its plane addresses in itself, so that
// cutting one never allocates.
#include <cassert>

#include "image/KxImage.h"

namespace {

// Makes dst a view of src's planes, each moved by its own offset in floats (asked for only
// when src has planes, so an empty parent gives an empty view).
template <class OffsetOf>
void BuildView(KxImage& dst, KxImage& src, int32_t kind, PlaneSize size, OffsetOf offsetOf) {
  assert(src.channels <= kMaxImagePlanes);
  for (int32_t i = 0; i < src.channels; ++i) dst.viewPlanes[i] = src.planes[i] + offsetOf(i);
  dst.channels = src.channels;
  dst.planes = dst.viewPlanes;
  dst.steps = src.steps;
  dst.width = size.width;
  dst.height = size.height;
  dst.ownership = kind;
}

}  // namespace

void MakeStripView(KxImage& dst, KxImage& src, PlaneSize size, int32_t index, int32_t count, int32_t overlap) {
  const int32_t pitch = size.height - overlap;
  if (index == count - 1) size.height = src.height - (count - 1) * pitch;
  BuildView(dst, src, KindStrip, size, [&](int32_t) { return int64_t(index) * pitch * src.StepInFloats(); });
}

void InsetView(KxImage& dst, KxImage& src, int32_t mx, int32_t my) {
  const PlaneSize size{src.width - 2 * mx, src.height - 2 * my};
  BuildView(dst, src, KindStrip, size, [&](int32_t i) { return mx + int64_t(my) * (src.steps[i] / 4); });
}

void RegionView(KxImage& dst, KxImage& src, int32_t left, int32_t top, int32_t w, int32_t h) {
  BuildView(dst, src, KindRegion, PlaneSize{w, h}, [&](int32_t) { return left + int64_t(top) * src.StepInFloats(); });
}

KxImage KxImage::ChannelView(int32_t ch) {
  KxImage view;
  view.ownership = KindChannel;
  view.width = width;
  view.height = height;
  if (channels > 0) {
    view.channels = 1;
    view.planes = planes + ch;
    view.steps = steps + ch;
  }
  return view;
}

KxImage KxImage::InsetView(int32_t mx, int32_t my) {
  KxImage view;
  ::InsetView(view, *this, mx, my);
  return view;
}

KxImage KxImage::InsetView(int32_t m) { return InsetView(m, m); }

KxImage KxImage::RegionView(int32_t left, int32_t top, int32_t w, int32_t h) {
  KxImage view;
  ::RegionView(view, *this, left, top, w, h);
  return view;
}
