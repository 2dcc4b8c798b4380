// How the primitives that spread rows over threads cut a region into horizontal stripes:
// one stripe per thread outside a parallel region and a single one inside (kx::ParallelFor
// would run them serially there anyway), none thinner or smaller than its work justifies.
// Every output depends only on the inputs, never on the cut, so the thread count never
// changes a result. Internal to the primitives.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstdint>

#include "platform/prims/parallel.h"

namespace kx::prims {

// A stripe of fewer pixels costs less than waking a thread for it, above all on a machine
// whose cores are busy with other work.
constexpr int64_t kMinStripePixels = 1 << 18;

inline int32_t StripeCount(int32_t rows, int32_t width, int32_t minRows, int64_t minPixels, int32_t cap) {
  const int64_t threads = omp_in_parallel() ? 1 : omp_get_max_threads();
  const int64_t byRows = rows / std::max(minRows, 1);
  const int64_t byPixels = int64_t(rows) * width / std::max<int64_t>(minPixels, 1);
  return int32_t(std::max<int64_t>(1, std::min({threads, byRows, byPixels, int64_t(cap)})));
}

// First row of stripe s of count (stripe count is one past the last row).
inline int32_t StripeBegin(int32_t rows, int64_t s, int32_t count) { return int32_t(int64_t(rows) * s / count); }

// body(y0, y1) for the stripes of `rows` rows of `width` pixels.
template <class Body>
void ForRowStripes(int32_t rows, int32_t width, Body&& body) {
  const int32_t count = StripeCount(rows, width, 1, kMinStripePixels, rows);
  kx::ParallelFor(count, [&](int64_t s) { body(StripeBegin(rows, s, count), StripeBegin(rows, s + 1, count)); });
}

}  // namespace kx::prims
