#include "tonalmask/ombrivane_parameters.h"

#include "shell/plugin_entry.h"

OmbrivaneParameters* EnsureParameterBlock(PluginGlobals* g) {
  return static_cast<OmbrivaneParameters*>(
      EnsureParameterHandle(g, sizeof(OmbrivaneParameters), kOmbrivaneScriptingKeys));
}

OmbrivaneParameters* ExistingParameterBlock(const PluginGlobals* g) {
  HostHandle h = g->filterRecord->parameters;
  return h ? static_cast<OmbrivaneParameters*>(*h) : nullptr;
}
