/*
 * Unsharp-mask kernels for one plane: a plain pass, a pass limited by a threshold, and the
 * combination of a dark result with a light one. Each runs per lane group through ForEachGroup,
 * with its constants broadcast before the region. Both paths are instantiated at the end of the
 * file.
 */
#include "sharpen/unsharp_kernels.h"

#include "sharpen/kernel_frame.h"

using namespace kx::kernels;

template <KernelPath P>
void ApplyUnsharpMaskKx(float* destination, const float* source, const float* blur, int32_t rows,
                        int32_t columns, int32_t step, float amount) {
  using L = Lanes<P>;
  assert(IsDestinationAligned(destination));
  const UnitRange<L> u;
  const L a = L::Broadcast(amount);
  ForEachGroup<L>(rows, columns, step, [=](int64_t i) {
    const L x = L::Load(source + i);
    const L b = L::Load(blur + i);
    const L p = u.Clamp(x - b);
    // p is the rise of x over its blur and q is its fall, each held to 0..1. For example, x = 0.6,
    // b = 0.5 and amount 1 give p = 0.1, q = 0 and a result of about 0.7. With x = 0.4 instead, p
    // = 0, q = 0.1 and the result is about 0.3.
    const L q = u.one - u.Clamp((u.one - b) + x);
    u.Clamp(x + (p - q) * a).Store(destination + i);
  });
}

template <KernelPath P>
void ApplyUnsharpMaskPhotoshopKx(float* destination, const float* source, const float* blur,
                                 int32_t rows, int32_t columns, int32_t step, float amount,
                                 float threshold) {
  using L = Lanes<P>;
  assert(IsDestinationAligned(destination));
  const UnitRange<L> u;
  const L a = L::Broadcast(amount);
  const L t = L::Broadcast(threshold);
  const L negT = Negate(t);
  ForEachGroup<L>(rows, columns, step, [=](int64_t i) {
    const L x = L::Load(source + i);
    const L b = L::Load(blur + i);
    const L e = x - b;
    // The comparisons are strict, so a difference exactly equal to the threshold, or a NaN
    // difference, keeps x. For example, t = 0.1 with x = 0.55 and b = 0.5 leaves the pixel
    // unchanged.
    const typename L::Mask selected = L::Either(Less(t, e), Less(e, negT));
    const L p = u.Clamp(e);
    const L q = u.one - u.Clamp((u.one - b) + x);
    const L sharpened = u.Clamp((p - q) * a + x);
    Select(selected, sharpened, x).Store(destination + i);
  });
}

// The darkening term is clamp(min(d, x)) itself. Rebuilding it as ((1 - (x - m)) + x) - 1,
// equal in exact arithmetic, rounds m to the coarser spacing of floats near 1 and lands just
// below x where the dark pass left the pixel alone: a flat area would lose a level on export.
template <KernelPath P>
void BrelAuxSseKx(float* destination, const float* source, const float* dark, const float* light,
                  int32_t rows, int32_t columns, int32_t step) {
  using L = Lanes<P>;
  assert(IsDestinationAligned(destination));
  const UnitRange<L> u;
  ForEachGroup<L>(rows, columns, step, [=](int64_t i) {
    const L x = L::Load(source + i);
    const L d = L::Load(dark + i);
    const L l = L::Load(light + i);
    // The dark result can only lower x and the light result can only raise it. For example, x =
    // 0.5, d = 0.4 and l = 0.7 give t = 0.4, g = 0.2 and 0.6. The destination may be the dark
    // plane, because each group loads before it stores.
    const L t = u.Clamp(Min(d, x));
    const L g = Max(x, l) - x;
    u.Clamp(g + t).Store(destination + i);
  });
}

#define KX_INSTANTIATE(P)                                                                      \
  template void ApplyUnsharpMaskKx<P>(float*, const float*, const float*, int32_t, int32_t,     \
                                      int32_t, float);                                          \
  template void ApplyUnsharpMaskPhotoshopKx<P>(float*, const float*, const float*, int32_t,     \
                                               int32_t, int32_t, float, float);                 \
  template void BrelAuxSseKx<P>(float*, const float*, const float*, const float*, int32_t,      \
                                int32_t, int32_t);
KX_INSTANTIATE(KernelPath::kVector)
KX_INSTANTIATE(KernelPath::kScalar)
#undef KX_INSTANTIATE
