// Linear filters besides the Gaussian: the kernel record, border replication, transpose,
// separable convolution, box filters, the Gaussian by repeated boxes and the recursive
// Gaussian.
#include <algorithm>
#include <cmath>
#include <limits>

#include "image/KxImage.h"
#include "image/convolution_kernel.h"
#include "image/work_memory.h"
#include "platform/prims/borders.h"
#include "platform/prims/box_filter.h"
#include "platform/prims/convolution.h"
#include "platform/prims/copy.h"
#include "platform/prims/maths.h"
#include "platform/prims/recursive_gaussian.h"
#include "platform/prims/transpose.h"

// Kind 0 puts 0.25, 0.5 and 0.25 at the first, middle and last of the 2r + 1 taps (r = 1 gives
// 0.25, 0.5, 0.25). Any other kind samples a Gaussian of integer sigma s and normalises it to sum
// 1.
ConvolutionKernel::ConvolutionKernel(int32_t kind, int32_t r, int32_t s) : radius(r), sigma(s) {
  // The bound keeps the byte count, (2r + 1) x 4, within int32.
  if (r < 0 || r > (std::numeric_limits<int32_t>::max() - 1) / 8) throw IppStatus{kStsMaskSizeErr};
  size = 2 * r + 1;
  WorkBytes bytes = TakeWorkBytes(size * int32_t(sizeof(float)));
  weights = reinterpret_cast<float*>(bytes.get());
  std::fill_n(weights, size, 0.0f);
  if (kind == 0) {
    weights[0] = 0.25f;
    weights[(size - 1) / 2] = 0.5f;
    weights[size - 1] = 0.25f;
  } else {
    // 2s² is formed in 64 bits before the conversion to float, so a large s does not overflow
    // int32.
    const float twoSigma2 = float(2 * int64_t(s) * int64_t(s));
    float sum = 0.0f;
    for (int32_t i = 0; i < size; ++i) {
      const int64_t d = int64_t(i) - r;
      weights[i] = kx::prims::Expf(-float(d * d) / twoSigma2);
      sum += weights[i];
    }
    for (int32_t i = 0; i < size; ++i) weights[i] /= sum;
  }
  // From here the kernel holds the weights, and the destructor frees them because ownsWeights is
  // set.
  bytes.release();
  ownsWeights = 1;
}

// Wraps the caller's weights, which must stay alive for as long as this kernel is used.
ConvolutionKernel::ConvolutionKernel(float* w, int32_t r) : radius(r), size(2 * r + 1), weights(w) {}

ConvolutionKernel::~ConvolutionKernel() {
  if (ownsWeights) FreeBytes(weights);
}

void KxImage::ReplicateBorder(int32_t m) {
  const PlaneSize inner{width - 2 * m, height - 2 * m};
  // The inner area, m pixels in from each edge, stays as it is, and the m-pixel frame around it is
  // filled in place from its edge pixels: a 100 x 100 plane with m = 2 keeps its 96 x 96 centre.
  for (int32_t c = 0; c < channels; ++c) CopyReplicateBorderInPlace32f(Row(c, m) + m, steps[c], inner, Size(), m, m);
}

void KxImage::CopyWithBorder(const KxImage& s, int32_t m) {
  for (int32_t c = 0; c < channels; ++c)
    CopyReplicateBorder32f(s.planes[c], s.steps[c], s.Size(), planes[c], steps[c], Size(), m, m);
}

void KxImage::Transpose(const KxImage& s) {
  // An empty image is given s's transposed size, height by width.
  if (IsEmpty()) Allocate(s.height, s.width, s.channels);
  for (int32_t c = 0; c < channels; ++c) Transpose32f(s.planes[c], s.steps[c], planes[c], steps[c], s.Size());
}

void KxImage::SeparableFilter(const KxImage& s, const ConvolutionKernel& k, int32_t a) {
  // The filter reads from r rows and columns outside the output area, which sits at offset a in s,
  // so s must hold that many pixels beyond it.
  if (IsEmpty()) Allocate(s.width - 2 * a, s.height - 2 * a, s.channels);
  const int32_t r = k.radius;
  // One plane is reused for every channel: the output's width, with r extra rows above and below
  // for the column pass.
  KxImage t(width, height + 2 * r, 1);
  for (int32_t c = 0; c < channels; ++c) {
    // The rows of the intermediate start r rows above the output's first row; the row filter
    // reads r columns on either side.
    const float* top = s.Row(c, a - r) + a;
    FilterRow32f(top, s.steps[c], t.planes[0], t.steps[0], t.Size(), k.weights, k.size, r);
    // The column pass starts r rows into t, so its kernel finds r rows above the first output row.
    FilterColumn32f(t.Row(0, r), t.steps[0], planes[c], steps[c], Size(), k.weights, k.size, r);
  }
}

