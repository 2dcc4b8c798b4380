// The document a filter runs on, as the editor keeps it: planes of samples at one depth.
//
// Depth 8 holds 0..255, depth 16 holds the editor's 0..32768 and depth 32 holds floats
// (0..1 nominally). The image planes are red, green, blue (or one grey plane), then an
// optional transparency plane: 1 to 4 planes in all. The layer mask is plane 4 whatever the
// image planes are; it exists only once created, and a filter that asks for it creates it.
// Samples of a plane are stored row after row without gaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/large_buffer.h"

namespace kxhost {

class Document {
 public:
  static constexpr int kLayerMaskPlane = 4;

  // depth 8, 16 or 32; planes 1 (grey), 2 (grey, transparency), 3 (RGB) or 4 (RGB,
  // transparency). Every sample starts at 0. Throws std::invalid_argument otherwise.
  Document(int32_t width, int32_t height, int32_t depth, int32_t planes);
  // The same with the image planes' samples left unwritten, for a reader that writes every
  // one before anything reads it: a large plane then takes memory only as rows arrive.
  enum Unwritten { kUnwritten };
  Document(int32_t width, int32_t height, int32_t depth, int32_t planes, Unwritten);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t depth() const { return depth_; }
  int32_t planes() const { return planes_; }  // image planes, the layer mask not counted
  int32_t sampleBytes() const { return depth_ / 8; }
  // The largest nominal sample: 255, 32768 or 1.
  double maxValue() const;

  bool HasPlane(int plane) const;
  bool HasLayerMask() const { return HasPlane(kLayerMaskPlane); }
  // Creates the layer mask filled with maxValue() (a mask that hides nothing) when missing.
  void EnsureLayerMask();

  // Row-major samples of a plane: uint8_t, uint16_t or float as the depth says.
  uint8_t* PlaneBytes(int plane);
  const uint8_t* PlaneBytes(int plane) const;
  size_t PlaneSize() const { return size_t(width_) * size_t(height_) * size_t(sampleBytes()); }

  // One sample as a double, in the document's own scale.
  double Sample(int plane, int32_t x, int32_t y) const;
  // Stores v converted to the depth: rounded to nearest and clamped for 8 and 16 bits.
  void SetSample(int plane, int32_t x, int32_t y, double v);
  // Every sample of the plane set to v.
  void Fill(int plane, double v);

  bool operator==(const Document& other) const = default;

 private:
  // Leaves new samples uninitialised, so that whole planes are set once, in parallel, by the
  // code that owns their first values rather than first by one thread with zeros; large
  // planes are mapped on their own (large_buffer.h).
  template <class T>
  struct UninitializedAllocator : std::allocator<T> {
    using value_type = T;
    T* allocate(size_t n) { return static_cast<T*>(AllocateLargeBuffer(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreeLargeBuffer(p, n * sizeof(T)); }
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    struct rebind {
      using other = UninitializedAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  using Plane = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

  Document(int32_t width, int32_t height, int32_t depth, int32_t planes, bool zero);

  int32_t width_, height_, depth_, planes_;
  std::vector<Plane> data_;  // index = plane number; empty = no such plane
};

}  // namespace kxhost
