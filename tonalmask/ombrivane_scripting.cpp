#include <cstddef>

#include "shell/descriptor_helpers.h"
#include "tonalmask/ombrivane_entry.h"

int16_t LoadScriptedParameters(PluginGlobals* g) {
  HostHandle h = g->filterRecord->parameters;
  if (!h) return 0;
  // The block is reached through the handle, never through an address kept across a host
  // call: the host may move the unlocked block during any of them.
  // The run computes in single precision; the block keeps the value it computes with, so the
  // descriptor written at finish carries it too.
  return LoadScriptedKeys(g, h, offsetof(OmbrivaneParameters, queryDialog),
                          kOmbrivaneScriptingKeys, kOmbrivaneReadKeyOrder,
                          ScriptedFloats::RoundedToSingle);
}

int16_t StoreScriptedParameters(PluginGlobals* g) {
  HostHandle h = g->filterRecord->parameters;
  if (!h) return 0;
  return StoreScriptedKeys(g, h, kOmbrivaneScriptingKeys);
}

void OnFinish(PluginGlobals* g) { StoreScriptedParameters(g); }
