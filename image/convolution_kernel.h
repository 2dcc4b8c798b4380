// The kernel record of the separable filters: 2 x radius + 1 weights, index 0 first, anchored
// at index radius.
#pragma once

#include <cstdint>

struct ConvolutionKernel {
  int32_t radius = 0;
  int32_t size = 0;
  int32_t sigma = 0;  // 0 for a caller's kernel
  float* weights = nullptr;
  uint8_t ownsWeights = 0;

  // Kind 0: the three taps 0.25, 0.5, 0.25 at the first, middle and last index (written in
  // that order, so radius 0 leaves the single weight at 0.25), zeros between. Any other kind:
  // the sampled Gaussian exp(-(i - r)^2 / (2 sigma^2)), normalised to sum 1 in float. A
  // negative radius is thrown as IppStatus kStsMaskSizeErr; weights that cannot be allocated
  // as NO_MEMORY_ERROR.
  ConvolutionKernel(int32_t kind, int32_t radius, int32_t sigma);
  // Over the caller's weights, which must outlive the record and are never released by it.
  ConvolutionKernel(float* weights, int32_t radius);
  ~ConvolutionKernel();

  ConvolutionKernel(const ConvolutionKernel&) = delete;
  ConvolutionKernel& operator=(const ConvolutionKernel&) = delete;
};
