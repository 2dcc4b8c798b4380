// Brelloc's entry and the handlers of its selectors. Handlers take the locked globals block
// and report failures through its result word.
#pragma once

#include "shell/plugin_globals.h"
#include "sharpen/brelloc_parameters.h"

// Runs once, when the globals block of an instance is created: the shared fill (suites
// included), then the parameter block.
void InitBrelGlobals(PluginGlobals* g);
// The parameter block, created with the defaults when the record has none; NULL (and -108
// in the result word) when it cannot be created.
BrelParameters* EnsureParameterBlock(PluginGlobals* g);
void OnParameters(PluginGlobals* g);
void OnPrepare(PluginGlobals* g);
