/*
 * Clamps float planes pixel by pixel. Each function refuses bad pointers, sizes or steps through
 * CheckArgs before MapPlane writes anything, then maps each pixel through a lambda. The in-place
 * form passes the same pointer and step to the two-sided function as both source and destination.
 */
#include "platform/prims/threshold.h"

#include "platform/prims/plane_loops.h"

using namespace kx::prims;

KX_VECTOR_CLONES IppStatus ThresholdLTValGTVal32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep,
                                                  PlaneSize size, float tLT, float vLT, float tGT, float vGT) {
  if (IppStatus st = CheckArgs({src, dst}, size, {srcStep, dstStep})) return st;
  // This returns before MapPlane, so dst is untouched; equal thresholds pass.
  if (tLT > tGT) return kStsThresholdErr;
  // Strict tests keep NaN and exact threshold values; with tLT 0, vLT -1, tGT 1, vGT 2, -0.5
  // becomes -1, 1 stays 1 and 3 becomes 2.
  MapPlane(src, srcStep, dst, dstStep, size, [=](float x) { return x < tLT ? vLT : (x > tGT ? vGT : x); });
  return kStsNoErr;
}

IppStatus ThresholdLTValGTValInPlace32f(float* srcDst, int32_t srcDstStep, PlaneSize size, float tLT, float vLT,
                                        float tGT, float vGT) {
  return ThresholdLTValGTVal32f(srcDst, srcDstStep, srcDst, srcDstStep, size, tLT, vLT, tGT, vGT);
}

KX_VECTOR_CLONES IppStatus ThresholdGT32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep,
                                          PlaneSize size, float t) {
  if (IppStatus st = CheckArgs({src, dst}, size, {srcStep, dstStep})) return st;
  MapPlane(src, srcStep, dst, dstStep, size, [t](float x) { return x > t ? t : x; });
  return kStsNoErr;
}

KX_VECTOR_CLONES IppStatus ThresholdLT32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep,
                                          PlaneSize size, float t) {
  if (IppStatus st = CheckArgs({src, dst}, size, {srcStep, dstStep})) return st;
  MapPlane(src, srcStep, dst, dstStep, size, [t](float x) { return x < t ? t : x; });
  return kStsNoErr;
}
