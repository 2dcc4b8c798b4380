// KxImage: the planar 32-bit float image of both filters, its views, its per-plane arithmetic
// and its deferred expressions.
//
// What every operation assumes, said once here:
// - Values: 32-bit floats, nominally 0..1 for image data, but no operation clamps unless it
//   says so; arithmetic is single precision with one rounding per operation.
// - Layout: plane c holds the pixel (col, row) at planes[c] + row x steps[c] + 4 x col bytes.
//   Planes made here are 64-byte aligned with a row step of 4 x width rounded up to 64; all
//   planes of one image share one row step.
// - Who allocates: an operation that computes this image from a source allocates this image
//   like the source (size and channel count) when it is empty, and leaves a non-empty
//   destination's shape alone. The loop runs over this image's planes and size, except the
//   in-place operations with a second image O, which run over O's planes. Nothing checks that
//   sizes and plane counts agree: sources must be at least as large as the destination.
// - In place: every in-place operation, every from-source operation given this image as its
//   source, and an expression assigned to one of its own operands read each pixel before
//   writing it. Partly overlapping planes (two different views of the same pixels) are not
//   supported.
// - Planes: an image has at most kMaxImagePlanes planes (three colour planes and a mask);
//   asking for more throws IppStatus kStsNumChannelsErr and allocates nothing.
// - Views share the parent's pixels and row steps and never release them; a view must not
//   outlive its parent. Cutting a view allocates nothing: a strip or region view keeps its
//   plane addresses in itself (so a channel view of it must not see it moved), and a pass can
//   cut views block by block after it has begun to write. Several threads may work at once on
//   views of disjoint rows.
// - Failures: a plane that cannot be allocated throws NO_MEMORY_ERROR; planes allocated before
//   it are freed and the image is left empty, so nothing leaks. A primitive that refuses its
//   arguments (a zero divisor constant, a lower threshold above the upper one) writes nothing,
//   and the planes keep their values. Statuses are not reported otherwise.
// - KxImage is move-only: a move takes the planes and leaves the source empty.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "image/no_memory_error.h"
#include "platform/prims/arith.h"
#include "platform/prims/types.h"

class KxImage;
struct ConvolutionKernel;

// The most planes an image has.
constexpr int32_t kMaxImagePlanes = 4;

// Selects the debug constructor, which makes an owned 1 x 1 image of one plane.
struct DebugImageTag {};

// What an image's destructor releases.
enum OwnershipKind : int32_t {
  KindOwned = 0,     // every plane, then the planes and steps arrays
  KindChannel = 1,   // nothing (a channel view shares both arrays with its parent)
  KindStrip = 2,     // nothing (strip and inset views hold their plane addresses in viewPlanes)
  KindRegion = 3,    // nothing (as strip views)
  KindExternal = 4,  // the planes and steps arrays; the pixels are the caller's
};

enum ImageExprKind : int32_t {
  ExprWithConstant = 0,
  ExprWithImage = 1,
};

// A deferred single operation: computed plane by plane, straight into the destination, when
// it is assigned to an image or constructs one. It points at its operands and owns nothing, so
// it is used at once, while they are alive and unchanged.
struct ImageExpr {
  int32_t kind = ExprWithConstant;
  const KxImage* lhs = nullptr;
  const KxImage* rhs = nullptr;  // lhs again for ExprWithConstant
  float constant = 0.0f;
  ConstRoutine32f scalarRoutine = nullptr;  // (lhs, c) -> lhs op c
  PairRoutine32f pairRoutine = nullptr;     // (rhs, lhs) -> lhs op rhs: second operand first
};

ImageExpr MakeScalarExpr(int32_t kind, const KxImage* lhs, float constant, ConstRoutine32f routine);
ImageExpr MakePairExpr(int32_t kind, const KxImage* lhs, const KxImage* rhs, PairRoutine32f routine);

// Argument records of the blends; they own nothing.
struct BlendArgs {
  KxImage* first = nullptr;
  KxImage* second = nullptr;
  float weight = 0.0f;
};

struct ImagePairWithInt {
  KxImage* first = nullptr;
  KxImage* second = nullptr;
  int32_t value = 0;
};

