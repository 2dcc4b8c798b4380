// Forces the primitives onto one vector path for one scope and gives them back their own
// choice at its end, so a test that fails on a forced path leaves no path forced for the next.
#pragma once

#include "platform/prims/simd_path.h"

class SimdPathScope {
 public:
  explicit SimdPathScope(kx::prims::SimdPath path) { kx::prims::ForceSimdPath(path); }
  ~SimdPathScope() { kx::prims::ResetSimdPath(); }
  SimdPathScope(const SimdPathScope&) = delete;
  SimdPathScope& operator=(const SimdPathScope&) = delete;
};
