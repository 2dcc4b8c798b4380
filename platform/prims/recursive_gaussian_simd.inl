// The column passes of the recursive Gaussian, written once over a vector of KX_SIMD_BYTES
// bytes of doubles and stamped out per path (simd_path.h); the last columns take the same
// template with plain doubles. Internal to recursive_gaussian.cpp.

using VD = double __attribute__((vector_size(KX_SIMD_BYTES)));
using VF = float __attribute__((vector_size(KX_SIMD_BYTES / 2)));
constexpr int32_t kLanesD = KX_SIMD_BYTES / 8;

template <class D>
struct Lane;
template <>
struct Lane<VD> {
  static VD Load(const float* p) {
    VF f;
    __builtin_memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, VD);
  }
  static void Store(float* p, VD v) {
    const VF f = __builtin_convertvector(v, VF);
    __builtin_memcpy(p, &f, sizeof f);
  }
  static constexpr int32_t kWidth = kLanesD;
};
template <>
struct Lane<double> {
  static double Load(const float* p) { return *p; }
  static void Store(float* p, double v) { *p = float(v); }
  static constexpr int32_t kWidth = 1;
};

// K groups of lanes side by side (K x width columns from col), so that K recurrences are in
// flight at once.
template <class D, int K>
static void Columns(char* plane, ptrdiff_t step, int32_t n, int32_t col, const RecursiveGaussianTaps& t) {
  using L = Lane<D>;
  auto at = [&](int32_t row, int k) {
    return reinterpret_cast<float*>(plane + step * row) + col + k * L::kWidth;
  };
  const double na1 = -t.a1, na2 = -t.a2, na3 = -t.a3;
  D d0[K], d1[K], d2[K], last[K];
  for (int k = 0; k < K; ++k) {
    const D x0 = L::Load(at(0, k));
    const D h = x0 / t.s;
    d0[k] = ((t.a1 + t.a2) + t.a3) * h;
    d1[k] = (t.a2 + t.a3) * h;
    d2[k] = t.a3 * h;
    last[k] = L::Load(at(n - 1, k));
  }
  for (int32_t r = 0; r < n; ++r) {
    for (int k = 0; k < K; ++k) {
      float* p = at(r, k);
      const D x = L::Load(p);
      const D y = 1.0 * x + d0[k];
      d0[k] = (0.0 * x - na1 * y) + d1[k];
      d1[k] = (0.0 * x - na2 * y) + d2[k];
      d2[k] = 0.0 * x - na3 * y;
      L::Store(p, y);
    }
  }
  for (int k = 0; k < K; ++k) {
    const D uPlus = last[k] / t.s;
    const D vPlus = uPlus / t.s;
    const D e0u = L::Load(at(n - 1, k)) - uPlus, e1u = L::Load(at(n - 2, k)) - uPlus;
    const D e2u = L::Load(at(n - 3, k)) - uPlus;
    D e[3];
    for (int i = 0; i < 3; ++i) e[i] = t.b2 * (((t.m[i][0] * e0u + t.m[i][1] * e1u) + t.m[i][2] * e2u) + vPlus);
    L::Store(at(n - 1, k), e[0]);
    d0[k] = (t.a1 * e[0] + t.a2 * e[1]) + t.a3 * e[2];
    d1[k] = t.a2 * e[0] + t.a3 * e[1];
    d2[k] = t.a3 * e[0];
  }
  for (int32_t r = n - 2; r >= 0; --r) {
    for (int k = 0; k < K; ++k) {
      float* p = at(r, k);
      const D x = L::Load(p);
      const D y = t.b2 * x + d0[k];
      d0[k] = (0.0 * x - na1 * y) + d1[k];
      d1[k] = (0.0 * x - na2 * y) + d2[k];
      d2[k] = 0.0 * x - na3 * y;
      L::Store(p, y);
    }
  }
}

constexpr int32_t kGroup = 4;
// Columns per block of the vector path.
constexpr int32_t kBlockColumns = kGroup * kLanesD;

// Columns col .. col + count - 1 (count at most kBlockColumns).
void RecursiveGaussianBlock(char* plane, ptrdiff_t step, int32_t n, int32_t col, int32_t count,
                            const RecursiveGaussianTaps& t) {
  if (count == kBlockColumns) {
    Columns<VD, kGroup>(plane, step, n, col, t);
    return;
  }
  int32_t c = 0;
  for (; c + kLanesD <= count; c += kLanesD) Columns<VD, 1>(plane, step, n, col + c, t);
  for (; c < count; ++c) Columns<double, 1>(plane, step, n, col + c, t);
}

int32_t RecursiveGaussianBlockColumns() { return kBlockColumns; }
