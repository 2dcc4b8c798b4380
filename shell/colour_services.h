// The host's colour services (converting a colour between colour spaces, letting the user
// pick one) and the image modes' plane counts and colour spaces.
//
// A colour is four int16 components. Results: 0 success, kResultKeyMissing (-1715) for a
// NULL argument that the routine needs, kResultMissingSuite (-30900) when the host offers no
// colour services, or the host's own answer.
#pragma once

#include "platform/hostapi/host_api.h"

// The host's colour spaces.
enum : int16_t {
  kColourSpaceChosenByHost = -1,
  kColourSpaceRGB = 0,
  kColourSpaceHSB = 1,
  kColourSpaceCMYK = 2,
  kColourSpaceLab = 3,
  kColourSpaceGrey = 4,
  kColourSpaceHSL = 5,
};

enum : int16_t { kColourSelectorPick = 0, kColourSelectorConvert = 1 };

bool ColourServicesAvailable(ColourServicesProc proc);

// A conversion request from RGB to a space the host chooses, all pointers NULL and the
// colour black.
int16_t InitColourServicesInfo(ColourServicesInfo* info);

int16_t SetColour(int16_t colour[4], int16_t c0, int16_t c1, int16_t c2, int16_t c3);
int16_t CopyColour(int16_t destination[4], const int16_t source[4]);
// 16-bit components (read unsigned) to their high byte, and 8-bit ones back to 16 bits.
int16_t Colour16To8(int16_t destination[4], const int16_t source[4]);
int16_t Colour8To16(int16_t destination[4], const int16_t source[4]);

// Asks the host to convert colour; it is changed only when the host succeeds.
int16_t ConvertColour(ColourServicesProc proc, int16_t sourceSpace, int16_t resultSpace,
                      int16_t colour[4]);
// Shows the host's colour picker with prompt, starting from colour in *space. When the user
// picks a colour, colour and *space receive it as the host gives it; a cancelled picker
// changes neither.
int16_t PickColour(ColourServicesProc proc, const void* prompt, int16_t* space,
                   int16_t colour[4]);

// The host's image modes 0 to 17; multichannel modes (7 and 14) and unknown modes give
// defaultPlanes, or no colour space (-1).
int16_t PlanesForImageMode(int16_t mode, int16_t defaultPlanes);
int16_t ColourSpaceForImageMode(int16_t mode);
