// Runs a sharpening kernel over planes of awkward values and compares every written float
// with a naive per-pixel model, bit for bit, for both the vector path and the scalar twin.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/thread_count_scope.h"

namespace kernel_harness {

// The model's own min, max and clamp, as the filter defines them.
inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }
inline float Clamp(float v) { return Max(Min(v, 1.0f), 0.0f); }

inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Every bit is fixed by the formulas except which NaN survives where two NaNs meet in an
// addition or product: the compiler may swap the operands of either, and the processor keeps
// the first one's payload. So any two NaNs match; every other value must match to the bit.
inline bool Same(float a, float b) {
  return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b));
}

// Written nowhere by a kernel; a signalling NaN, so no formula can produce it.
inline const float kSentinel = FromBits(0x7F8ABCDEu);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

inline const std::vector<float>& AwkwardValues() {
  static const std::vector<float> values = {
      0.0f,   -0.0f,         1.0f,          0.5f,   0.25f,  0.75f,   95.0f / 255.0f,
      1 / 3.f, 1.0f - 0x1p-24f, 0x1p-25f,  -0.5f,   1.5f,   2.0f,    -1.0f,
      1e-40f, -1e-40f,       1e30f,         -1e30f, kNaN,   -kNaN,   kInf,
      -kInf,  0.999f,        0.001f};
  return values;
}

// 64-byte aligned floats, like the library's planes.
class Plane {
 public:
  Plane(int32_t rows, int32_t step)
      : size_(static_cast<size_t>(rows > 0 ? rows : 1) * step), data_(Allocate(size_)) {
    Fill(kSentinel);
  }
  Plane(const Plane& other) : size_(other.size_), data_(Allocate(size_)) {
    std::memcpy(data_.get(), other.data_.get(), size_ * 4);
  }
  Plane& operator=(const Plane&) = delete;
  float* data() { return data_.get(); }
  const float* data() const { return data_.get(); }
  size_t size() const { return size_; }
  float& operator[](size_t i) { return data_.get()[i]; }
  float operator[](size_t i) const { return data_.get()[i]; }
  void Fill(float v) { std::fill(data_.get(), data_.get() + size_, v); }
  // Half the values from the awkward table, half uniform in -0.25..1.25.
  void FillAwkward(std::mt19937& rng) {
    const auto& table = AwkwardValues();
    std::uniform_int_distribution<size_t> pick(0, 2 * table.size() - 1);
    std::uniform_real_distribution<float> uniform(-0.25f, 1.25f);
    for (size_t i = 0; i < size_; ++i) {
      const size_t k = pick(rng);
      data_.get()[i] = k < table.size() ? table[k] : uniform(rng);
    }
  }

 private:
  static float* Allocate(size_t n) {
    return static_cast<float*>(::operator new((n * 4 + 63) / 64 * 64, std::align_val_t(64)));
  }
  struct Free {
    void operator()(float* p) const { ::operator delete(p, std::align_val_t(64)); }
  };
  size_t size_;
  std::unique_ptr<float, Free> data_;
};

using ThreadCount = ThreadCountScope;

// One kernel with a single destination: `inputs` input planes, a model per pixel, and the
// two paths behind one signature.
struct Kernel {
  using Run = std::function<void(float* dst, const float* const* in, int32_t rows,
                                 int32_t columns, int32_t step, const std::vector<float>& p)>;
  std::string name;
  int inputs;
  std::function<float(const float* in, const std::vector<float>& p)> model;
  Run vector;
  Run scalar;
  std::vector<std::vector<float>> parameterSets;
};

inline int32_t PaddedColumns(int32_t columns) { return columns <= 0 ? 0 : (columns + 3) / 4 * 4; }

inline std::string Show(float v) {
  char text[48];
  std::snprintf(text, sizeof text, "%g (0x%08x)", v, Bits(v));
  return text;
}

inline std::string Where(int32_t r, int32_t c, const std::vector<float>& in) {
  std::ostringstream s;
  s << "row " << r << " column " << c << " inputs";
  for (float v : in) s << " " << Show(v);
  return s.str();
}

