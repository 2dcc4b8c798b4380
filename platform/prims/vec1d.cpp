#include "platform/prims/vec1d.h"

IppStatus DivCRev32f_I(float value, float* srcDst, int32_t len) {
  if (!srcDst) return kStsNullPtrErr;
  if (len < 1) return kStsSizeErr;
  for (int32_t i = 0; i < len; ++i) srcDst[i] = value / srcDst[i];
  return kStsNoErr;
}
