#include "shell/descriptor_helpers.h"
#include "tonalmask/ombrivane_entry.h"

int16_t LoadScriptedParameters(PluginGlobals* g) {
  OmbrivaneParameters* p = ExistingParameterBlock(g);
  if (!p) return 0;
  // The run computes in single precision; the block keeps the value it computes with, so the
  // descriptor written at finish carries it too.
  return LoadScriptedKeys(g, &p->queryDialog, p, kOmbrivaneScriptingKeys, kOmbrivaneReadKeyOrder,
                          ScriptedFloats::RoundedToSingle);
}

int16_t StoreScriptedParameters(PluginGlobals* g) {
  const OmbrivaneParameters* p = ExistingParameterBlock(g);
  if (!p) return 0;
  return StoreScriptedKeys(g, p, kOmbrivaneScriptingKeys);
}

void OnFinish(PluginGlobals* g) { StoreScriptedParameters(g); }
