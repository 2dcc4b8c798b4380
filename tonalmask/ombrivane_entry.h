// Ombrivane's entry and the handlers of its selectors. Handlers take the locked globals block
// and report failures through its result word. Ombrivane shows no dialog and keeps no state
// outside the globals block and the parameter block.
#pragma once

#include <cstdint>

#include "shell/plugin_globals.h"
#include "tonalmask/ombrivane_parameters.h"

// Runs once, when the globals block of an instance is created: the shared fill (suites
// included), then the parameter block.
void InitOmbrivaneGlobals(PluginGlobals* g);
void OnParameters(PluginGlobals* g);
void OnPrepare(PluginGlobals* g);
// The whole run: settings from the descriptor, one request of the host's rows, the mask into
// the layer-mask plane.
void OnStart(PluginGlobals* g);
// Empties the requested rectangles, which ends the host's loop.
void OnContinue();
void OnFinish(PluginGlobals* g);

// The settings the descriptor holds go into the parameter block, floats rounded to single
// precision; see LoadScriptedKeys. The close code, 0 when no descriptor was read.
int16_t LoadScriptedParameters(PluginGlobals* g);
// All eight settings into a new descriptor; 0.
int16_t StoreScriptedParameters(PluginGlobals* g);
