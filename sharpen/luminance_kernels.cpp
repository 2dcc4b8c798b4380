/*
 * Three per-pixel kernels: the luminance way's two and the tonal limitation. Each is a lambda that
 * ForEachGroup calls once per lane group, given that group's first element index. Constants are
 * broadcast before the lambda captures them by value. Every kernel is instantiated below for both
 * paths, so the vector filter and its scalar twin run one written formula.
 */
#include "sharpen/luminance_kernels.h"

#include "sharpen/kernel_frame.h"

using namespace kx::kernels;

template <KernelPath P>
void ExtractYChannelKx(float* luminance, const float* red, const float* green, const float* blue,
                       int32_t rows, int32_t columns, int32_t step) {
  using L = Lanes<P>;
  assert(IsDestinationAligned(luminance));
  const L quarter = L::Broadcast(0.25f);
  const L half = L::Broadcast(0.5f);
  // The sum is grouped as the header states, and both paths round each step in that order, so
  // their bits agree. For example, R = 1, G = 0, B = 0 gives Y = 0.25.
  ForEachGroup<L>(rows, columns, step, [=](int64_t i) {
    const L r = L::Load(red + i);
    const L g = L::Load(green + i);
    const L b = L::Load(blue + i);
    ((r * quarter + g * half) + b * quarter).Store(luminance + i);
  });
}

// Each colour plane is loaded just before its own update and stored before the next one.
template <KernelPath P>
void SetYChannelOutputKx(float* red, float* green, float* blue, const float* unsharpenedY,
                         const float* sharpenedY, int32_t rows, int32_t columns, int32_t step,
                         float opacity) {
  using L = Lanes<P>;
  assert(IsDestinationAligned(red) && IsDestinationAligned(green) && IsDestinationAligned(blue));
  const L o = L::Broadcast(opacity);
  ForEachGroup<L>(rows, columns, step, [=](int64_t i) {
    // The change d is computed once and added, unclamped, to each colour plane. For example, Yo =
    // 0.4, Yn = 0.5 and opacity 0.5 give d = 0.05, so R = 0.3 becomes about 0.35.
    const L d = (L::Load(sharpenedY + i) - L::Load(unsharpenedY + i)) * o;
    (L::Load(red + i) + d).Store(red + i);
    (L::Load(green + i) + d).Store(green + i);
    (L::Load(blue + i) + d).Store(blue + i);
  });
}

template <KernelPath P>
void ApplyTonalMaskKx(float* destination, const float* unsharpened, const float* sharpened,
                      int32_t rows, int32_t columns, int32_t step, float shadowWeight,
                      float midtoneWeight, float highlightWeight) {
  using L = Lanes<P>;
  assert(IsDestinationAligned(destination));
  const UnitRange<L> u;
  const L two = L::Broadcast(2.0f);
  const L wS = L::Broadcast(shadowWeight);
  const L wM = L::Broadcast(midtoneWeight);
  const L wH = L::Broadcast(highlightWeight);
  ForEachGroup<L>(rows, columns, step, [=](int64_t i) {
    const L x = L::Load(unsharpened + i);
    const L s = L::Load(sharpened + i);
    // k runs from 1 at x = 0 to -1 at x = 1, so black takes wS, x = 0.5 takes wM and white takes
    // wH. For example, x = 0.25 gives S = 0.5, H = 0 and w = 0.5 wS + 0.5 wM.
    const L k = u.one - two * x;
    const L shadow = Max(k, u.zero);
    const L highlight = Max(Negate(k), u.zero);
    const L w = u.Clamp(shadow * wS + ((u.one - (shadow + highlight)) * wM + highlight * wH));
    (s * w + x * (u.one - w)).Store(destination + i);
  });
}

// The header only declares these templates, and these explicit instantiations give the linker both
// paths.
#define KX_INSTANTIATE(P)                                                                      \
  template void ExtractYChannelKx<P>(float*, const float*, const float*, const float*, int32_t, \
                                     int32_t, int32_t);                                         \
  template void SetYChannelOutputKx<P>(float*, float*, float*, const float*, const float*,      \
                                       int32_t, int32_t, int32_t, float);                       \
  template void ApplyTonalMaskKx<P>(float*, const float*, const float*, int32_t, int32_t,       \
                                    int32_t, float, float, float);
KX_INSTANTIATE(KernelPath::kVector)
KX_INSTANTIATE(KernelPath::kScalar)
#undef KX_INSTANTIATE
