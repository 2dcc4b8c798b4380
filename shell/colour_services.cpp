/*
 * Wraps the host's colour-services callback and maps image modes to plane counts and colour
 * spaces. ConvertColour and PickColour each fill a fresh ColourServicesInfo through
 * InitColourServicesInfo and copy the caller's four components into it. They call the host's
 * procedure once and copy the components back only on kResultOk. The image-mode queries read a
 * constant table indexed by the host's mode number.
 */
#include "shell/colour_services.h"

#include <cstring>

namespace {

struct ImageModeInfo {
  int16_t planes;  // 0: the caller's default
  int16_t colourSpace;
};
// Indexed by the host's image mode number, so the rows must stay in mode order; ModeInfo rejects
// indices outside the table.
constexpr ImageModeInfo kImageModes[] = {
    {1, kColourSpaceChosenByHost},  // bitmap
    {1, kColourSpaceGrey},          // greyscale
    {3, kColourSpaceChosenByHost},  // indexed colour
    {3, kColourSpaceRGB},           // RGB
    {4, kColourSpaceCMYK},          // CMYK
    {3, kColourSpaceHSL},           // HSL
    {3, kColourSpaceHSB},           // HSB
    {0, kColourSpaceChosenByHost},  // multichannel
    {1, kColourSpaceGrey},          // duotone
    {3, kColourSpaceLab},           // Lab
    {1, kColourSpaceGrey},          // 16-bit greyscale
    {3, kColourSpaceRGB},           // 48-bit RGB
    {3, kColourSpaceLab},           // 48-bit Lab
    {4, kColourSpaceCMYK},          // 64-bit CMYK
    {0, kColourSpaceChosenByHost},  // deep multichannel
    {1, kColourSpaceGrey},          // 16-bit duotone
    {3, kColourSpaceRGB},           // 96-bit RGB
    {1, kColourSpaceGrey},          // 32-bit greyscale
};
constexpr int16_t kImageModeCount = int16_t(sizeof kImageModes / sizeof kImageModes[0]);

// A negative or too large mode gives NULL, which the two queries turn into their fallbacks.
const ImageModeInfo* ModeInfo(int16_t mode) {
  return mode >= 0 && mode < kImageModeCount ? &kImageModes[mode] : nullptr;
}

}  // namespace

bool ColourServicesAvailable(ColourServicesProc proc) { return proc != nullptr; }

int16_t InitColourServicesInfo(ColourServicesInfo* info) {
  if (!info) return kResultKeyMissing;
  std::memset(info->components, 0, sizeof info->components);
  info->selector = kColourSelectorConvert;
  info->sourceSpace = kColourSpaceRGB;
  info->resultSpace = kColourSpaceChosenByHost;
  info->sourceInfo = nullptr;
  info->resultInfo = nullptr;
  info->extra = nullptr;
  info->prompt = nullptr;
  // The record carries its own size in bytes for the host.
  info->infoSize = int32_t(sizeof(ColourServicesInfo));
  return kResultOk;
}

int16_t SetColour(int16_t colour[4], int16_t c0, int16_t c1, int16_t c2, int16_t c3) {
  if (!colour) return kResultKeyMissing;
  colour[0] = c0;
  colour[1] = c1;
  colour[2] = c2;
  colour[3] = c3;
  return kResultOk;
}

int16_t CopyColour(int16_t destination[4], const int16_t source[4]) {
  if (!destination || !source) return kResultKeyMissing;
  std::memmove(destination, source, 4 * sizeof(int16_t));
  return kResultOk;
}

int16_t Colour16To8(int16_t destination[4], const int16_t source[4]) {
  if (!destination || !source) return kResultKeyMissing;
  // The component is read unsigned so the shift brings in no sign bits: 0xABCD, negative as int16,
  // gives 0x00AB, not 0xFFAB.
  for (int i = 0; i < 4; ++i) destination[i] = int16_t(uint16_t(source[i]) >> 8);
  return kResultOk;
}

int16_t Colour8To16(int16_t destination[4], const int16_t source[4]) {
  if (!destination || !source) return kResultKeyMissing;
  // Only the low byte survives: 0x00AB gives 0xAB00, and a component above 255 loses its high
  // byte.
  for (int i = 0; i < 4; ++i) destination[i] = int16_t(uint16_t(uint16_t(source[i]) << 8));
  return kResultOk;
}

int16_t ConvertColour(ColourServicesProc proc, int16_t sourceSpace, int16_t resultSpace,
                      int16_t colour[4]) {
  if (!ColourServicesAvailable(proc)) return kResultMissingSuite;
  if (!colour) return kResultKeyMissing;
  ColourServicesInfo info;
  // The host works on a local record; the caller's colour is overwritten only after kResultOk, so
  // a failed conversion leaves it as it was.
  InitColourServicesInfo(&info);
  CopyColour(info.components, colour);
  info.sourceSpace = sourceSpace;
  info.resultSpace = resultSpace;
  const int16_t r = proc(&info);
  if (r == kResultOk) CopyColour(colour, info.components);
  return r;
}

int16_t PickColour(ColourServicesProc proc, const void* prompt, int16_t* space,
                   int16_t colour[4]) {
  if (!ColourServicesAvailable(proc)) return kResultMissingSuite;
  if (!colour || !space) return kResultKeyMissing;
  ColourServicesInfo info;
  InitColourServicesInfo(&info);
  // Pick replaces the convert selector set by the initialiser; resultSpace stays
  // kColourSpaceChosenByHost (-1) unless the host sets it, and it is what *space receives on
  // success.
  info.selector = kColourSelectorPick;
  info.sourceSpace = *space;
  info.prompt = prompt;
  CopyColour(info.components, colour);
  const int16_t r = proc(&info);
  if (r == kResultOk) {
    CopyColour(colour, info.components);
    *space = info.resultSpace;
  }
  return r;
}

int16_t PlanesForImageMode(int16_t mode, int16_t defaultPlanes) {
  const ImageModeInfo* m = ModeInfo(mode);
  // A table entry with 0 planes (the multichannel modes) falls back to defaultPlanes like an
  // unknown mode.
  return m && m->planes ? m->planes : defaultPlanes;
}

int16_t ColourSpaceForImageMode(int16_t mode) {
  const ImageModeInfo* m = ModeInfo(mode);
  // Unknown modes give kColourSpaceChosenByHost, as do bitmap, indexed colour and multichannel.
  return m ? m->colourSpace : int16_t(kColourSpaceChosenByHost);
}
