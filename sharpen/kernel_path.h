#pragma once

// Each sharpening kernel exists in two forms that give the same bits: the vector path that
// the filter runs (four floats at a time in SSE registers) and its scalar twin, one float at
// a time, which the tests run beside it.
enum class KernelPath { kVector, kScalar };

// The one place that chooses the filter's path.
constexpr KernelPath kFilterPath = KernelPath::kVector;
