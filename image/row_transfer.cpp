/*
 * Moves blocks of rows between the host's interleaved buffers and float planes. The forwarders
 * wrap one primitive each. HostTempPlanes holds the integer planes through which three-sample
 * 8-bit and 16-bit rows are split or merged. The row family picks a one-plane copy or convert, or
 * a three-plane split or merge, by plane count, and the scaled forms add division or
 * multiplication by 255 or 32768. The strip functions walk one strip in sub-strips, reusing one
 * set of temporaries and advancing the host row pointer by each sub-strip's height.
 */
#include "image/row_transfer.h"

#include "platform/prims/convert.h"
#include "platform/prims/copy.h"
#include "platform/prims/memory.h"

// ---- Forwarders --------------------------------------------------------------------------

IppStatus Convert8uToFloat(const uint8_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                           PlaneSize size) {
  return ConvertPlane8u32f(src, srcStep, dst, dstStep, size);
}
IppStatus Convert16uToFloat(const uint16_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                            PlaneSize size) {
  return ConvertPlane16u32f(src, srcStep, dst, dstStep, size);
}
IppStatus CopyFloatRowsIn(const float* src, int32_t srcStep, float* dst, int32_t dstStep,
                          PlaneSize size) {
  return CopyPlane32f(src, srcStep, dst, dstStep, size);
}
IppStatus ConvertFloatTo8u(const float* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                           PlaneSize size, int32_t roundMode) {
  return ConvertPlane32f8u(src, srcStep, dst, dstStep, size, roundMode);
}
IppStatus ConvertFloatTo16u(const float* src, int32_t srcStep, uint16_t* dst, int32_t dstStep,
                            PlaneSize size, int32_t roundMode) {
  return ConvertPlane32f16u(src, srcStep, dst, dstStep, size, roundMode);
}
IppStatus ConvertFloatToHost16u(const float* src, int32_t srcStep, uint16_t* dst,
                                int32_t dstStep, PlaneSize size, int32_t roundMode) {
  // With the ceiling at kHost16uMax, a scaled value above 1.0 becomes 32768 rather than anything
  // up to 65535.
  return ConvertPlane32f16uCeiling(src, srcStep, dst, dstStep, size, roundMode, kHost16uMax);
}
IppStatus CopyFloatRowsOut(const float* src, int32_t srcStep, float* dst, int32_t dstStep,
                           PlaneSize size) {
  return CopyPlane32f(src, srcStep, dst, dstStep, size);
}
IppStatus SplitInterleaved8u(const uint8_t* src, int32_t srcStep, uint8_t* const dst[3],
                             int32_t dstStep, PlaneSize size) {
  return SplitC3P3_8u(src, srcStep, dst, dstStep, size);
}
IppStatus SplitInterleaved16u(const uint16_t* src, int32_t srcStep, uint16_t* const dst[3],
                              int32_t dstStep, PlaneSize size) {
  return SplitC3P3_16u(src, srcStep, dst, dstStep, size);
}
IppStatus SplitInterleavedFloat(const float* src, int32_t srcStep, float* const dst[3],
                                int32_t dstStep, PlaneSize size) {
  return SplitC3P3_32f(src, srcStep, dst, dstStep, size);
}
IppStatus MergeInterleaved8u(const uint8_t* const src[3], int32_t srcStep, uint8_t* dst,
                             int32_t dstStep, PlaneSize size) {
  return MergeP3C3_8u(src, srcStep, dst, dstStep, size);
}
IppStatus MergeInterleaved16u(const uint16_t* const src[3], int32_t srcStep, uint16_t* dst,
                              int32_t dstStep, PlaneSize size) {
  return MergeP3C3_16u(src, srcStep, dst, dstStep, size);
}
IppStatus MergeInterleavedFloat(const float* const src[3], int32_t srcStep, float* dst,
                                int32_t dstStep, PlaneSize size) {
  return MergeP3C3_32f(src, srcStep, dst, dstStep, size);
}

// ---- Temporaries -------------------------------------------------------------------------

