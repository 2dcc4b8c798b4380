// Brelloc's parameter block, kept by the host in the filter record's parameters handle
// between calls and runs, and the table of its scripting keys. Nothing here or in the run
// range-checks a value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "shell/scripting_keys.h"

struct BrelParameters {
  uint8_t queryDialog;    // 1 after the parameters selector; not written at creation
  uint8_t unused[3];      // not written
  int32_t channelMode;    // 1: sharpen the luminance plane; else each colour channel
  double darkAmount;      // percent
  double darkRadius;      // Gaussian sigma in pixels
  double darkThreshold;   // levels on the 0..255 scale
  double lightAmount;
  double lightRadius;
  double lightThreshold;
  double shadows;         // percent of reduction of the sharpening in the shadows
  double midtones;
  double highlights;
  double opacity;         // percent of the sharpened result mixed over the input
};
// The host keeps these bytes between runs: the layout is fixed.
static_assert(sizeof(BrelParameters) == 88);
static_assert(offsetof(BrelParameters, channelMode) == 4);
static_assert(offsetof(BrelParameters, darkAmount) == 8);
static_assert(offsetof(BrelParameters, darkRadius) == 16);
static_assert(offsetof(BrelParameters, darkThreshold) == 24);
static_assert(offsetof(BrelParameters, lightAmount) == 32);
static_assert(offsetof(BrelParameters, lightRadius) == 40);
static_assert(offsetof(BrelParameters, lightThreshold) == 48);
static_assert(offsetof(BrelParameters, shadows) == 56);
static_assert(offsetof(BrelParameters, midtones) == 64);
static_assert(offsetof(BrelParameters, highlights) == 72);
static_assert(offsetof(BrelParameters, opacity) == 80);

// The scripting keys in descriptor order, which is also the block's field order.
inline constexpr std::array<ScriptingKey, 11> kBrelScriptingKeys = {{
    {HostFourCC("CHNL"), kDescTypeInteger, offsetof(BrelParameters, channelMode), 1.0},
    {HostFourCC("DRAM"), kDescTypeFloat, offsetof(BrelParameters, darkAmount), 100.0},
    {HostFourCC("DRRA"), kDescTypeFloat, offsetof(BrelParameters, darkRadius), 5.0},
    {HostFourCC("DRTH"), kDescTypeFloat, offsetof(BrelParameters, darkThreshold), 0.0},
    {HostFourCC("LIAM"), kDescTypeFloat, offsetof(BrelParameters, lightAmount), 100.0},
    {HostFourCC("LIRA"), kDescTypeFloat, offsetof(BrelParameters, lightRadius), 5.0},
    {HostFourCC("LITH"), kDescTypeFloat, offsetof(BrelParameters, lightThreshold), 0.0},
    {HostFourCC("SHAD"), kDescTypeFloat, offsetof(BrelParameters, shadows), 0.0},
    {HostFourCC("MIDS"), kDescTypeFloat, offsetof(BrelParameters, midtones), 0.0},
    {HostFourCC("HIGH"), kDescTypeFloat, offsetof(BrelParameters, highlights), 0.0},
    {HostFourCC("OPCA"), kDescTypeFloat, offsetof(BrelParameters, opacity), 100.0},
}};