class KxImage {
 public:
  // Fields, public because the views, the transfer and the kernels address planes directly.
  int32_t channels = 0;      // 0: empty
  float** planes = nullptr;  // channels entries, each the first pixel of a plane
  int32_t* steps = nullptr;  // channels row steps in bytes
  int32_t width = 0;
  int32_t height = 0;
  int32_t ownership = KindOwned;
  // A strip or region view's plane addresses; its `planes` points here.
  float* viewPlanes[kMaxImagePlanes] = {};

  // Empty: no planes, KindOwned.
  KxImage() = default;
  // Owning, planes allocated and not cleared. Throws NO_MEMORY_ERROR when channels >= 1 and a
  // plane cannot be allocated (also for a width or height that is not positive); channels <= 0
  // gives an empty image.
  KxImage(int32_t width, int32_t height, int32_t channels);
  KxImage(PlaneSize size, int32_t channels);
  // Wraps a caller's buffer of channels packed planes, back to back: plane i starts
  // i x width x height floats into it, rows 4 x width bytes apart. The buffer must outlive
  // the image and is never released by it.
  KxImage(float* buffer, PlaneSize size, int32_t channels);
  // Development aid: an owned 1 x 1 image of one plane, not cleared.
  explicit KxImage(DebugImageTag);
  // Takes over source's planes (AdoptPlanes); source is left empty.
  explicit KxImage(KxImage& source);
  // Owning, computed from a deferred expression: lhs's size and channel count.
  KxImage(const ImageExpr& expr);  // NOLINT: implicit so that `KxImage d = x - y;` reads naturally

  KxImage(const KxImage&) = delete;
  KxImage& operator=(const KxImage&) = delete;
  KxImage(KxImage&& other) noexcept;
  KxImage& operator=(KxImage&& other) noexcept;
  KxImage& operator=(const ImageExpr& expr);

  virtual ~KxImage();

  // --- Allocation, meant for empty images: an image that held planes or arrays releases them
  // (as its destructor would) once the new planes exist, and becomes owning.
  void Allocate(int32_t width, int32_t height, int32_t channels);
  void Allocate(PlaneSize size, int32_t channels);
  void AllocateLike(const KxImage& other);
  // AllocateLike(reference) for this image and then for other, each only when empty.
  void AllocateBothLike(const KxImage& reference, KxImage& other);
  // Allocates every plane of this image's arrays at its size.
  void AllocatePlanes();
  // This image takes over source's planes, size and ownership kind; source is left empty.
  // Nothing happens when source is this image. When this image owns exactly as many planes
  // as an owning source, its arrays stay (channel views of it see the new planes) and its old
  // planes are freed; otherwise what this image held is released first.
  void AdoptPlanes(KxImage& source);

