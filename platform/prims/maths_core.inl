// The fast forms of exp and log and the rounding test, written once for a double and for a
// vector of doubles: maths.cpp includes this file for its scalar functions and maths_simd.inl
// for each vector path, so that both perform the same operations. D is the double type, U and
// L the unsigned and signed 64-bit integer types of the same shape, and Ops reads the tables
// for that shape. Internal to maths.cpp.

// Rounding a double y to float, when the float is normal: every value within tol units in
// y's last place rounds to the same float when the 29 bits that rounding drops stay tol away
// from the midpoint pattern. b is y's bit pattern, a scalar or a vector of them.
template <class U>
KX_MATHS_INLINE auto FloatIsNormal(U b) {
  return ((b >> 52) & 0x7ff) - 897 < 254;
}
template <class U>
KX_MATHS_INLINE auto AwayFromMidpoint(U b, uint64_t tol) {
  return (b & 0x1fffffff) - (0x10000000 - tol) > 2 * tol;
}

// e^x for |x| < 160 within 2^-50.5 (relative), for the single-precision functions: the table's
// high part alone, 2^m added to its exponent field, and a degree-5 polynomial (2^-54.6 left).
template <class D, class U, class L, class Ops>
KX_MATHS_INLINE D ExpCore(D x) {
  const D shifted = x * kInvL + kShift;
  const L k = __builtin_bit_cast(L, __builtin_bit_cast(U, shifted) - Bits(kShift));
  const D kd = shifted - kShift;
  const D r = (x - kd * kLHi) - kd * kLMid;
  const D r2 = r * r;
  const D p = (1.0 + r) + r2 * ((0.5 + r * 0x1.5555555555555p-3) +
                                r2 * (0x1.5555555555555p-5 + r * 0x1.1111111111111p-7));
  const U t = Ops::Exp2HiBits(k & 63) + (__builtin_bit_cast(U, k >> 6) << 52);
  return __builtin_bit_cast(D, t) * p;
}

// log x for x > 0 the value of a float (normal as a double), within 2^-49.5 relative:
// log x = k log 2 + log c + log(1 + r), r = z invc - 1 exact (z has 24 bits, invc 24).
template <class D, class U, class L, class Ops>
KX_MATHS_INLINE D LogFast(D x) {
  constexpr uint64_t kOff = 0x3fe6000000000000;  // 0.6875
  const U ix = __builtin_bit_cast(U, x);
  const U tmp = ix - kOff;
  const L i = __builtin_bit_cast(L, (tmp >> 45) & 127);
  // k = the exponent, |k| <= 150, made a double exactly by way of kShift's bits.
  const D kd = __builtin_bit_cast(D, __builtin_bit_cast(U, __builtin_bit_cast(L, tmp) >> 52) + Bits(kShift)) - kShift;
  const D z = __builtin_bit_cast(D, ix - (tmp & 0xfff0000000000000ULL));
  const D r = z * Ops::Invc(i) - 1.0;
  const D hi = kd * 0x1.62e42fefa39efp-1 + Ops::LogcHi(i);
  // log(1 + r) for |r| <= 2^-7 to degree 7: the rest is below 2^-52 of r.
  const D r2 = r * r;
  const D p = r2 * ((-0.5 + r * 0x1.5555555555555p-2) +
                    r2 * ((-0.25 + r * 0x1.999999999999ap-3) +
                          r2 * (-0x1.5555555555555p-3 + r * 0x1.2492492492492p-3)));
  return hi + (r + p);
}
