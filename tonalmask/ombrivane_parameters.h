// Ombrivane's parameter block, kept by the host in the filter record's parameters handle
// between calls and runs, and the table of its scripting keys. Nothing range-checks a value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "shell/plugin_globals.h"
#include "shell/scripting_keys.h"

struct OmbrivaneParameters {
  uint8_t queryDialog;  // 1 after the parameters selector; not written at creation
  uint8_t unused[7];    // not written
  double centre;        // middle of the tonal band, 0..255 scale
  double level;         // contrast of the band curve: strength 0.1 x level
  double gain;          // height of the band in percent
  double radius;        // Gaussian sigma of the band, 0..255 scale
  double fera;          // kept and scripted; nothing computes with it
  double blurSigma;     // sigma in pixels of the mask's final blur; 0 or less: none
  int32_t mode;         // which tonal channel (TonalChannelMode)
  uint8_t autoLevels;   // non-zero: stretch the tonal channel to its range first
  uint8_t unused2[3];   // not written
};
// The host keeps these bytes between runs: the layout is fixed.
static_assert(sizeof(OmbrivaneParameters) == 64);
static_assert(offsetof(OmbrivaneParameters, centre) == 8);
static_assert(offsetof(OmbrivaneParameters, level) == 16);
static_assert(offsetof(OmbrivaneParameters, gain) == 24);
static_assert(offsetof(OmbrivaneParameters, radius) == 32);
static_assert(offsetof(OmbrivaneParameters, fera) == 40);
static_assert(offsetof(OmbrivaneParameters, blurSigma) == 48);
static_assert(offsetof(OmbrivaneParameters, mode) == 56);
static_assert(offsetof(OmbrivaneParameters, autoLevels) == 60);

// The scripting keys in the order the descriptor is written, which is the block's field order.
inline constexpr std::array<ScriptingKey, 8> kOmbrivaneScriptingKeys = {{
    {HostFourCC("CENR"), kDescTypeFloat, offsetof(OmbrivaneParameters, centre), 128.0},
    {HostFourCC("LEVL"), kDescTypeFloat, offsetof(OmbrivaneParameters, level), 0.0},
    {HostFourCC("GAIN"), kDescTypeFloat, offsetof(OmbrivaneParameters, gain), 75.0},
    {HostFourCC("RADI"), kDescTypeFloat, offsetof(OmbrivaneParameters, radius), 10.0},
    {HostFourCC("FERA"), kDescTypeFloat, offsetof(OmbrivaneParameters, fera), 0.0},
    {HostFourCC("MARA"), kDescTypeFloat, offsetof(OmbrivaneParameters, blurSigma), 0.0},
    {HostFourCC("MASK"), kDescTypeInteger, offsetof(OmbrivaneParameters, mode), 1.0},
    {HostFourCC("AUTO"), kDescTypeBoolean, offsetof(OmbrivaneParameters, autoLevels), 0.0},
}};

// The key list handed to the host when the descriptor is opened for reading; hosts have
// always been given it in this order.
inline constexpr std::array<uint32_t, 8> kOmbrivaneReadKeyOrder = {
    HostFourCC("LEVL"), HostFourCC("FERA"), HostFourCC("MARA"), HostFourCC("CENR"),
    HostFourCC("GAIN"), HostFourCC("AUTO"), HostFourCC("MASK"), HostFourCC("RADI"),
};

// The block in the record's parameters handle, created with the defaults when there is none or
// the handle is shorter than the block (see EnsureParameterHandle). NULL, with -108 in the
// result word, when the handle cannot be created.
OmbrivaneParameters* EnsureParameterBlock(PluginGlobals* g);
