/*
 * Connects Brelloc to the host. PluginMain passes every call to RunPluginEntry with a hook table.
 * The table's init hook creates the globals and the parameter block, and its dispatch hook routes
 * each selector to its handler.
 */
#include "sharpen/brelloc_entry.h"

#include "sharpen/brelloc_scripting.h"
#include "sharpen/brelloc_start.h"
#include "shell/plugin_entry.h"

namespace {

// Selectors without a case do nothing here.
void DispatchBrelloc(int16_t selector, PluginGlobals* g) {
  switch (selector) {
    case kSelectorParameters: OnParameters(g); break;
    case kSelectorPrepare: OnPrepare(g); break;
    case kSelectorStart: OnStart(g); break;
    case kSelectorContinue: OnContinue(); break;
    case kSelectorFinish: OnFinish(g); break;
    default: break;
  }
}

constexpr PluginEntryHooks kBrellocHooks = {InitBrelGlobals, DispatchBrelloc, nullptr};

}  // namespace

void InitBrelGlobals(PluginGlobals* g) {
  FillNewPluginGlobals(g);
  // Creating the block at globals creation lets later selectors find it already filled with
  // defaults.
  EnsureParameterBlock(g);
}

BrelParameters* EnsureParameterBlock(PluginGlobals* g) {
  return static_cast<BrelParameters*>(
      EnsureParameterHandle(g, sizeof(BrelParameters), kBrelScriptingKeys));
}

void OnParameters(PluginGlobals* g) {
  // queryDialog is set only when the block exists; otherwise EnsureParameterBlock has already put
  // -108 in the result word.
  if (BrelParameters* p = EnsureParameterBlock(g)) p->queryDialog = 1;
}

void OnPrepare(PluginGlobals* g) { EnsureParameterBlock(g); }

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* block,
                                                                  intptr_t* data,
                                                                  int16_t* result) {
  // All argument handling and globals locking happen in RunPluginEntry.
  RunPluginEntry(kBrellocHooks, selector, block, data, result);
}
