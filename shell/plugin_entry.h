// The frame that every filter's PluginMain shares, and the parameter block's creation.
//
// For every selector the frame records the call's block and basic suite (CurrentFilterRecord,
// CurrentBasicSuite). About stops there: nothing is shown, nothing created, the result word
// is left as the host set it. Any other selector locks the globals block, creating and
// initialising it on an instance's first call (-108 when that fails), ends with -30900 while
// either required suite is missing, and otherwise hands the selector to the filter. The
// globals block is unlocked on every way out once it was locked. A std::bad_alloc that reaches
// the frame, from any selector, ends the call with -108, any other exception with -1: a
// filter's start handler turns the image library's out-of-memory failure into -108 before it
// gets here.
#pragma once

#include <cstdint>
#include <span>

#include "platform/hostapi/host_api.h"
#include "shell/plugin_globals.h"
#include "shell/scripting_keys.h"

struct PluginEntryHooks {
  PluginGlobalsInit init;  // fills a new globals block; runs once per instance
  // Handles selectors other than About with the locked block; the result word is 0 on entry.
  void (*dispatch)(int16_t selector, PluginGlobals* g);
  // Optional: runs on every call but About, before the globals are acquired.
  void (*beforeGlobals)(HostFilterRecord* record);
};

void RunPluginEntry(const PluginEntryHooks& hooks, int16_t selector, void* block,
                    intptr_t* data, int16_t* result);

// The parameter block in the record's parameters handle: when there is no handle yet, or the
// host kept one shorter than size bytes (saved by an older build, say), a handle of size bytes
// takes its place in the record and gets the defaults of keys (the bytes of no key are not
// written); the short handle is disposed of. A handle at least size bytes long is taken as it
// stands. The block is used through the handle's master pointer and never locked, so the
// address returned holds only until the next host call. NULL, with -108 in the result word,
// when the handle cannot be created.
void* EnsureParameterHandle(PluginGlobals* g, int64_t size, std::span<const ScriptingKey> keys);
