/*
 * Connects Ombrivane to the shared plugin entry: the exported PluginMain passes every selector,
 * together with the hooks for globals creation, dispatch and big-document setup, to
 * RunPluginEntry.
 */
#include "tonalmask/ombrivane_entry.h"

#include "shell/plugin_entry.h"

namespace {

// The coordinate accessors then use the 32-bit fields whenever the host supplies them.
void UseBigDocumentFields(HostFilterRecord* record) {
  if (record->bigDocumentData) record->bigDocumentData->BigDocumentUses32Bit = 1;
}

void DispatchOmbrivane(int16_t selector, PluginGlobals* g) {
  switch (selector) {
    case kSelectorParameters: OnParameters(g); break;
    case kSelectorPrepare: OnPrepare(g); break;
    case kSelectorStart: OnStart(g); break;
    case kSelectorContinue: OnContinue(); break;
    case kSelectorFinish: OnFinish(g); break;
    // Any other selector does nothing here.
    default: break;
  }
}

constexpr PluginEntryHooks kOmbrivaneHooks = {InitOmbrivaneGlobals, DispatchOmbrivane,
                                              UseBigDocumentFields};

}  // namespace

void InitOmbrivaneGlobals(PluginGlobals* g) {
  FillNewPluginGlobals(g);
  EnsureParameterBlock(g);
}

void OnParameters(PluginGlobals* g) {
  // The block is marked only when it could be had; a NULL block leaves the result word as
  // EnsureParameterBlock set it.
  if (OmbrivaneParameters* p = EnsureParameterBlock(g)) p->queryDialog = 1;
}

void OnPrepare(PluginGlobals* g) { EnsureParameterBlock(g); }

// C linkage and default visibility keep the symbol unmangled and exported, so the host can find it
// by name.
extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* block,
                                                                  intptr_t* data,
                                                                  int16_t* result) {
  RunPluginEntry(kOmbrivaneHooks, selector, block, data, result);
}
