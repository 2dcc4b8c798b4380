/*
 * Holds an image as byte planes of one sample depth, with plane 4 set aside for a layer mask made
 * on demand. The constructors check the sizes and allocate each image plane, zeroing it row by row
 * in parallel unless told not to. Sample and SetSample compute a sample's row-major byte offset
 * and convert to and from double at the document's depth, and Fill and EnsureLayerMask build on
 * SetSample.
 */
#include "host/document.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host/host_threads.h"

namespace kxhost {

Document::Document(int32_t width, int32_t height, int32_t depth, int32_t planes)
    : Document(width, height, depth, planes, true) {}

Document::Document(int32_t width, int32_t height, int32_t depth, int32_t planes, Unwritten)
    : Document(width, height, depth, planes, false) {}

Document::Document(int32_t width, int32_t height, int32_t depth, int32_t planes, bool zero)
    : width_(width), height_(height), depth_(depth), planes_(planes) {
  if (width < 0 || height < 0) throw std::invalid_argument("document size is negative");
  if (depth != 8 && depth != 16 && depth != 32)
    throw std::invalid_argument("document depth is not 8, 16 or 32");
  if (planes < 1 || planes > 4) throw std::invalid_argument("document has not 1 to 4 planes");
  // Slots for all five planes are made, but only the image planes get memory; the mask slot stays
  // empty until EnsureLayerMask.
  data_.resize(kLayerMaskPlane + 1);
  for (int p = 0; p < planes; ++p) {
    Plane& plane = data_[size_t(p)];
    plane.resize(PlaneSize());
    if (!zero) continue;
    const size_t rowBytes = size_t(width_) * size_t(sampleBytes());
#pragma omp parallel for schedule(static) num_threads(HostLoopThreads(int64_t(width_) * height_))
    for (int32_t y = 0; y < height_; ++y)
      std::memset(plane.data() + size_t(y) * rowBytes, 0, rowBytes);
  }
}

double Document::maxValue() const { return depth_ == 8 ? 255.0 : depth_ == 16 ? 32768.0 : 1.0; }

bool Document::HasPlane(int plane) const {
  // Image planes exist below planes_; the mask counts only once its vector is non-empty.
  return plane >= 0 && plane <= kLayerMaskPlane &&
         (plane < planes_ || (plane == kLayerMaskPlane && !data_[size_t(plane)].empty()));
}

void Document::EnsureLayerMask() {
  if (HasLayerMask()) return;
  data_[kLayerMaskPlane].resize(PlaneSize());
  Fill(kLayerMaskPlane, maxValue());
}

uint8_t* Document::PlaneBytes(int plane) {
  if (!HasPlane(plane)) throw std::out_of_range("document has no such plane");
  return data_[size_t(plane)].data();
}

const uint8_t* Document::PlaneBytes(int plane) const {
  if (!HasPlane(plane)) throw std::out_of_range("document has no such plane");
  return data_[size_t(plane)].data();
}

double Document::Sample(int plane, int32_t x, int32_t y) const {
  // Offset example: width 10 at depth 16, sample (3, 2) sits at (2*10 + 3) * 2 = 46 bytes.
  // Coordinates are not range-checked.
  const uint8_t* p = PlaneBytes(plane) + (size_t(y) * size_t(width_) + size_t(x)) * sampleBytes();
  switch (depth_) {
    case 8: return *p;
    case 16: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void Document::SetSample(int plane, int32_t x, int32_t y, double v) {
  uint8_t* p = PlaneBytes(plane) + (size_t(y) * size_t(width_) + size_t(x)) * sampleBytes();
  if (depth_ == 32) {
    const float f = float(v);
    std::memcpy(p, &f, 4);
    return;
  }
  // Clamped to 0..maxValue, then rounded by nearbyint under the current rounding mode: at depth 8,
  // 300 gives 255, -5 gives 0 and 127.4 gives 127. Depth 32 above stores the float unclamped.
  const double r = std::nearbyint(std::fmin(std::fmax(v, 0.0), maxValue()));
  if (depth_ == 8) {
    *p = uint8_t(r);
  } else {
    const uint16_t s = uint16_t(r);
    std::memcpy(p, &s, 2);
  }
}

void Document::Fill(int plane, double v) {
  // An empty plane has no first sample to write.
  if (width_ == 0 || height_ == 0) return;
  // The first sample is converted once, then its bytes are copied across the rest of the plane.
  SetSample(plane, 0, 0, v);
  uint8_t* bytes = PlaneBytes(plane);
  const size_t n = sampleBytes();
  for (size_t at = n; at < PlaneSize(); at += n) std::memcpy(bytes + at, bytes, n);
}

}  // namespace kxhost
