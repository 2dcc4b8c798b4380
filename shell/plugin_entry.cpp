#include "shell/plugin_entry.h"

#include <new>

#include "shell/current_call.h"
#include "shell/host_handles.h"
#include "platform/prims/worker_threads.h"

namespace {

// Unlocks the globals block when the call leaves, whichever way it leaves.
class GlobalsUnlock {
 public:
  GlobalsUnlock(PluginGlobals* g, const intptr_t* data) : g_(g), data_(data) {}
  ~GlobalsUnlock() {
    if (*data_ != 0) {
      UnlockHostHandle(g_->filterRecord->handleProcs, reinterpret_cast<HostHandle>(*data_));
    }
  }
  GlobalsUnlock(const GlobalsUnlock&) = delete;
  GlobalsUnlock& operator=(const GlobalsUnlock&) = delete;

 private:
  PluginGlobals* g_;
  const intptr_t* data_;
};

}  // namespace

void RunPluginEntry(const PluginEntryHooks& hooks, int16_t selector, void* block,
                    intptr_t* data, int16_t* result) {
  // No worker thread of this call outlives it: the host may unload the library next.
  struct WorkersEnd {
    ~WorkersEnd() { kx::ReleaseWorkerThreads(); }
  } workersEnd;
  CurrentFilterRecord = static_cast<HostFilterRecord*>(block);
  if (selector == kSelectorAbout) {
    const auto* about = static_cast<const HostAboutRecord*>(block);
    CurrentBasicSuite = about ? about->basicSuite : nullptr;
    return;
  }
  HostFilterRecord* record = CurrentFilterRecord;
  CurrentBasicSuite = record->basicSuite;
  if (hooks.beforeGlobals) hooks.beforeGlobals(record);

  // The globals block keeps the address of the result word for the whole call, so a host
  // that passes none gets a word of this call instead of a crash.
  int16_t unreported = 0;
  if (!result) result = &unreported;

  try {
    PluginGlobals* g = AcquirePluginGlobals(result, record, record->handleProcs,
                                            sizeof(PluginGlobals), data, hooks.init);
    if (!g) {
      *result = kResultNoMemory;
      return;
    }
    GlobalsUnlock unlock(g, data);
    if (!g->channelPortsSuite || !g->bufferSuite) {
      *result = kResultMissingSuite;
      return;
    }
    hooks.dispatch(selector, g);
  } catch (const std::bad_alloc&) {
    *result = kResultNoMemory;
  } catch (...) {
    *result = kResultFailure;
  }
}

void* EnsureParameterHandle(PluginGlobals* g, int64_t size, std::span<const ScriptingKey> keys) {
  HostFilterRecord* record = g->filterRecord;
  // Reading a short block would run past the host's bytes: it counts as missing.
  if (record->parameters && HostHandleSize(record->handleProcs, record->parameters) < size) {
    DisposeHostHandle(record->handleProcs, record->parameters);
    record->parameters = nullptr;
  }
  if (!record->parameters) {
    HostHandle h = NewHostHandle(record->handleProcs, size);
    record->parameters = h;
    if (!h) {
      *g->result = kResultNoMemory;
      return nullptr;
    }
    WriteScriptingDefaults(*h, keys);
  }
  return *record->parameters;
}
