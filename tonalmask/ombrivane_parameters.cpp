/*
 * Gets the host-kept parameter block, sized and defaulted from Ombrivane's scripting key table.
 */
#include "tonalmask/ombrivane_parameters.h"

#include "shell/plugin_entry.h"

OmbrivaneParameters* EnsureParameterBlock(PluginGlobals* g) {
  return static_cast<OmbrivaneParameters*>(
      EnsureParameterHandle(g, sizeof(OmbrivaneParameters), kOmbrivaneScriptingKeys));
}
