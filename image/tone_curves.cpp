// Tone curves and look-up tables, built from whole-plane operations in single precision in
// the order the curves have always been evaluated, so that their values are reproducible to
// the bit.
#include <cmath>

#include "image/KxImage.h"
#include "platform/prims/arith.h"
#include "platform/prims/lut.h"
#include "platform/prims/maths.h"
#include "platform/prims/vec1d.h"

void KxImage::SigmoidCurve(const KxImage& s, float a, float b) {
  *this = s - b;
  MultiplyByConstant(-a);
  ExpInPlace();
  AddConstant(1.0f);
  // The reciprocal runs over each plane's whole block, row padding included: one flat call.
  for (int32_t c = 0; c < channels; ++c) DivCRev32f_I(1.0f, planes[c], StepInFloats() * height);
  const float lo = 1.0f / (kx::prims::Expf(a * b) + 1.0f) - 1e-6f;
  SubtractConstant(lo);
  DivideByConstant((1e-6f + 1.0f / (kx::prims::Expf((1.0f - b) * (-a)) + 1.0f)) - lo);
  ClampToRange(1.0f);
}

void KxImage::SigmoidCurve(float a, float b) { SigmoidCurve(*this, a, b); }

void KxImage::SigmoidalContrast(const KxImage& s, float strength) {
  const float m = std::fabs(strength);
  if (!(m > 0.5f)) {
    CopyFrom(s);
    return;
  }
  const float hi = 1.0f / (kx::prims::Expf(-0.5f * m) + 1.0f);
  const float lo = 1.0f / (kx::prims::Expf(0.5f * m) + 1.0f);
  if (strength > 0.0f) {
    *this = s - 0.5f;
    MultiplyByConstant(-m);
    ExpInPlace();
    AddConstant(1.0f);
    // The reciprocal as e^(-ln v).
    LogInPlace();
    MultiplyByConstant(-1.0f);
    ExpInPlace();
    SubtractConstant(lo);
    DivideByConstant(hi - lo);
  } else {
    KxImage t;
    t = s * (hi - lo);
    t.AddConstant(lo);
    *this = t * -1.0f;
    AddConstant(1.0f);
    *this = t / *this;
    LogInPlace();
    MultiplyByConstant(1.0f / m);
    AddConstant(0.5f);
  }
}

void KxImage::SigmoidalContrast(float strength) { SigmoidalContrast(*this, strength); }

void KxImage::ApplyLut(const float* table, int32_t n) {
  if (IsEmpty()) return;
  const float scale = float(double(n) - 0.001);
  for (int32_t c = 1; c < channels; ++c) MulConstInPlace32f(scale, planes[c], steps[c], Size());
  // Plane 0's scaling is part of the look-up: the product is rounded to float all the same.
  LookUpScaled32f_C1IR(planes[0], steps[0], Size(), scale, table, n);
}

void KxImage::ApplyCubicLut(const KxImage& s, const float* levels, const float* values, int32_t n) {
  LUTCubic32f_C1R(s.planes[0], s.steps[0], planes[0], steps[0], Size(), values, levels, n);
}
