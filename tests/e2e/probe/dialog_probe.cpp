// Exports that let a test show the shell's About box and alerts from a library that carries
// one plug-in's resources and the shell, loaded like the plug-ins. The plug-ins themselves
// export PluginMain alone and answer the About selector without a dialog, so this is the way
// to see their About boxes and alert texts as a user of the shell's routines would.
#include <cstdint>

#include "shell/about_box.h"
#include "shell/current_call.h"
#include "shell/host_alerts.h"

#define KX_PROBE extern "C" __attribute__((visibility("default")))

// Takes the host's basic suite from the About record first, as a plug-in's entry does at the
// About selector: the link buttons acquire the host's GetFileList suite through it.
KX_PROBE INT_PTR KxProbeShowAboutBox(const HostAboutRecord* about) {
  CurrentBasicSuite = about ? about->basicSuite : nullptr;
  return ShowAboutBox(about);
}

// The message box's result.
KX_PROBE int16_t KxProbeShowHostAlert(HWND owner, int16_t stringId, const uint8_t* p1,
                                      const uint8_t* p2) {
  return ShowHostAlert(owner, 1, stringId, p1, p2);
}

// The warning's result: false, after telling the user that the host is too old.
KX_PROBE BOOL KxProbeWarnMissingColourServices() { return WarnColourServices(nullptr); }