void KxImage::SeparableFilterBordered(const KxImage& s, const ConvolutionKernel& k) {
  if (IsEmpty()) AllocateLike(s);
  const int32_t r = k.radius;
  // padded is a plane of s with an r-pixel border, so the unbordered filter at a = 0 has a full
  // kernel at every edge; inner is the view of its centre at s's size.
  KxImage padded(width + 2 * r, height + 2 * r, 1);
  KxImage inner = padded.InsetView(r);
  for (int32_t c = 0; c < channels; ++c) {
    // ChannelView is non-const, hence the cast; the view is only read.
    padded.CopyWithBorder(const_cast<KxImage&>(s).ChannelView(c), r);
    ChannelView(c).SeparableFilter(inner, k, 0);
  }
}

namespace {

// The box filter of every plane of s into dst with one work buffer; refused arguments leave
// dst as it was.
void BoxPlanes(KxImage& dst, const KxImage& s, int32_t radius, int32_t border, float borderValue) {
  const PlaneSize mask{2 * radius + 1, 2 * radius + 1};
  int32_t bufferSize = 0;
  // If the platform refuses the buffer size, the function returns before any plane is touched.
  if (FilterBoxBorderGetBufferSize(dst.Size(), mask, kDataType32f, 1, &bufferSize)) return;
  const WorkBytes buffer = TakeWorkBytes(bufferSize);
  for (int32_t c = 0; c < s.channels; ++c) {
    FilterBoxBorder32f(s.planes[c], s.steps[c], dst.planes[c], dst.steps[c], dst.Size(), mask, border, borderValue,
                       buffer.get());
  }
}

// Keeps the mask side, 2 x radius + 1, within int32.
bool BoxRadiusUsable(int32_t radius) { return radius >= 0 && radius <= (std::numeric_limits<int32_t>::max() - 1) / 2; }

}  // namespace

void KxImage::BoxFilter(const KxImage& s, int32_t radius) {
  if (!BoxRadiusUsable(radius)) return;
  if (IsEmpty()) AllocateLike(s);
  BoxPlanes(*this, s, radius, kBorderReplicate, 1.0f);
}

void KxImage::BoxFilterBordered(const KxImage& s, int32_t radius, int32_t borderOption, float borderValue,
                                uint8_t divide) {
  // borderOption 1 to 4 picks constant, in-memory, replicate and mirror borders, in that order.
  static constexpr int32_t kBorders[] = {kBorderConst, kBorderInMem, kBorderReplicate, kBorderMirror};
  if (borderOption < 1 || borderOption > 4 || !BoxRadiusUsable(radius)) return;
  if (IsEmpty()) AllocateLike(s);
  BoxPlanes(*this, s, radius, kBorders[borderOption - 1], borderValue);
  // With divide 1, every pixel is divided by the mask's pixel count: radius 2 divides by 25.
  if (divide == 1) DivideByConstant(float((2 * radius + 1) * (2 * radius + 1)));
}

void KxImage::GaussianByBoxes(const KxImage& s, float sigma, int32_t n) {
  if (IsEmpty()) AllocateLike(s);
  if (n < 1) {
    CopyFrom(s);
    return;
  }
  // For n boxes of odd width w, 12 sigma² = n(w² - 1), which gives the ideal width as the root
  // below.
  const float s12 = sigma * sigma * 12.0f;
  const float root = floorf(sqrtf(s12 / float(n) + 1.0f));
  // A root that is NaN, negative, or too large for the int arithmetic below is thrown as
  // kStsSizeErr.
  if (!(root >= 0.0f && root < float(1 << 29))) throw IppStatus{kStsSizeErr};
  int32_t wl = int32_t(root);
  // wl is the odd width at or just below the ideal one: an even root drops by one.
  if (wl % 2 == 0) wl -= 1;
  const int32_t rl = int32_t(std::floor(0.5 * wl));
  const int32_t ru = int32_t(std::floor(0.5 * (wl + 2)));
  const float numerator = s12 - float(3 * n) - float(int64_t(n) * wl * wl) - float(4 * int64_t(n) * wl);
  const double m = double(numerator) / double(-4 * wl - 4);
  // mr, rounded half away from zero, is the number of passes that use the narrower box; the other
  // n - mr passes use the wider one.
  const int64_t mr = m >= 0.0 ? int64_t(m + 0.5) : int64_t(m - 0.5);
  const KxImage* input = &s;
  // The first pass reads s and every later pass reads this image. Sigma 2 with n 3 gives root 4,
  // wl 3, numerator -24, m 1.5 and mr 2: two passes at radius 1, then one at radius 2.
  for (int64_t i = 0; i < mr; ++i, input = this) BoxFilter(*input, rl);
  for (int64_t i = 0; i < n - mr; ++i, input = this) BoxFilter(*input, ru);
}

