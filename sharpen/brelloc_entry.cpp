#include "sharpen/brelloc_entry.h"

#include "shell/plugin_entry.h"

namespace {

void DispatchBrelloc(int16_t selector, PluginGlobals* g) {
  switch (selector) {
    case kSelectorParameters: OnParameters(g); break;
    case kSelectorPrepare: OnPrepare(g); break;
    default: break;  // start, continue and finish come with the run; others do nothing
  }
}

constexpr PluginEntryHooks kBrellocHooks = {InitBrelGlobals, DispatchBrelloc, nullptr};

}  // namespace

void InitBrelGlobals(PluginGlobals* g) {
  FillNewPluginGlobals(g);
  EnsureParameterBlock(g);
}

BrelParameters* EnsureParameterBlock(PluginGlobals* g) {
  return static_cast<BrelParameters*>(
      EnsureParameterHandle(g, sizeof(BrelParameters), kBrelScriptingKeys));
}

void OnParameters(PluginGlobals* g) {
  if (BrelParameters* p = EnsureParameterBlock(g)) p->queryDialog = 1;
}

void OnPrepare(PluginGlobals* g) { EnsureParameterBlock(g); }

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* block,
                                                                  intptr_t* data,
                                                                  int16_t* result) {
  RunPluginEntry(kBrellocHooks, selector, block, data, result);
}