uint8_t* AllocTempPlane8u(int32_t width, int32_t height, int32_t* step) {
  return AllocPlane8u(width, height, step);
}
uint16_t* AllocTempPlane16u(int32_t width, int32_t height, int32_t* step) {
  return AllocPlane16u(width, height, step);
}
float* AllocTempPlaneFloat(int32_t width, int32_t height, int32_t* step) {
  return AllocPlane32f(width, height, step);
}

HostTempPlanes::HostTempPlanes(int32_t depthCode, int32_t channels, int32_t width, int32_t rows) {
  const bool interleavedIntegers =
      channels >= 3 && (depthCode == kHostDepth8u || depthCode == kHostDepth16u);
  // Float data, fewer than three channels, or a width or row count of zero or less leave all six
  // pointers null.
  if (!interleavedIntegers || width <= 0 || rows <= 0) return;
  for (int32_t k = 0; k < 3; ++k) {
    const bool ok = depthCode == kHostDepth8u
                        ? (planes8u_[k] = AllocTempPlane8u(width, rows, &steps_[k])) != nullptr
                        : (planes16u_[k] = AllocTempPlane16u(width, rows, &steps_[k])) != nullptr;
    // The planes already taken are freed before the throw, since a constructor that throws never
    // reaches the destructor.
    if (!ok) {
      Free();
      throw NO_MEMORY_ERROR();
    }
  }
}

HostTempPlanes::~HostTempPlanes() { Free(); }

void HostTempPlanes::Free() {
  // Both arrays are walked because which one was filled depends on the depth.
  for (int32_t k = 0; k < 3; ++k) {
    FreePlane(planes8u_[k]);
    FreePlane(planes16u_[k]);
    planes8u_[k] = nullptr;
    planes16u_[k] = nullptr;
  }
}

// ---- Row family --------------------------------------------------------------------------

namespace {

// The host form of an image: one sample per pixel, three, or none (two planes, empty).
int32_t HostSamplesOf(const KxImage& v) {
  // One channel gives 1 and three or more give 3. Two channels, or zero, give 0.
  if (v.channels == 1) return 1;
  return v.channels >= 3 ? 3 : 0;
}

// The integer formats differ only in their primitives: split then convert per plane on the
// way in, convert per plane then merge on the way out.
template <class T, class Split, class Convert>
void ImportInteger(KxImage& v, T* const t[3], const int32_t ts[3], const void* src,
                   int32_t rowBytes, Split split, Convert convert) {
  const PlaneSize size = v.Size();
  const auto* s = static_cast<const T*>(src);
  // Case 0 falls out of the switch, so a two-plane image touches neither the rows nor the planes.
  switch (HostSamplesOf(v)) {
    case 1:
      convert(s, rowBytes, v.planes[0], v.steps[0], size);
      break;
    case 3:
      split(s, rowBytes, t, ts[0], size);
      // Planes beyond the third are left unchanged.
      for (int32_t k = 0; k < 3; ++k) convert(t[k], ts[k], v.planes[k], v.steps[k], size);
      break;
  }
}

template <class T, class Convert, class Merge>
void ExportInteger(const KxImage& v, T* const t[3], const int32_t ts[3], void* dst,
                   int32_t rowBytes, Convert convert, Merge merge) {
  const PlaneSize size = v.Size();
  auto* d = static_cast<T*>(dst);
  switch (HostSamplesOf(v)) {
    case 1:
      convert(v.planes[0], v.steps[0], d, rowBytes, size, kRoundZero);
      break;
    case 3:
      // Each plane is converted into its temporary first, because the merge reads the integer
      // samples those conversions write.
      for (int32_t k = 0; k < 3; ++k) convert(v.planes[k], v.steps[k], t[k], ts[k], size, kRoundZero);
      merge(t, ts[0], d, rowBytes, size);
      break;
  }
}

}  // namespace

void Import8u(KxImage& v, uint8_t* const t[3], const int32_t ts[3], const void* src,
              int32_t rowBytes) {
  ImportInteger(v, t, ts, src, rowBytes, SplitInterleaved8u, Convert8uToFloat);
}

void Import16u(KxImage& v, uint16_t* const t[3], const int32_t ts[3], const void* src,
               int32_t rowBytes) {
  ImportInteger(v, t, ts, src, rowBytes, SplitInterleaved16u, Convert16uToFloat);
}