namespace {

// The coefficients of the recursive Gaussian of one sigma and the matrix that sets the
// backward pass's state at the end of a row.
struct RecursiveCoefficients : RecursiveGaussianTaps {
  double b;

  explicit RecursiveCoefficients(double sigma) {
    // q follows sigma by one formula up to 2.5 and another above it; b0 to b3 are polynomials in
    // q.
    const double q = sigma <= 2.5 ? 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * sigma) : 0.98711 * sigma - 0.9633;
    const double b0 = ((1.4281 + 0.422205 * q) * q + 2.44413) * q + 1.57825;
    const double b1 = ((1.26661 * q + 2.85619) * q + 2.44413) * q;
    const double b2 = (-1.26661 * q - 1.4281) * q * q;
    const double b3 = 0.422205 * q * q * q;
    // Because a_i = b_i / b0, the value s set below equals b up to rounding.
    b = 1.0 - (b1 + b2 + b3) / b0;
    a1 = b1 / b0;
    a2 = b2 / b0;
    a3 = b3 / b0;
    s = 1.0 - (a1 + a2 + a3);
    // The local member b2 hides the inherited field, so the squared gain goes through this->b2.
    this->b2 = b * b;
    const double k = 1.0 / ((1.0 + a1 - a2 + a3) * (1.0 - a1 - a2 - a3) * (1.0 + a2 + (a1 - a3) * a3));
    m[0][0] = (1.0 - a2 - a1 * a3 - a3 * a3) * k;
    m[0][1] = ((a3 + a1) * (a2 + a3 * a1)) * k;
    m[0][2] = (a3 * (a1 + a3 * a2)) * k;
    m[1][0] = (a1 + a3 * a2) * k;
    m[1][1] = (-(a2 - 1.0) * (a2 + a3 * a1)) * k;
    m[1][2] = (-(a3 * a1 + a3 * a3 + a2 - 1.0) * a3) * k;
    m[2][0] = (a3 * a1 + a2 + a1 * a1 - a2 * a2) * k;
    m[2][1] = (a1 * a2 + a3 * a2 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a3 * a2 + a3) * k;
    m[2][2] = (a3 * (a1 + a3 * a2)) * k;
  }
};

}  // namespace

void KxImage::RecursiveGaussian(const KxImage& s, double sigma) {
  const KxImage& size = IsEmpty() ? s : *this;
  // The size is checked on this image when it already has planes, otherwise on s, and before
  // anything is allocated: a 2 x 100 input is thrown as kStsSizeErr.
  if (size.width < 3 || size.height < 3) throw IppStatus{kStsSizeErr};
  if (IsEmpty()) AllocateLike(s);
  const RecursiveCoefficients c(sigma);
  // The row pass runs down the columns of the transposed plane, the column pass down the
  // columns of this image: the filter's lanes then hold neighbouring pixels of one row.
  KxImage t(height, width, 1);
  for (int32_t p = 0; p < channels; ++p) {
    // The transpose takes this image's size, so s must be at least that large.
    Transpose32f(s.planes[p], s.steps[p], t.planes[0], t.steps[0], Size());
    RecursiveGaussianColumns32f_I(t.planes[0], t.steps[0], t.Size(), &c);
    // Transposing back with t's size restores this image's width and height.
    Transpose32f(t.planes[0], t.steps[0], planes[p], steps[p], t.Size());
    RecursiveGaussianColumns32f_I(planes[p], steps[p], Size(), &c);
  }
}
