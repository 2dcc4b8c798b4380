/*
 * Keeps an order-3 recursive filter's normalised taps and its three-value delay line in a
 * caller-supplied byte block, stamped with a marker word. Init builds the whole state locally and
 * copies it in. SetDelayLine and the in-place filter reopen the block through the marker check.
 * The filter loads the delay line into locals, runs the recurrence and stores it back, so the next
 * call continues the same signal.
 */
#include "platform/prims/iir.h"

#include <cstring>

namespace {

// Only Init writes this word; Open refuses any block whose first word differs as not set up.
constexpr uint32_t kIirMagic = 0x4B584949u;

struct IirState {
  uint32_t magic;
  double b[4];
  double a[4];  // a[0] unused: the taps were divided by it
  double d[3];
};

IirState* Open(uint8_t* state) {
  if (!state) return nullptr;
  auto* s = reinterpret_cast<IirState*>(state);
  return s->magic == kIirMagic ? s : nullptr;
}

void SetDelay(IirState* s, const double* delayLine) {
  for (int i = 0; i < 3; ++i) s->d[i] = delayLine ? delayLine[i] : 0.0;
}

}  // namespace

IppStatus IirGetStateSize64f32f(int32_t order, int32_t* stateSize) {
  if (!stateSize) return kStsNullPtrErr;
  if (order != kIirOrder3) return kStsBadArgErr;
  *stateSize = int32_t(sizeof(IirState));
  return kStsNoErr;
}

IppStatus IirInit64f32f(uint8_t* state, const double* taps, int32_t order, const double* delayLine) {
  if (!state || !taps) return kStsNullPtrErr;
  if (order != kIirOrder3) return kStsBadArgErr;
  // taps[4] is a0, and every tap is divided by it, so a0 = 0 is refused before any division;
  // s.a[0] then holds 1.
  if (taps[4] == 0.0) return kStsDivByZeroErr;
  IirState s{};
  s.magic = kIirMagic;
  for (int i = 0; i < 4; ++i) {
    s.b[i] = taps[i] / taps[4];
    s.a[i] = taps[4 + i] / taps[4];
  }
  SetDelay(&s, delayLine);
  // The marker, taps and delay line go into the block in one copy, so the block must hold the size
  // from IirGetStateSize64f32f.
  std::memcpy(state, &s, sizeof s);
  return kStsNoErr;
}

IppStatus IirSetDelayLine64f32f(uint8_t* state, const double* delayLine) {
  if (!state) return kStsNullPtrErr;
  IirState* s = Open(state);
  if (!s) return kStsContextMatchErr;
  SetDelay(s, delayLine);
  return kStsNoErr;
}

IppStatus Iir64f32f_I(float* srcDst, int32_t len, uint8_t* state) {
  if (!srcDst || !state) return kStsNullPtrErr;
  if (len < 1) return kStsSizeErr;
  IirState* s = Open(state);
  if (!s) return kStsContextMatchErr;
  const double b0 = s->b[0], b1 = s->b[1], b2 = s->b[2], b3 = s->b[3];
  const double a1 = s->a[1], a2 = s->a[2], a3 = s->a[3];
  // The delay line is kept in locals for the loop and written back only after the last sample.
  double d0 = s->d[0], d1 = s->d[1], d2 = s->d[2];
  for (int32_t n = 0; n < len; ++n) {
    const double x = srcDst[n];
    const double y = b0 * x + d0;
    d0 = (b1 * x - a1 * y) + d1;
    d1 = (b2 * x - a2 * y) + d2;
    d2 = b3 * x - a3 * y;
    srcDst[n] = float(y);
  }
  s->d[0] = d0;
  s->d[1] = d1;
  s->d[2] = d2;
  return kStsNoErr;
}