  // --- Accessors.
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  int32_t ChannelCount() const { return channels; }
  PlaneSize Size() const { return PlaneSize{width, height}; }
  bool IsEmpty() const { return channels <= 0; }
  // Plane 0's row step in floats.
  int32_t StepInFloats() const { return steps[0] / 4; }
  // The pixel (col, row) of plane ch, addressed with plane 0's row step.
  float PixelAt(int32_t ch, int32_t col, int32_t row) const {
    return planes[ch][int64_t(col) + int64_t(row) * StepInFloats()];
  }
  // First pixel of a row of plane ch.
  float* Row(int32_t ch, int32_t row) {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(planes[ch]) + int64_t(row) * steps[ch]);
  }
  const float* Row(int32_t ch, int32_t row) const {
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(planes[ch]) + int64_t(row) * steps[ch]);
  }

  // --- Views (they allocate nothing).
  // One channel, sharing this image's arrays; 0 channels when this image is empty.
  KxImage ChannelView(int32_t ch);
  // This image without mx columns left and right and my rows top and bottom.
  KxImage InsetView(int32_t mx, int32_t my);
  KxImage InsetView(int32_t m);
  // The w x h rectangle whose top-left pixel is (left, top).
  KxImage RegionView(int32_t left, int32_t top, int32_t w, int32_t h);

  // --- Per-plane arithmetic, in place, over this image's planes.
  void AddConstant(float v);
  void SubtractConstant(float v);
  void MultiplyByConstant(float v);
  void DivideByConstant(float v);  // v = 0: planes unchanged
  void ExpInPlace();
  void LogInPlace();
  void AbsInPlace();
  void SqrtInPlace();
  // tLT, vLT, tGT, vGT: vLT where p < tLT, vGT where p > tGT; tLT > tGT changes nothing.
  void ThresholdInPlace(float tLT, float vLT, float tGT, float vGT);
  // 0 where p < 0, v where p > v; v < 0 changes nothing.
  void ClampToRange(float v);

  // --- From a source S (this image allocated like S when empty; S may be this image).
  void CopyFrom(const KxImage& s);
  void LogFrom(const KxImage& s);
  void AbsFrom(const KxImage& s);
  void SqrtFrom(const KxImage& s);
  void ThresholdAboveFrom(const KxImage& s, float t);  // t where s > t
  void ThresholdBelowFrom(const KxImage& s, float t);  // t where s < t
  void ThresholdFrom(const KxImage& s, float tLT, float vLT, float tGT, float vGT);

  // --- With another image O, in place, over O's planes; never allocates.
  void AddImage(const KxImage& o);
  void SubtractImage(const KxImage& o);
  void DivideByImage(const KxImage& o);
  // A one-channel O multiplies every plane of this image; otherwise planes pair up.
  void MultiplyByImage(const KxImage& o);

  // --- Statistics and range stretch (plane 0 decides).
  float MinValue() const;
  float MaxValue() const;
  // (p - lo) / (hi - lo) on every plane; hi == lo leaves p - lo.
  void NormalizeRange(float lo, float hi);
  // NormalizeRange(MinValue(), MaxValue()): a constant plane 0 ends as zeros.
  void AutoLevels();

  // --- Deferred expressions (only single operations; an expression is not an operand).
  ImageExpr operator*(float c) const;
  ImageExpr operator+(float c) const;
  ImageExpr operator-(float c) const;
  ImageExpr operator/(float c) const;
  ImageExpr operator-() const;  // x * -1, so 0 becomes -0
  ImageExpr operator+(const KxImage& y) const;
  ImageExpr operator-(const KxImage& y) const;
  ImageExpr operator/(const KxImage& y) const;
  ImageExpr operator*(const KxImage& y) const;
  // Computes e into this image, allocated like e.lhs when empty, over this image's planes.
  void AssignExpression(const ImageExpr& e);

  // --- Gaussian blur and linear resize. A kernel the platform refuses (radius ceil(factor x
  // sigma) not finite or too large, sigma not a finite positive number) is thrown as
  // IppStatus; this image keeps the planes blurred before the failure.
  // Brelloc's build: borderFlag 1 replicates the edge pixels, anything else reads the pixels
  // around the image from memory (a margin of the radius on every side).
  void GaussianBlurKx(const KxImage& s, float sigma, int32_t factor, uint8_t borderFlag);
  // Ombrivane's build: always replicates the edge pixels.
  void GaussianBlurKx(const KxImage& s, float sigma, int32_t factor);
  // Wide blurs of large images on a reduced copy: while sigma > 4 and the smaller side > 500,
  // sigma and both sides are halved; every plane is reduced, blurred and scaled back alike.
  void GaussianBlurPyramid(const KxImage& s, float sigma, int32_t factor);
  // Plane 0 of s resized linearly into plane 0 of this image, allocated with one plane of
  // `size` when empty.
  void ResizeLinear(const KxImage& s, PlaneSize size);

  // --- Tone curves and look-up tables.
  // The logistic curve of slope a and centre b, stretched so that 0..1 maps onto 0..1 and
  // clamped there. Runs its reciprocal over whole plane blocks (row padding included), so
  // this image must own its planes or be a channel or strip view of an image that does.
  void SigmoidCurve(const KxImage& s, float a, float b);
  void SigmoidCurve(float a, float b);
  // Contrast around 0.5 of strength s, keeping 0, 0.5 and 1; a negative strength is the exact
  // inverse curve; strengths within -0.5..0.5 (or not a number) copy.
  void SigmoidalContrast(const KxImage& s, float strength);
  void SigmoidalContrast(float strength);
  // In place: plane 0 takes table[(int)(v x (n - 0.001))], the index held within 0..n - 1 (NaN
  // reads entry 0); the other planes are only scaled by n - 0.001.
  void ApplyLut(const float* table, int32_t n);
  // Plane 0 of s through the cubic of the points (levels[k], values[k]) into plane 0 of this
  // image, which must be allocated; n < 2 leaves it unchanged.
  void ApplyCubicLut(const KxImage& s, const float* levels, const float* values, int32_t n);

  // --- Colour transforms on planes 0-2 (the three planes of each image share plane 0's step).
  // plane c = twist[c][0] s0 + twist[c][1] s1 + twist[c][2] s2 + twist[c][3]; this image is
  // given s's channel count when it has fewer. Returns the primitive's status (-8 when either
  // image has fewer than three planes, with nothing written).
  IppStatus ApplyColourTwist(const KxImage& s, const float twist[3][4]);
  IppStatus ApplyColourTwist(const float twist[3][4]);
  // Adds planes until this image has other's channel count; for images that own their planes.
  void GrowChannels(const KxImage& other);
  // R, G, B in 0..1 to L* (0..100), a*, b* (sRGB, D65).
  void RgbToLab(const KxImage& s);
  void RgbToLab();
  // The same through the caller's interleaved three-channel work image of at least this
  // image's size (row step in bytes), so that nothing is allocated.
  void RgbToLab(const KxImage& s, float* work, int32_t workStep);
  // Plane 0 = L* of RgbToLab(s), bit for bit, without a* and b* (one plane of s's size when
  // empty); s may be this image.
  void RgbToLightness(const KxImage& s);
  // CIE94-type difference of the L*a*b* image to one colour, weights (hue, chroma, lightness),
  // into plane 0 (an empty destination gets one plane). In place, planes 1 and 2 keep a*, b*.
  void ColourDistanceCie94(const KxImage& lab, const float reference[3], const float weights[3]);
  void ColourDistanceCie94(const float reference[3], const float weights[3]);
  // w x processed + (1 - w) x s, w from the luma of s (Rec. 601 for three planes, plane 0
  // otherwise) in shadows, midtones and highlights, clamped to 0..1.
  void TonalMaskBlend(const KxImage& s, const KxImage& processed, float shadows, float midtones, float highlights);

  // --- Linear filters (separable convolution, box and recursive Gaussian).
  // In place: the m-pixel frame of every plane takes the nearest pixel of the inner area.
  void ReplicateBorder(int32_t m);
  // Every plane of this image (allocated, at least s's size plus m on every side) = s's plane
  // at (m, m), its edge pixels replicated outward.
  void CopyWithBorder(const KxImage& s, int32_t m);
  // This image (allocated {s height, s width} with s's planes when empty) = s transposed.
  void Transpose(const KxImage& s);
  // This image (allocated {s width - 2a, s height - 2a} when empty) = s inset by a, filtered by
  // rows then by columns with k (tap i on the pixel i - radius from the output). s provides
  // the kernel's radius around the inset area: with a < radius it must be a view inside a
  // larger image.
  void SeparableFilter(const KxImage& s, const ConvolutionKernel& k, int32_t a);
  // The same over s's whole area, the edge pixels replicated outward.
  void SeparableFilterBordered(const KxImage& s, const ConvolutionKernel& k);
  // Mean over the (2r + 1) x (2r + 1) square, edges replicated; s may be this image. A
  // negative radius is refused and leaves this image as it was.
  void BoxFilter(const KxImage& s, int32_t radius);
  // Border option 1 constant (borderValue), 2 the pixels around s read from memory, 3
  // replicated, 4 mirrored; divide 1 divides the mean once more by the square's area. Another
  // option or a negative radius is refused and leaves this image as it was.
  void BoxFilterBordered(const KxImage& s, int32_t radius, int32_t borderOption, float borderValue, uint8_t divide);
  // n box passes of two neighbouring odd widths standing in for a Gaussian of sigma; n < 1
  // copies s. A sigma whose box width does not fit an int32 is thrown as IppStatus.
  void GaussianByBoxes(const KxImage& s, float sigma, int32_t n);
  // Recursive Gaussian along rows and columns, steady at both ends of every row and column.
  // Planes narrower or lower than 3 pixels are thrown as IppStatus kStsSizeErr before anything
  // is written.
  void RecursiveGaussian(const KxImage& s, double sigma);

  // --- Rank and morphological filters. Work memory that cannot be allocated is thrown as
  // NO_MEMORY_ERROR.
  // Minimum (maximum) over the (2r + 1) x (2r + 1) square, edges replicated; s may be this
  // image; a negative radius leaves this image as it was.
  void MinFilter(const KxImage& s, int32_t r);
  void MaxFilter(const KxImage& s, int32_t r);
  // Minimum (maximum) over the non-zero positions of a side x side element anchored on the
  // pixel at its position ((side - 1) / 2, (side - 1) / 2), the centre for an odd side.
  // withBorder non-zero: every plane, edges replicated; a set-up the platform refuses (a
  // non-positive side, an element without a non-zero byte) is thrown as IppStatus.
  // withBorder 0: plane 0 only, reading the pixels the element reaches around s from memory
  // ((side - 1) / 2 above and left, side / 2 below and right); a refused set-up leaves this
  // image as it was.
  void Erode(const KxImage& s, const uint8_t* element, int32_t side, uint8_t withBorder);
  void Dilate(const KxImage& s, const uint8_t* element, int32_t side, uint8_t withBorder);
  // (s - E) + (1 - (M - E)) x s on s's area inset by r + 4, M and E the local maximum and
  // minimum over (2r + 1) squares smoothed by a recursive Gaussian of 0.7 r; overlay 1 overlays
  // the inverted-blur blends of both envelopes. Every plane is computed from its own
  // envelopes.
  void LocalRangeFilter(const KxImage& s, int32_t r, uint8_t overlay);

  // --- Composite and blend operations (0..1 values; no clamping unless stated).
  // s sharpened by amount percent of its detail against a Gaussian of sigma where the detail
  // exceeds t, blended softly with s elsewhere; the sharpened part is clamped to 0..1.
  void LocalContrast(const KxImage& s, float amount, float sigma, float t);
  // a < 0.5: 2ab, otherwise 1 - 2(1 - a)(1 - b); this image may be a or b.
  void OverlayBlend(const KxImage& a, const KxImage& b);
  void OverlayBlend(const BlendArgs* args);
  // 0.5 x (1 - blur(s)) + 0.5 x s; this image may be s. Each build carries its own blur.
  void InvertedBlurBlend(const KxImage& s, float sigma);
  // (2a + b - 1) x w + b x (1 - w), unclamped; this image may be a or b.
  void LinearLightBlend(const BlendArgs* args);
  // s - blur(s) + 0.5. This image must not share s's first plane: that is thrown as IppStatus
  // kStsBadArgErr before anything is written.
  void HighPass(const KxImage& s, float sigma, int32_t factor);
  // Self-guided filter: mean(a) x s + mean(b) with a = var / (var + eps), b = (1 - a) x mean,
  // every mean a box of radius r. Where var + eps is 0, a is 0, so the result is the mean.
  void GuidedFilter(const KxImage& s, int32_t r, float eps);

  // --- Development aids; neither filter calls them.
  // Zeros along the falling and the rising diagonal (runs of a pixels per row) and, for a > 1,
  // a vertical line of a - 1 pixels just right of the centre column, in every plane. Runs are
  // cut at the row's end, so no thickness writes outside the image; a <= 0 draws nothing.
  void DrawGrid(int32_t a);
  // Every plane in turn, rows from the top, packed without padding: channels x height x width
  // floats into the caller's buffer. Rows are addressed with plane 0's row step.
  void CopyToBuffer(float* buffer) const;
  // Plane 0 as text: the height and the width as unsigned integers, then "1", then every
  // value row by row widened to double with 30 decimals, one a line. The stream is flushed,
  // not closed: it is the caller's.
  void DumpToText(std::ostream& out) const;

  BlendArgs MakeBlendPair(KxImage* other);
  BlendArgs MakeBlendArgs(KxImage* other, float weight);
  ImagePairWithInt MakeImagePairWithInt(KxImage* other, int32_t value);

 private:
  // Releases what the ownership kind says and leaves the image empty.
  void Release() noexcept;
  void TakeFields(KxImage& other) noexcept;
};

// Allocates count planes of the given size into planes[] and steps[]. On failure frees the
// planes it allocated, leaves every entry null and throws NO_MEMORY_ERROR. count <= 0
// allocates nothing.
void AllocatePlanes(float** planes, int32_t* steps, int32_t count, PlaneSize size);

// Free forms of the views; dst is an empty image and becomes the view.
// Strip index of count strips of src: size is {strip width, rows per strip}; consecutive
// strips start (rows - overlap) rows apart and the last strip takes every remaining row.
void MakeStripView(KxImage& dst, KxImage& src, PlaneSize size, int32_t index, int32_t count, int32_t overlap);
void InsetView(KxImage& dst, KxImage& src, int32_t mx, int32_t my);
void RegionView(KxImage& dst, KxImage& src, int32_t left, int32_t top, int32_t w, int32_t h);
