// Brelloc's start and continue selectors. The start selector does the whole run: settings
// from the descriptor, the filter rectangle and up to three planes requested, the rows
// delivered by one advanceState, sharpened into the output rows. Continue then empties the
// rectangles, which ends the host's loop.
#pragma once

#include "sharpen/brelloc_parameters.h"
#include "sharpen/sharpen_run.h"
#include "shell/plugin_globals.h"

// Failures go into the result word: the parameter block's -108, a descriptor close error,
// -1 for a depth other than 8, 16 or 32 or an image without planes (nothing is requested
// then), -30900 without advanceState, advanceState's own error (the buffers are not touched),
// -1 when it delivers no rows, -108 when the run runs out of memory (the output rows are
// untouched). Other exceptions of the run pass to the entry.
//
// The run covers the rectangle requested, which is the image without a selection and the
// selection's bounds with one; an empty rectangle asks for no rows and sharpens nothing. RGB images have planes 0-2 requested (never transparency);
// grey images, with or without transparency, plane 0 alone, sharpened channel by channel.
void OnStart(PluginGlobals* g);
void OnContinue();

// The block's values narrowed to single precision.
SharpenSettings SharpenSettingsOf(const BrelParameters& p);
