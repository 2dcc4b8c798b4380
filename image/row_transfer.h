// The host's interleaved rows and the planes of a KxImage: the description of one run's host
// buffers, the typed forwarders to the conversion primitives, and the row family that moves
// one block of rows (usually a sub-strip view) between the two at each host sample format.
//
// Host rows hold 1 or 3 samples per pixel, plane 0 first, pixels without gaps, rows at a
// signed distance in bytes. The row family goes by the image's plane count: one plane is one
// sample per pixel, three or more planes are three interleaved samples through planes 0-2.
// Images of two planes have no host form; the family leaves them and the rows untouched.
#pragma once

#include <cstdint>

#include "image/KxImage.h"
#include "image/strip_geometry.h"
#include "platform/prims/types.h"

// Sample formats of the host buffers.
enum HostDepthCode : int32_t {
  kHostDepth8u = 0,   // 0..255
  kHostDepth16u = 1,  // 0..32768, the host's 16-bit range
  kHostDepth32f = 2,  // floats, used unscaled
};

// The code of the host's depth in bits per sample; false for a depth other than 8, 16, 32.
inline bool HostDepthCodeOf(int32_t depth, int32_t* code) {
  switch (depth) {
    case 8: *code = kHostDepth8u; return true;
    case 16: *code = kHostDepth16u; return true;
    case 32: *code = kHostDepth32f; return true;
    default: return false;
  }
}

// One run's view of the host buffers; the buffers belong to the host.
struct HostBufferDesc {
  const void* inData = nullptr;  // first byte of the first input row
  void* outData = nullptr;       // first byte of the first output row
  int32_t planeCount = 0;        // samples per pixel in the host rows, at most 3
  int32_t inRowBytes = 0;        // from one input row to the next
  int32_t outRowBytes = 0;
  int32_t width = 0;             // pixels per row of the area the buffers hold
  int32_t height = 0;            // rows of that area
  int32_t depthCode = kHostDepth8u;
};

// The largest 16-bit sample the host accepts. Every 16-bit write into host rows stops here;
// the conversion primitive's own ceiling (65535) would hand the host invalid samples.
constexpr uint16_t kHost16uMax = 32768;

// ---- Typed forwarders: one primitive each, statuses passed through, never tested.
IppStatus Convert8uToFloat(const uint8_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                           PlaneSize size);
IppStatus Convert16uToFloat(const uint16_t* src, int32_t srcStep, float* dst, int32_t dstStep,
                            PlaneSize size);
IppStatus CopyFloatRowsIn(const float* src, int32_t srcStep, float* dst, int32_t dstStep,
                          PlaneSize size);
IppStatus ConvertFloatTo8u(const float* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                           PlaneSize size, int32_t roundMode);
// Saturates at 65535.
IppStatus ConvertFloatTo16u(const float* src, int32_t srcStep, uint16_t* dst, int32_t dstStep,
                            PlaneSize size, int32_t roundMode);
// Saturates at kHost16uMax: the form every 16-bit write into host rows uses.
IppStatus ConvertFloatToHost16u(const float* src, int32_t srcStep, uint16_t* dst,
                                int32_t dstStep, PlaneSize size, int32_t roundMode);
IppStatus CopyFloatRowsOut(const float* src, int32_t srcStep, float* dst, int32_t dstStep,
                           PlaneSize size);
IppStatus SplitInterleaved8u(const uint8_t* src, int32_t srcStep, uint8_t* const dst[3],
                             int32_t dstStep, PlaneSize size);
IppStatus SplitInterleaved16u(const uint16_t* src, int32_t srcStep, uint16_t* const dst[3],
                              int32_t dstStep, PlaneSize size);
IppStatus SplitInterleavedFloat(const float* src, int32_t srcStep, float* const dst[3],
                                int32_t dstStep, PlaneSize size);
IppStatus MergeInterleaved8u(const uint8_t* const src[3], int32_t srcStep, uint8_t* dst,
                             int32_t dstStep, PlaneSize size);
IppStatus MergeInterleaved16u(const uint16_t* const src[3], int32_t srcStep, uint16_t* dst,
                              int32_t dstStep, PlaneSize size);
IppStatus MergeInterleavedFloat(const float* const src[3], int32_t srcStep, float* dst,
                                int32_t dstStep, PlaneSize size);

// ---- Temporary planes at the host's sample format (NULL when they cannot be had).
uint8_t* AllocTempPlane8u(int32_t width, int32_t height, int32_t* step);
uint16_t* AllocTempPlane16u(int32_t width, int32_t height, int32_t* step);
float* AllocTempPlaneFloat(int32_t width, int32_t height, int32_t* step);

