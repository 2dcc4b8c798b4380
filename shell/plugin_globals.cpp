/*
 * Finds or creates the per-instance globals block behind the host's data word and fills a new one.
 * On every acquire, whether the block was found or newly created, Refresh points it at this call's
 * result word and record before anything reads them. Only a new block runs the init callback.
 * FillNewPluginGlobals reads the filterRecord and result word that Refresh has just stored, so it
 * must run after Refresh. ReleaseHostBuffers disposes through the bufferSuite that init acquired.
 */
#include "shell/plugin_globals.h"

#include <initializer_list>

#include "shell/host_handles.h"

namespace {

// A suite's pointer, or NULL with an error: the host's, or -30900 when it offers no basic
// suite. A failed acquire may have stored anything or nothing, so its pointer is never kept.
const void* AcquireSuite(const HostBasicSuite* basic, const char* name, int32_t version,
                         int32_t* error) {
  if (!basic || !basic->acquire) {
    *error = kResultMissingSuite;
    return nullptr;
  }
  const void* suite = nullptr;
  *error = basic->acquire(name, version, &suite);
  return *error == 0 ? suite : nullptr;
}

void Refresh(PluginGlobals* g, int16_t* result, HostFilterRecord* record) {
  // Rewritten on every call so that no field points at an earlier call's result word or record.
  g->result = result;
  *result = kResultOk;
  g->filterRecord = record;
}

}  // namespace

PluginGlobals* AcquirePluginGlobals(int16_t* result, HostFilterRecord* record,
                                    const HostHandleProcs* handleProcs, int64_t size,
                                    intptr_t* data, PluginGlobalsInit init) {
  if (*data != 0) {
    auto* g = static_cast<PluginGlobals*>(
        LockHostHandle(handleProcs, reinterpret_cast<HostHandle>(*data), 1));
    if (g) Refresh(g, result, record);
    return g;
  }
  HostHandle h = NewHostHandle(handleProcs, size);
  if (!h) return nullptr;
  auto* g = static_cast<PluginGlobals*>(LockHostHandle(handleProcs, h, 1));
  if (!g) {
    // A new handle that cannot be locked is disposed of, leaving *data 0, so the next call tries
    // to create the block again.
    DisposeHostHandle(handleProcs, h);
    return nullptr;
  }
  Refresh(g, result, record);
  init(g);
  *data = reinterpret_cast<intptr_t>(h);
  return g;
}

void FillNewPluginGlobals(PluginGlobals* g) {
  const HostFilterRecord* record = g->filterRecord;
  g->documentInfo = record->documentInfo;
  for (void*& slot : g->buffers) slot = nullptr;

  int32_t error = 0;
  // error is overwritten by each acquire, so each one is tested right after it returns.
  g->channelPortsSuite = static_cast<const HostChannelPortsSuite*>(
      AcquireSuite(record->basicSuite, kChannelPortsSuiteName, kChannelPortsSuiteVersion, &error));
  if (error != 0) *g->result = kResultMissingSuite;
  g->bufferSuite = static_cast<const HostBufferSuite*>(
      AcquireSuite(record->basicSuite, kBufferSuiteName, kBufferSuiteVersion, &error));
  if (error != 0) *g->result = kResultMissingSuite;
}

void ReleaseHostBuffers(PluginGlobals* g) {
  for (int slot : {2, 1, 0, 3}) {
    if (g->buffers[slot]) {
      // The slot's address is passed, and the slot is cleared afterwards, so a second call
      // disposes of nothing.
      g->bufferSuite->dispose(&g->buffers[slot]);
      g->buffers[slot] = nullptr;
    }
  }
}
