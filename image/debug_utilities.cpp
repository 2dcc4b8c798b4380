// Development aids: guide lines burnt into an image, a packed export and a text listing.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "image/KxImage.h"

KxImage::KxImage(DebugImageTag) { Allocate(PlaneSize{1, 1}, 1); }

namespace {

// Zeros pixels first .. first + count - 1 of row y in every plane, cut to the row, so a
// thickness beyond half the width (which would run past the row's end) stays in the image.
void ZeroRun(KxImage& image, int32_t y, int32_t first, int32_t count) {
  const int32_t begin = std::max(first, 0);
  const int32_t end = int32_t(std::min<int64_t>(int64_t(first) + count, image.width));
  if (begin >= end) return;
  for (int32_t c = 0; c < image.channels; ++c) {
    std::fill(image.Row(c, y) + begin, image.Row(c, y) + end, 0.0f);
  }
}

// One diagonal: the run starts at pos, which moves right by width / height per row while a
// further step still leaves the run (and the step) inside the row.
template <class RowOf>
void DrawDiagonal(KxImage& image, int32_t a, RowOf rowOf) {
  const float e = float(image.width) / float(image.height);
  float pos = 0.0f;
  for (int32_t y = 0; y < image.height; ++y) {
    if (a > 0) ZeroRun(image, rowOf(y), int32_t(pos), a);
    if (float(image.width) > pos + (float(a) + e)) pos = pos + e;
  }
}

}  // namespace

void KxImage::DrawGrid(int32_t a) {
  if (IsEmpty() || height <= 0 || width <= 0) return;
  DrawDiagonal(*this, a, [](int32_t y) { return y; });
  DrawDiagonal(*this, a, [this](int32_t y) { return height - 1 - y; });
  if (a > 1) {
    const int32_t c0 = width / 2;
    for (int32_t y = height - 1; y >= 0; --y) ZeroRun(*this, y, c0 + 1, a - 1);
  }
}

void KxImage::CopyToBuffer(float* buffer) const {
  if (IsEmpty() || height <= 0 || width <= 0) return;
  const int64_t step = StepInFloats();
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t y = 0; y < height; ++y)
      buffer = std::copy(planes[c] + y * step, planes[c] + y * step + width, buffer);
}

void KxImage::DumpToText(std::ostream& out) const {
  char line[400];  // the widest float with 30 decimals needs under 80
  std::snprintf(line, sizeof line, "%u\n%u\n1\n", unsigned(height), unsigned(width));
  out << line;
  if (!IsEmpty()) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        std::snprintf(line, sizeof line, "%1.30f\n", double(PixelAt(0, x, y)));
        out << line;
      }
  }
  out.flush();
}
