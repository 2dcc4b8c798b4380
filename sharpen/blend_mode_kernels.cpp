/*
 * Implements the blend-mode and local auto-levels kernels. In each, ForEachGroup runs a lambda at
 * offsets i, the lambda loads every input plane at i and stores the result at the destination's i.
 * Linear burn and dodge share ClampedSumKx and differ only in the finish applied to the sum. Both
 * paths, vector and scalar, are instantiated at the end.
 */
#include "sharpen/blend_mode_kernels.h"

#include "sharpen/kernel_frame.h"

using namespace kx::kernels;

namespace {

// The linear modes differ only in what they do with the sum b + a before the clamp.
template <KernelPath P, class Finish>
void ClampedSumKx(float* destination, const float* a, const float* b, int32_t rows,
                  int32_t columns, int32_t step, Finish finish) {
  using L = Lanes<P>;
  // assert checks the frame's destination alignment only when NDEBUG is undefined.
  assert(IsDestinationAligned(destination));
  const UnitRange<L> u;
  ForEachGroup<L>(rows, columns, step, [=](int64_t i) {
    // For b = 0.7 and a = 0.6 the sum is 1.3: burn's finish gives 0.3; dodge's finish leaves 1.3,
    // which clamps to 1.
    u.Clamp(finish(L::Load(b + i) + L::Load(a + i), u)).Store(destination + i);
  });
}

}  // namespace

template <KernelPath P>
void BlendModeLinearBurnKx(float* destination, const float* a, const float* b, int32_t rows,
                           int32_t columns, int32_t step) {
  // Sums below one go negative and clamp to 0: a = 0.2, b = 0.3 gives -0.5, then 0.
  ClampedSumKx<P>(destination, a, b, rows, columns, step,
                  [](auto sum, const auto& u) { return sum - u.one; });
}

template <KernelPath P>
void BlendModeLinearDodgeKx(float* destination, const float* a, const float* b, int32_t rows,
                            int32_t columns, int32_t step) {
  // The identity finish, so only the clamp limits the sum.
  ClampedSumKx<P>(destination, a, b, rows, columns, step,
                  [](auto sum, const auto&) { return sum; });
}

// The weight m is the comparison mask selecting the bits of 1.0 or +0.0, so the choice of
// formula costs no branch; both formulas still enter the sum.
template <KernelPath P>
void BlendModeOverlayKx(float* destination, const float* blend, const float* base, int32_t rows,
                        int32_t columns, int32_t step) {
  using L = Lanes<P>;
  assert(IsDestinationAligned(destination));
  const UnitRange<L> unit;
  const L two = L::Broadcast(2.0f);
  const L half = L::Broadcast(0.5f);
  ForEachGroup<L>(rows, columns, step, [=](int64_t i) {
    const L v = L::Load(blend + i);
    const L u = L::Load(base + i);
    // m is exactly 1 or 0, so the weighted sum below picks one formula without a branch.
    const L m = Select(Less(u, half), unit.one, unit.zero);
    const L dark = (v * u) * two;
    // For v = 0.8: u = 0.25 gives m = 1 and 0.8 × 0.25 × 2 = 0.4; u = 0.75 gives m = 0 and 1 -
    // 0.25 × 0.2 × 2 = 0.9.
    const L light = unit.one - ((unit.one - u) * (unit.one - v)) * two;
    (dark * m + (unit.one - m) * light).Store(destination + i);
  });
}

// Packed rows: the row step is the column count itself.
template <KernelPath P>
void LocalAutoLevelsKx(const float* source, const float* low, const float* high,
                       float* destination, int32_t rows, int32_t columns) {
  using L = Lanes<P>;
  // Returns before the assert, so an empty width skips the alignment and multiple-of-4 check.
  if (columns <= 0) return;
  assert(IsDestinationAligned(destination) && columns % 4 == 0);
  const L one = L::Broadcast(1.0f);
  ForEachGroup<L>(rows, columns, columns, [=](int64_t i) {
    // For a = 0.1 and c = 0.9, v = 0.5 stays 0.5, while v = 0.9 gives 0.2 × 0.9 + 0.8 = 0.98.
    const L v = L::Load(source + i);
    const L a = L::Load(low + i);
    const L c = L::Load(high + i);
    ((one - (c - a)) * v + (v - a)).Store(destination + i);
  });
}

// Explicit instantiations, because the header only declares these templates.
#define KX_INSTANTIATE(P)                                                                      \
  template void BlendModeLinearBurnKx<P>(float*, const float*, const float*, int32_t, int32_t,  \
                                         int32_t);                                              \
  template void BlendModeLinearDodgeKx<P>(float*, const float*, const float*, int32_t, int32_t, \
                                          int32_t);                                             \
  template void BlendModeOverlayKx<P>(float*, const float*, const float*, int32_t, int32_t,     \
                                      int32_t);                                                 \
  template void LocalAutoLevelsKx<P>(const float*, const float*, const float*, float*, int32_t, \
                                     int32_t);
KX_INSTANTIATE(KernelPath::kVector)
KX_INSTANTIATE(KernelPath::kScalar)
#undef KX_INSTANTIATE
