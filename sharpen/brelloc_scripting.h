// Brelloc's settings through the host's scripting descriptor: read into the parameter block
// at the start selector, written back into a new descriptor at the finish selector. The keys,
// their types and fields come from the filter's key table; values are taken and given as
// they are, with no rounding, scaling or range check.
#pragma once

#include <cstdint>

#include "shell/plugin_globals.h"

// Reads every key of the table that the host's descriptor holds into the block (other keys
// are skipped), disposes of the descriptor and sets queryDialog to the play-info test. A
// close code other than 0 and -1715 (a key was absent) also goes into the result word.
// Returns the close code; 0 when there is no block or nothing could be opened.
int16_t LoadScriptedParameters(PluginGlobals* g);

// The eleven keys in table order into a new descriptor that replaces the old one; recordInfo
// becomes 0. Nothing is written without usable procedures or without a block. Always 0.
int16_t StoreScriptedParameters(PluginGlobals* g);

// The finish selector.
void OnFinish(PluginGlobals* g);
