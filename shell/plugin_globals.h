// The per-instance globals block. A filter keeps its state between the host's calls in a
// block of host memory whose handle the host stores in the data word it passes to the entry.
// The block is locked only for the duration of a call, so its address may change from call
// to call and nothing keeps a pointer to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hostapi/host_api.h"

struct PluginGlobals {
  int16_t* result;                 // the host's result word of the current call
  HostFilterRecord* filterRecord;  // the filter record of the current call
  void* documentInfo;              // copied from the record; nothing reads it
  const HostChannelPortsSuite* channelPortsSuite;  // only tested for NULL
  const HostBufferSuite* bufferSuite;
  void* buffers[4];                // Buffer-suite buffers; the filters never fill them
};
static_assert(sizeof(PluginGlobals) == 72);
static_assert(offsetof(PluginGlobals, filterRecord) == 8);
static_assert(offsetof(PluginGlobals, documentInfo) == 16);
static_assert(offsetof(PluginGlobals, channelPortsSuite) == 24);
static_assert(offsetof(PluginGlobals, bufferSuite) == 32);
static_assert(offsetof(PluginGlobals, buffers) == 40);

// Fills a block that has just been created; runs once per data word. A new block is not
// cleared: every field holds what the new handle held until the callback writes it.
using PluginGlobalsInit = void (*)(PluginGlobals*);

// Finds the block behind *data and locks it, or creates it (size bytes), locks it and runs
// init, storing the handle in *data only after init has returned. On success the block's
// result and filterRecord belong to this call and *result is 0 (init may then put an error
// there, which stays); the caller unlocks the block with UnlockHostHandle(handleProcs, *data)
// at the end of the call. NULL when the block cannot be created or locked: *data is then
// unchanged, a block created by this call is disposed again, and *result is left alone.
PluginGlobals* AcquirePluginGlobals(int16_t* result, HostFilterRecord* record,
                                    const HostHandleProcs* handleProcs, int64_t size,
                                    intptr_t* data, PluginGlobalsInit init);

// What every filter's init does first: copies documentInfo, empties the buffer slots and
// acquires the ChannelPorts and Buffer suites through the record's basic suite. A suite that
// cannot be had is left NULL and sets the result word to -30900; the other is still tried.
void FillNewPluginGlobals(PluginGlobals* g);

// Empties the four buffer slots, in the order [2], [1], [0], [3], disposing of a buffer found
// in one through the block's Buffer suite. The filters never fill a slot; their start
// selectors empty them all the same.
void ReleaseHostBuffers(PluginGlobals* g);
