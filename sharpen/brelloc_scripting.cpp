#include "sharpen/brelloc_scripting.h"

#include "sharpen/brelloc_parameters.h"
#include "shell/descriptor_helpers.h"

namespace {

// The block the host keeps for the instance, when there is one; never created here.
BrelParameters* ParameterBlock(const PluginGlobals* g) {
  HostHandle h = g->filterRecord->parameters;
  return h ? static_cast<BrelParameters*>(*h) : nullptr;
}

}  // namespace

int16_t LoadScriptedParameters(PluginGlobals* g) {
  BrelParameters* p = ParameterBlock(g);
  if (!p) return 0;
  return LoadScriptedKeys(g, &p->queryDialog, p, kBrelScriptingKeys, {}, ScriptedFloats::AsGiven);
}

int16_t StoreScriptedParameters(PluginGlobals* g) {
  const BrelParameters* p = ParameterBlock(g);
  if (!p) return 0;
  return StoreScriptedKeys(g, p, kBrelScriptingKeys);
}

void OnFinish(PluginGlobals* g) { StoreScriptedParameters(g); }
