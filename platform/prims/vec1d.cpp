/*
 * Float vector operations done in place. Each one checks the pointer, then the length, before it
 * writes anything.
 */
#include "platform/prims/vec1d.h"

#include <algorithm>

IppStatus DivCRev32f_I(float value, float* srcDst, int32_t len) {
  if (!srcDst) return kStsNullPtrErr;
  if (len < 1) return kStsSizeErr;
  for (int32_t i = 0; i < len; ++i) srcDst[i] = value / srcDst[i];
  return kStsNoErr;
}

IppStatus Flip32f_I(float* srcDst, int32_t len) {
  if (!srcDst) return kStsNullPtrErr;
  if (len < 1) return kStsSizeErr;
  std::reverse(srcDst, srcDst + len);
  return kStsNoErr;
}