// Runs one path with the destination either separate or aliasing input `inPlace`, then
// compares the destination with the model: the model inside the padded width, the former
// contents beyond it. Returns false after the first mismatch.
inline bool CheckPath(const Kernel& k, const Kernel::Run& run, int32_t rows, int32_t columns,
                      int32_t step, const std::vector<float>& p, int inPlace, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Plane> in;
  for (int i = 0; i < k.inputs; ++i) {
    in.emplace_back(rows, step);
    in.back().FillAwkward(rng);
  }
  Plane separate(rows, step);
  Plane before = inPlace >= 0 ? in[inPlace] : separate;  // a copy of the inputs as they were
  std::vector<Plane> original = in;
  float* dst = inPlace >= 0 ? in[inPlace].data() : separate.data();
  std::vector<const float*> ptrs;
  for (auto& plane : in) ptrs.push_back(plane.data());
  run(dst, ptrs.data(), rows, columns, step, p);

  const int32_t padded = PaddedColumns(columns);
  std::vector<float> lane(k.inputs);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < step; ++c) {
      const size_t i = static_cast<size_t>(r) * step + c;
      for (int j = 0; j < k.inputs; ++j) lane[j] = original[j][i];
      const float want = c < padded ? k.model(lane.data(), p) : before[i];
      if (!Same(dst[i], want)) {
        ADD_FAILURE() << k.name << ": " << Where(r, c, lane) << " got " << Show(dst[i])
                      << " want " << Show(want);
        return false;
      }
    }
  }
  return true;
}

// Both paths, separate and in place on every input: every column count around the group
// width on one thread, and a few on 2 and 8 threads, whose row blocks must not change a bit.
inline void SweepAgainstModel(const Kernel& k) {
  const int32_t rows = 11;
  struct Plan {
    int threads;
    std::vector<int32_t> columns;
  };
  const Plan plans[] = {{1, {1, 2, 3, 4, 5, 7, 8, 13, 33}}, {2, {5, 33}}, {8, {3, 13}}};
  uint32_t seed = 1;
  for (const Plan& plan : plans) {
    ThreadCount scope(plan.threads);
    for (int32_t columns : plan.columns) {
      const int32_t step = PaddedColumns(columns) + 8;
      for (const auto& p : k.parameterSets) {
        for (int inPlace = -1; inPlace < k.inputs; ++inPlace) {
          SCOPED_TRACE(testing::Message() << "threads " << plan.threads << " columns " << columns
                                          << " in place " << inPlace);
          ++seed;
          if (!CheckPath(k, k.vector, rows, columns, step, p, inPlace, seed)) return;
          if (!CheckPath(k, k.scalar, rows, columns, step, p, inPlace, seed)) return;
        }
      }
    }
  }
}

// rows < 1 touches nothing; columns < 1 visits rows but writes nothing.
inline void ExpectNothingWritten(const Kernel& k) {
  for (auto [rows, columns] : {std::pair{0, 8}, {-3, 8}, {4, 0}, {4, -5}}) {
    for (const Kernel::Run* run : {&k.vector, &k.scalar}) {
      Plane dst(4, 16);
      std::vector<Plane> in(k.inputs, Plane(4, 16));
      std::vector<const float*> ptrs;
      for (auto& plane : in) {
        plane.Fill(0.5f);
        ptrs.push_back(plane.data());
      }
      (*run)(dst.data(), ptrs.data(), rows, columns, 16, k.parameterSets.front());
      for (size_t i = 0; i < dst.size(); ++i) {
        ASSERT_EQ(Bits(dst[i]), Bits(kSentinel)) << k.name << " rows " << rows << " columns "
                                                 << columns << " wrote element " << i;
      }
    }
  }
}

// Runs a kernel on single pixels for the stated cases; both paths must give `want`.
inline void ExpectPixel(const Kernel& k, std::vector<float> in, std::vector<float> p,
                        float want) {
  for (const Kernel::Run* run : {&k.vector, &k.scalar}) {
    std::vector<Plane> planes(k.inputs, Plane(1, 4));
    std::vector<const float*> ptrs;
    for (int j = 0; j < k.inputs; ++j) {
      planes[j].Fill(in[j]);
      ptrs.push_back(planes[j].data());
    }
    Plane dst(1, 4);
    (*run)(dst.data(), ptrs.data(), 1, 1, 4, p);
    EXPECT_EQ(Bits(dst[0]), Bits(want))
        << k.name << " " << Where(0, 0, in) << " got " << Show(dst[0]) << " want " << Show(want)
        << (run == &k.vector ? " (vector)" : " (scalar)");
  }
}

}  // namespace kernel_harness
