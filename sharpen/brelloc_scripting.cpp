#include "sharpen/brelloc_scripting.h"

#include <cstddef>

#include "sharpen/brelloc_parameters.h"
#include "shell/descriptor_helpers.h"

// The block is reached through the parameters handle, never through an address kept across a
// host call: the host may move the unlocked block during any of them.
int16_t LoadScriptedParameters(PluginGlobals* g) {
  HostHandle h = g->filterRecord->parameters;
  if (!h) return 0;
  return LoadScriptedKeys(g, h, offsetof(BrelParameters, queryDialog), kBrelScriptingKeys, {},
                          ScriptedFloats::AsGiven);
}

int16_t StoreScriptedParameters(PluginGlobals* g) {
  HostHandle h = g->filterRecord->parameters;
  if (!h) return 0;
  return StoreScriptedKeys(g, h, kBrelScriptingKeys);
}

void OnFinish(PluginGlobals* g) { StoreScriptedParameters(g); }