// The three work planes through which the 8-bit and 16-bit rows of a three-plane image are
// (de)interleaved, each width x rows samples at the host format, sharing one step. Only
// those paths need them: for float data or one-plane images nothing is allocated. A plane
// that cannot be had throws NO_MEMORY_ERROR; the destructor frees them.
class HostTempPlanes {
 public:
  HostTempPlanes(int32_t depthCode, int32_t channels, int32_t width, int32_t rows);
  ~HostTempPlanes();
  HostTempPlanes(const HostTempPlanes&) = delete;
  HostTempPlanes& operator=(const HostTempPlanes&) = delete;

  uint8_t* const* Planes8u() const { return planes8u_; }
  uint16_t* const* Planes16u() const { return planes16u_; }
  const int32_t* Steps() const { return steps_; }

 private:
  void Free();
  uint8_t* planes8u_[3] = {nullptr, nullptr, nullptr};
  uint16_t* planes16u_[3] = {nullptr, nullptr, nullptr};
  int32_t steps_[3] = {0, 0, 0};
};

// ---- Row family: the block is the image v (its size is the block's), unscaled.
// Host rows at src / dst, `rowBytes` apart; temporaries t with steps ts (three-plane 8-bit and
// 16-bit paths only).
void Import8u(KxImage& v, uint8_t* const t[3], const int32_t ts[3], const void* src,
              int32_t rowBytes);
void Import16u(KxImage& v, uint16_t* const t[3], const int32_t ts[3], const void* src,
               int32_t rowBytes);
void ImportFloat(KxImage& v, const void* src, int32_t rowBytes);
void Export8u(const KxImage& v, uint8_t* const t[3], const int32_t ts[3], void* dst,
              int32_t rowBytes);
// Saturates at kHost16uMax.
void Export16u(const KxImage& v, uint16_t* const t[3], const int32_t ts[3], void* dst,
               int32_t rowBytes);
void ExportFloat(const KxImage& v, void* dst, int32_t rowBytes);

// ---- One block at the host's depth, scaled: what the strip transfers do per sub-strip.
// Import then divide by 255 or 32768; multiply v in place by 255 or 32768, then export.
// A depthCode other than 0, 1, 2 leaves everything untouched.
void ImportScaled(KxImage& v, const HostTempPlanes& t, const void* src, int32_t rowBytes,
                  int32_t depthCode);
void ExportScaled(KxImage& v, const HostTempPlanes& t, void* dst, int32_t rowBytes,
                  int32_t depthCode);

// ---- One strip of the strip transfers, walked in sub-strips of 10 rows top to bottom; the
// strip is strip `strip` of the geometry g. These are the whole per-thread work of every
// strip-parallel transfer, so each filter's forms only decide the geometry, the flags and
// the schedule. Both throw NO_MEMORY_ERROR when the temporaries cannot be had, and do
// nothing for an empty image.

// The colour twists of the strip transfers, rows (c0, c1, c2, offset): output plane c from
// input planes 0-2. Cb and Cr are centred at 0; each matrix is the other's inverse.
extern const float RgbToYCbCrTwist[3][4];
extern const float YCbCrToRgbTwist[3][4];

// importDst's strip from the host input, scaled into 0..1. With ycbcrDst (three planes of
// importDst's size, or importDst itself), every imported sub-strip is also written into the
// same rows of ycbcrDst in YCbCr (RgbToYCbCrTwist).
void ImportHostStrip(KxImage& importDst, const StripGeometry& g, int32_t strip,
                     const HostBufferDesc& desc, KxImage* ycbcrDst = nullptr);

// Where the YCbCr form of an import goes: colourDst when colourFlag is 1 (given three planes
// of importDst's size first when it is empty), otherwise nowhere (null). Called on the calling
// thread, before any strip, so that no worker allocates the shared image.
KxImage* YCbCrDestination(KxImage& colourDst, const KxImage& importDst, uint8_t colourFlag);

// result's strip into the host output. Per sub-strip: with fromYCbCr, result is turned back
// into RGB in place (YCbCrToRgbTwist); then with blend, result becomes clamp01(result) x
// opacity + base x (1 - opacity), and base keeps base x (1 - opacity); then result is scaled
// to the host range in place and exported. Strip views of both images are cut with the
// geometry and base's width.
void ExportHostStrip(KxImage& result, KxImage& base, bool fromYCbCr, bool blend, float opacity,
                     const StripGeometry& g, int32_t strip, const HostBufferDesc& desc);