void ImportFloat(KxImage& v, const void* src, int32_t rowBytes) {
  const PlaneSize size = v.Size();
  const auto* s = static_cast<const float*>(src);
  switch (HostSamplesOf(v)) {
    case 1:
      CopyFloatRowsIn(s, rowBytes, v.planes[0], v.steps[0], size);
      break;
    case 3:
      // Float rows need no conversion, so the split writes straight into the image planes with
      // plane 0's step and no temporaries.
      SplitInterleavedFloat(s, rowBytes, v.planes, v.steps[0], size);
      break;
  }
}

void Export8u(const KxImage& v, uint8_t* const t[3], const int32_t ts[3], void* dst,
              int32_t rowBytes) {
  ExportInteger(v, t, ts, dst, rowBytes, ConvertFloatTo8u, MergeInterleaved8u);
}

void Export16u(const KxImage& v, uint16_t* const t[3], const int32_t ts[3], void* dst,
               int32_t rowBytes) {
  ExportInteger(v, t, ts, dst, rowBytes, ConvertFloatToHost16u, MergeInterleaved16u);
}

void ExportFloat(const KxImage& v, void* dst, int32_t rowBytes) {
  const PlaneSize size = v.Size();
  auto* d = static_cast<float*>(dst);
  switch (HostSamplesOf(v)) {
    case 1:
      CopyFloatRowsOut(v.planes[0], v.steps[0], d, rowBytes, size);
      break;
    case 3:
      MergeInterleavedFloat(v.planes, v.steps[0], d, rowBytes, size);
      break;
  }
}

// ---- Scaled blocks -----------------------------------------------------------------------

void ImportScaled(KxImage& v, const HostTempPlanes& t, const void* src, int32_t rowBytes,
                  int32_t depthCode) {
  // A two-plane image returns before scaling too, so its pixels are neither divided nor
  // multiplied.
  if (HostSamplesOf(v) == 0) return;
  switch (depthCode) {
    case kHostDepth8u:
      Import8u(v, t.Planes8u(), t.Steps(), src, rowBytes);
      v.DivideByConstant(255.0f);
      break;
    case kHostDepth16u:
      Import16u(v, t.Planes16u(), t.Steps(), src, rowBytes);
      // A 16-bit sample of 32768 becomes 1.0, and 16384 becomes 0.5.
      v.DivideByConstant(32768.0f);
      break;
    case kHostDepth32f:
      ImportFloat(v, src, rowBytes);
      break;
  }
}

void ExportScaled(KxImage& v, const HostTempPlanes& t, void* dst, int32_t rowBytes,
                  int32_t depthCode) {
  if (HostSamplesOf(v) == 0) return;
  switch (depthCode) {
    case kHostDepth8u:
      // The scaling is done in place, so after the call v holds host-range values. For example,
      // 0.5 becomes 127.5 for 8-bit.
      v.MultiplyByConstant(255.0f);
      Export8u(v, t.Planes8u(), t.Steps(), dst, rowBytes);
      break;
    case kHostDepth16u:
      v.MultiplyByConstant(32768.0f);
      Export16u(v, t.Planes16u(), t.Steps(), dst, rowBytes);
      break;
    case kHostDepth32f:
      ExportFloat(v, dst, rowBytes);
      break;
  }
}

// ---- Strips ------------------------------------------------------------------------------

namespace {

// An image with no rows counts as empty here as well.
bool HasRows(const KxImage& image) { return !image.IsEmpty() && image.height > 0; }

}  // namespace

const float RgbToYCbCrTwist[3][4] = {
    {0.299f, 0.587f, 0.114f, 0.0f},
    {-0.169f, -0.331f, 0.5f, 0.0f},
    {0.5f, -0.419f, -0.081f, 0.0f},
};

const float YCbCrToRgbTwist[3][4] = {
    {1.0f, -0.0009f, 1.4017f, 0.0f},
    {1.0f, -0.3437f, -0.7142f, 0.0f},
    {1.0f, 1.7722f, 0.001f, 0.0f},
};

