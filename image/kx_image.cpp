/*
 * Manages the lifetime of KxImage planes: allocation, moves, adoption and release. Each image
 * records in ownership whether it owns its planes, owns only the pointer and step arrays over a
 * caller's buffer, or is a view that holds nothing. Release frees according to that kind and
 * always leaves an empty owned image. Allocate builds the new planes before it releases the old
 * ones. AdoptPlanes moves planes between owned images and keeps the receiver's arrays, so that its
 * channel views still point at the right plane entries.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include "image/KxImage.h"
#include "platform/prims/memory.h"

// Fills planes and steps for count planes of the given size. On the first failed allocation it
// clears every entry up to and including the failed one, then throws.
void AllocatePlanes(float** planes, int32_t* steps, int32_t count, PlaneSize size) {
  for (int32_t i = 0; i < count; ++i) {
    planes[i] = AllocPlane32f(size.width, size.height, &steps[i]);
    if (!planes[i]) {
      // Leave no half-built image behind: a caller that catches finds null entries only.
      for (int32_t k = 0; k <= i; ++k) {
        FreePlane(planes[k]);
        planes[k] = nullptr;
        steps[k] = 0;
      }
      throw NO_MEMORY_ERROR{};
    }
  }
}

namespace {

// The one place that holds images to the plane count views are made for.
void RequirePlaneCount(int32_t channels) {
  if (channels > kMaxImagePlanes) throw IppStatus{kStsNumChannelsErr};
}

}  // namespace

KxImage::KxImage(int32_t width, int32_t height, int32_t channels) { Allocate(width, height, channels); }

KxImage::KxImage(PlaneSize size, int32_t channels) { Allocate(size, channels); }

// Lays the planes end to end in buffer, each one width x height floats with no row padding: width
// 100 and height 50 put plane 1 at buffer + 5000, with a step of 400 bytes.
KxImage::KxImage(float* buffer, PlaneSize size, int32_t channels) : width(size.width), height(size.height), ownership(KindExternal) {
  if (channels <= 0) return;
  RequirePlaneCount(channels);
  // Both arrays stay in unique_ptrs until both exist, so if the second new fails, the first array
  // is freed.
  std::unique_ptr<float*[]> p(new float*[channels]);
  std::unique_ptr<int32_t[]> s(new int32_t[channels]);
  const int64_t planeFloats = int64_t(size.width) * size.height;
  for (int32_t i = 0; i < channels; ++i) {
    p[i] = buffer + i * planeFloats;
    s[i] = 4 * size.width;
  }
  planes = p.release();
  steps = s.release();
  this->channels = channels;
}

// Takes source's planes instead of copying pixels; because this image starts empty, it takes
// source's fields whole and leaves source empty.
KxImage::KxImage(KxImage& source) { AdoptPlanes(source); }

KxImage::KxImage(KxImage&& other) noexcept { TakeFields(other); }

KxImage& KxImage::operator=(KxImage&& other) noexcept {
  if (this != &other) {
    Release();
    TakeFields(other);
  }
  return *this;
}

KxImage::~KxImage() { Release(); }

void KxImage::TakeFields(KxImage& other) noexcept {
  channels = std::exchange(other.channels, 0);
  planes = std::exchange(other.planes, nullptr);
  // A view's plane addresses live in the image itself and move with it.
  if (planes == other.viewPlanes) {
    std::copy_n(other.viewPlanes, kMaxImagePlanes, viewPlanes);
    planes = viewPlanes;
  }
  steps = std::exchange(other.steps, nullptr);
  width = other.width;
  height = other.height;
  // other is left as an empty owned image, so its destructor frees nothing that has moved here.
  ownership = std::exchange(other.ownership, int32_t(KindOwned));
}

void KxImage::Release() noexcept {
  switch (ownership) {
    case KindOwned:
      if (planes) {
        for (int32_t i = 0; i < channels; ++i) FreePlane(planes[i]);
      }
      delete[] planes;
      delete[] steps;
      break;
    case KindExternal:
      delete[] planes;
      delete[] steps;
      break;
    default:  // views and unknown kinds hold nothing of their own
      break;
  }
  // Every kind ends as an empty owned image; width and height keep their values.
  channels = 0;
  planes = nullptr;
  steps = nullptr;
  ownership = KindOwned;
}

void KxImage::Allocate(int32_t width, int32_t height, int32_t channels) {
  Allocate(PlaneSize{width, height}, channels);
}

void KxImage::Allocate(PlaneSize size, int32_t channels) {
  std::unique_ptr<float*[]> p;
  std::unique_ptr<int32_t[]> s;
  // A plane count of 0 or below gives an empty image of the given size with no arrays.
  if (channels > 0) {
    RequirePlaneCount(channels);
    p.reset(new float*[channels]());
    s.reset(new int32_t[channels]());
    ::AllocatePlanes(p.get(), s.get(), channels, size);
  }
  // Whatever the image held is released only once the new planes exist.
  Release();
  this->channels = channels > 0 ? channels : 0;
  planes = p.release();
  steps = s.release();
  width = size.width;
  height = size.height;
}

void KxImage::AllocateLike(const KxImage& other) { Allocate(other.Size(), other.channels); }

// Each of the two images is allocated like reference only when it is empty; a non-empty one keeps
// its own size.
void KxImage::AllocateBothLike(const KxImage& reference, KxImage& other) {
  if (IsEmpty()) AllocateLike(reference);
  if (other.IsEmpty()) other.AllocateLike(reference);
}

// Allocates planes into the planes and steps arrays the image already holds, at its current size
// and plane count.
void KxImage::AllocatePlanes() { ::AllocatePlanes(planes, steps, channels, Size()); }

void KxImage::AdoptPlanes(KxImage& source) {
  if (&source == this) return;
  // The plane swap needs both images to be owned and to have the same, non-zero plane count. In
  // any other case this image is released and takes source's fields whole.
  if (channels > 0 && channels == source.channels && ownership == KindOwned && source.ownership == KindOwned) {
    // Keep this image's arrays, which its channel views share; swap in the planes.
    for (int32_t i = 0; i < channels; ++i) {
      FreePlane(planes[i]);
      planes[i] = source.planes[i];
      steps[i] = source.steps[i];
      // Clearing source's entry stops source.Release from freeing the plane that is now held here.
      source.planes[i] = nullptr;
    }
    width = source.width;
    height = source.height;
    source.Release();
    return;
  }
  Release();
  TakeFields(source);
}
