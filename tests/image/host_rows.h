// Test fixtures of the host transfers: host rows with padding after every row and a guard
// zone around the buffer, float images whose row padding is filled too, and the naive
// per-sample references the transfers are checked against.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/KxImage.h"
#include "image/row_transfer.h"

namespace hostrows {

constexpr uint8_t kSentinel = 0xA5;
constexpr int32_t kGuardBytes = 96;

inline int32_t SampleBytes(int32_t depthCode) { return depthCode == 0 ? 1 : depthCode == 1 ? 2 : 4; }

// Interleaved host rows: `samples` per pixel, `pad` spare samples after every row (rows stay
// aligned to the sample size, as the host keeps them), a guard zone
// before the first row and after the last; everything but the samples holds kSentinel.
class HostRows {
 public:
  HostRows(int32_t width, int32_t height, int32_t samples, int32_t depthCode, int32_t pad = 3)
      : width_(width), height_(height), samples_(samples), depth_(depthCode),
        rowBytes_((width * samples + pad) * SampleBytes(depthCode)),
        bytes_(size_t(2 * kGuardBytes + int64_t(rowBytes_) * height), kSentinel) {}

  uint8_t* Rows() { return bytes_.data() + kGuardBytes; }
  int32_t RowBytes() const { return rowBytes_; }
  int32_t Samples() const { return samples_; }

  // Sample s of pixel x in row y, as a float (the host value, unscaled).
  float Get(int32_t x, int32_t y, int32_t s) {
    uint8_t* p = Address(x, y, s);
    switch (depth_) {
      case 0: return float(*p);
      case 1: { uint16_t v; std::memcpy(&v, p, 2); return float(v); }
      default: { float v; std::memcpy(&v, p, 4); return v; }
    }
  }
  uint32_t Bits(int32_t x, int32_t y, int32_t s) {
    uint32_t v = 0;
    std::memcpy(&v, Address(x, y, s), size_t(SampleBytes(depth_)));
    return v;
  }
  void SetBits(int32_t x, int32_t y, int32_t s, uint32_t v) {
    std::memcpy(Address(x, y, s), &v, size_t(SampleBytes(depth_)));
  }
  void Set(int32_t x, int32_t y, int32_t s, float v) {
    switch (depth_) {
      case 0: *Address(x, y, s) = uint8_t(v); break;
      case 1: { uint16_t u = uint16_t(v); std::memcpy(Address(x, y, s), &u, 2); break; }
      default: std::memcpy(Address(x, y, s), &v, 4);
    }
  }
  // Deterministic samples over the whole host range (8-bit 0..255, 16-bit 0..32768, floats
  // a little outside 0..1).
  void FillPattern(uint32_t seed) {
    uint32_t r = seed * 2654435761u + 1;
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x)
        for (int32_t s = 0; s < samples_; ++s) {
          r = r * 1664525u + 1013904223u;
          const uint32_t k = r >> 8;
          if (depth_ == 0) Set(x, y, s, float(k % 256));
          else if (depth_ == 1) Set(x, y, s, float(k % 32769));
          else Set(x, y, s, float(int32_t(k % 2401) - 200) / 2000.0f);
        }
  }
  bool OutsideUntouched() const {
    const int64_t sampleBytes = int64_t(width_) * samples_ * SampleBytes(depth_);
    for (size_t i = 0; i < bytes_.size(); ++i) {
      const int64_t off = int64_t(i) - kGuardBytes;
      const bool inside = off >= 0 && off < int64_t(rowBytes_) * height_ && off % rowBytes_ < sampleBytes;
      if (!inside && bytes_[i] != kSentinel) return false;
    }
    return true;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  HostBufferDesc InDesc() {
    HostBufferDesc d;
    d.inData = Rows();
    d.inRowBytes = rowBytes_;
    Fill(d);
    return d;
  }
  HostBufferDesc OutDesc() {
    HostBufferDesc d;
    d.outData = Rows();
    d.outRowBytes = rowBytes_;
    Fill(d);
    return d;
  }

 private:
  void Fill(HostBufferDesc& d) const {
    d.planeCount = samples_;
    d.width = width_;
    d.height = height_;
    d.depthCode = depth_;
  }
  uint8_t* Address(int32_t x, int32_t y, int32_t s) {
    return Rows() + int64_t(y) * rowBytes_ + (int64_t(x) * samples_ + s) * SampleBytes(depth_);
  }
  int32_t width_, height_, samples_, depth_, rowBytes_;
  std::vector<uint8_t> bytes_;
};

// An owned image whose planes, row padding included, are filled with a sentinel NaN first.
inline uint32_t SentinelBits() { return 0x7FC0BEEFu; }
inline KxImage SentinelImage(int32_t width, int32_t height, int32_t channels) {
  KxImage image(width, height, channels);
  for (int32_t c = 0; c < channels; ++c) {
    std::vector<uint32_t> fill(size_t(image.steps[c] / 4) * size_t(height), SentinelBits());
    std::memcpy(image.planes[c], fill.data(), fill.size() * 4);
  }
  return image;
}
inline uint32_t BitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
// True when the padding after every row of every plane still holds the sentinel.
inline bool PlanePaddingUntouched(const KxImage& image) {
  for (int32_t c = 0; c < image.channels; ++c)
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = image.width; x < image.steps[c] / 4; ++x)
        if (BitsOf(image.Row(c, y)[x]) != SentinelBits()) return false;
  return true;
}

inline void FillPlanes(KxImage& image, float value) {
  for (int32_t c = 0; c < image.channels; ++c)
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x) image.Row(c, y)[x] = value;
}

// What Pre puts into the image for one host sample.
inline float RefImport(float host, int32_t depthCode) {
  return depthCode == 0 ? host / 255.0f : depthCode == 1 ? host / 32768.0f : host;
}
// What Post writes into the host for one image value (floats: the value itself).
inline float RefExport(float v, int32_t depthCode) {
  if (depthCode == 2) return v;
  const float scale = depthCode == 0 ? 255.0f : 32768.0f;
  const float ceiling = depthCode == 0 ? 255.0f : 32768.0f;
  const float x = v * scale;
  if (std::isnan(x) || x <= 0.0f) return 0.0f;
  if (x >= ceiling) return ceiling;
  return std::trunc(x);
}

}  // namespace hostrows