void ImportHostStrip(KxImage& importDst, const StripGeometry& g, int32_t strip,
                     const HostBufferDesc& desc, KxImage* ycbcrDst) {
  if (!HasRows(importDst)) return;
  // A colour target without rows is dropped, and the import goes ahead alone.
  if (ycbcrDst && !HasRows(*ycbcrDst)) ycbcrDst = nullptr;
  KxImage si = StripViewOf(importDst, g, strip, importDst.width);
  // Both views are cut with importDst's width, so each sub-strip of sc covers the same rows as vi.
  KxImage sc = ycbcrDst ? StripViewOf(*ycbcrDst, g, strip, importDst.width) : KxImage();
  const int32_t k = SubStripCount(si.height);
  if (k <= 0) return;
  // The temporaries are sized for a full 10-row sub-strip and reused for every one, including a
  // shorter last sub-strip.
  const HostTempPlanes t(desc.depthCode, importDst.channels, importDst.width, kSubStripRows);
  // The host pointer starts at the strip's first row, computed at pointer width.
  const uint8_t* p = HostRowAt(desc.inData, desc.inRowBytes, int64_t(g.FirstRow(strip)));
  for (int32_t j = 0; j < k; ++j) {
    KxImage vi = SubStripViewOf(si, j, k);
    ImportScaled(vi, t, p, desc.inRowBytes, desc.depthCode);
    // The twist reads vi after scaling, so YCbCr is formed from values in 0..1. When ycbcrDst is
    // importDst itself, the sub-strip is converted in place.
    if (ycbcrDst) SubStripViewOf(sc, j, k).ApplyColourTwist(vi, RgbToYCbCrTwist);
    // Stepping by vi.height, which is 10 or the remainder for the last sub-strip, keeps the host
    // pointer aligned with the views.
    p = HostRowAt(p, desc.inRowBytes, vi.height);
  }
}

KxImage* YCbCrDestination(KxImage& colourDst, const KxImage& importDst, uint8_t colourFlag) {
  if (colourFlag != 1) return nullptr;
  // colourDst is allocated only when empty. An existing image is used as it stands.
  if (colourDst.IsEmpty()) colourDst.Allocate(importDst.Size(), 3);
  return &colourDst;
}

void ExportHostStrip(KxImage& result, KxImage& base, bool fromYCbCr, bool blend, float opacity,
                     const StripGeometry& g, int32_t strip, const HostBufferDesc& desc) {
  if (!HasRows(result) || !HasRows(base)) return;
  KxImage sb = StripViewOf(base, g, strip, base.width);
  KxImage sr = StripViewOf(result, g, strip, base.width);
  const int32_t k = SubStripCount(sb.height);
  if (k <= 0) return;
  // With opacity 0.25, result 1.4 and base 0.2, the output is 0.25 x 1.0 + 0.75 x 0.2 = 0.4.
  const float baseWeight = 1.0f - opacity;
  const HostTempPlanes t(desc.depthCode, result.channels, base.width, kSubStripRows);
  uint8_t* q = HostRowAt(desc.outData, desc.outRowBytes, int64_t(g.FirstRow(strip)));
  for (int32_t j = 0; j < k; ++j) {
    KxImage vb = SubStripViewOf(sb, j, k);
    KxImage vr = SubStripViewOf(sr, j, k);
    // The twist runs before the blend, so the blend mixes RGB values.
    if (fromYCbCr) vr.ApplyColourTwist(YCbCrToRgbTwist);
    if (blend) {
      // Only the blended path clamps. Unblended 16-bit values above 1.0 are still held at
      // kHost16uMax by the export.
      vr.ClampToRange(1.0f);
      vr.MultiplyByConstant(opacity);
      // base is scaled in place, so after the strip its pixels hold base x (1 - opacity).
      vb.MultiplyByConstant(baseWeight);
      vr.AddImage(vb);
    }
    ExportScaled(vr, t, q, desc.outRowBytes, desc.depthCode);
    // The output pointer advances by the same sub-strip heights as the input walk, keeping host
    // rows aligned with the views.
    q = HostRowAt(q, desc.outRowBytes, vr.height);
  }
}
