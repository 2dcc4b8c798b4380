// Per-plane arithmetic, thresholds and statistics: one primitive call per plane over the
// destination's size. Statuses are not reported; a refused call leaves the plane as it was.
#include "image/KxImage.h"
#include "platform/prims/arith.h"
#include "platform/prims/copy.h"
#include "platform/prims/statistics.h"
#include "platform/prims/threshold.h"

namespace {

using InPlaceConstRoutine = IppStatus (*)(float, float*, int32_t, PlaneSize);
using InPlaceRoutine = IppStatus (*)(float*, int32_t, PlaneSize);
using FromRoutine = IppStatus (*)(const float*, int32_t, float*, int32_t, PlaneSize);
using WithImageRoutine = IppStatus (*)(const float*, int32_t, float*, int32_t, PlaneSize);

// Applies an in-place constant routine to each plane over the image's own size; the routines take
// the constant first.
void EachPlane(KxImage& img, InPlaceConstRoutine routine, float v) {
  for (int32_t c = 0; c < img.channels; ++c) routine(v, img.planes[c], img.steps[c], img.Size());
}

// The same loop for in-place routines without a constant, such as exp, ln and abs.
void EachPlane(KxImage& img, InPlaceRoutine routine) {
  for (int32_t c = 0; c < img.channels; ++c) routine(img.planes[c], img.steps[c], img.Size());
}

// Allocates dst like s when empty, then dst plane c = routine(s plane c).
template <class Call>
void FromSource(KxImage& dst, const KxImage& s, Call call) {
  // An image that already has planes keeps them, so its own size sets how much of each plane is
  // written, and s needs at least dst.channels planes.
  if (dst.IsEmpty()) dst.AllocateLike(s);
  for (int32_t c = 0; c < dst.channels; ++c) call(s.planes[c], s.steps[c], dst.planes[c], dst.steps[c], dst.Size());
}

// this plane c = this plane c op o plane c, for each plane of o.
void WithImage(KxImage& img, const KxImage& o, WithImageRoutine routine) {
  // The loop runs over o's planes, so this image needs at least o.channels planes, and any extra
  // planes are left as they are; o's plane goes in as the first operand and this image's plane
  // receives the result.
  for (int32_t c = 0; c < o.channels; ++c) routine(o.planes[c], o.steps[c], img.planes[c], img.steps[c], img.Size());
}

}  // namespace

void KxImage::AddConstant(float v) { EachPlane(*this, AddConstInPlace32f, v); }
void KxImage::SubtractConstant(float v) { EachPlane(*this, SubConstInPlace32f, v); }
void KxImage::MultiplyByConstant(float v) { EachPlane(*this, MulConstInPlace32f, v); }
void KxImage::DivideByConstant(float v) { EachPlane(*this, DivConstInPlace32f, v); }

void KxImage::ExpInPlace() { EachPlane(*this, ExpInPlace32f); }
void KxImage::LogInPlace() { EachPlane(*this, LnInPlace32f); }
void KxImage::AbsInPlace() { EachPlane(*this, AbsInPlace32f); }
// Runs as SqrtFrom with this image as its own source, so a non-empty image is not reallocated and
// each plane is rooted onto itself.
void KxImage::SqrtInPlace() { SqrtFrom(*this); }

void KxImage::ThresholdInPlace(float tLT, float vLT, float tGT, float vGT) {
  for (int32_t c = 0; c < channels; ++c) {
    // Values below tLT become vLT and values above tGT become vGT, and values in between stay as
    // they are.
    ThresholdLTValGTValInPlace32f(planes[c], steps[c], Size(), tLT, vLT, tGT, vGT);
  }
}

// With v = 2 the range 0..2 is kept: -0.5 becomes 0 and 3.1 becomes 2.
void KxImage::ClampToRange(float v) { ThresholdInPlace(0.0f, 0.0f, v, v); }

void KxImage::CopyFrom(const KxImage& s) { FromSource(*this, s, CopyPlane32f); }
void KxImage::LogFrom(const KxImage& s) { FromSource(*this, s, Ln32f); }
void KxImage::AbsFrom(const KxImage& s) { FromSource(*this, s, Abs32f); }
void KxImage::SqrtFrom(const KxImage& s) { FromSource(*this, s, Sqrt32f); }

void KxImage::ThresholdAboveFrom(const KxImage& s, float t) {
  // The lambda passes the threshold value as the extra argument, which FromSource's five-argument
  // call has no room for.
  FromSource(*this, s, [t](const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size) {
    ThresholdGT32f(src, srcStep, dst, dstStep, size, t);
  });
}

void KxImage::ThresholdBelowFrom(const KxImage& s, float t) {
  FromSource(*this, s, [t](const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size) {
    ThresholdLT32f(src, srcStep, dst, dstStep, size, t);
  });
}

void KxImage::ThresholdFrom(const KxImage& s, float tLT, float vLT, float tGT, float vGT) {
  FromSource(*this, s, [=](const float* src, int32_t srcStep, float* dst, int32_t dstStep, PlaneSize size) {
    ThresholdLTValGTVal32f(src, srcStep, dst, dstStep, size, tLT, vLT, tGT, vGT);
  });
}

void KxImage::AddImage(const KxImage& o) { WithImage(*this, o, AddInPlace32f); }
void KxImage::SubtractImage(const KxImage& o) { WithImage(*this, o, SubInPlace32f); }
void KxImage::DivideByImage(const KxImage& o) { WithImage(*this, o, DivInPlace32f); }

void KxImage::MultiplyByImage(const KxImage& o) {
  if (o.channels <= 1) {
    // A one-plane o, such as a mask, multiplies every plane of this image.
    for (int32_t c = 0; c < channels; ++c) MulInPlace32f(o.planes[0], o.steps[0], planes[c], steps[c], Size());
  } else {
    // With several planes, plane c of o multiplies plane c of this image.
    WithImage(*this, o, MulInPlace32f);
  }
}

float KxImage::MinValue() const {
  float v = 0.0f;
  // Only plane 0 is searched, and a refused call leaves the result at 0.
  Min32f(planes[0], steps[0], Size(), &v);
  return v;
}

float KxImage::MaxValue() const {
  float v = 0.0f;
  Max32f(planes[0], steps[0], Size(), &v);
  return v;
}

void KxImage::NormalizeRange(float lo, float hi) {
  SubtractConstant(lo);
  // Each pixel p becomes (p - lo) / (hi - lo): with lo 2 and hi 6, the range 2..6 maps to 0..1,
  // and 4 becomes 0.5.
  const float d = hi - lo;
  DivideByConstant(d);  // refused when d is 0: the planes keep p - lo
}

void KxImage::AutoLevels() {
  // Min and max come from plane 0 only, yet the same offset and scale are applied to every plane.
  const float lo = MinValue();
  const float hi = MaxValue();
  NormalizeRange(lo, hi);
}
