// Message boxes whose text comes from the library's string table with "^1" and "^2" filled
// in, and the warnings that tell the user which host version a missing capability needs.
// Neither filter calls them; the dialog helpers use the alerts for their range messages.
#pragma once

#include <cstdint>

#include "platform/hostapi/host_api.h"
#include "platform/win32/user_interface.h"
#include "shell/counted_text.h"
#include "shell/descriptor_helpers.h"

// String ids of the alert texts.
enum : int16_t {
  kStringIntegerRange = 16990,  // "An integer is required between ^1 and ^2."
  kStringDecimalRange = 16991,  // "A decimal number is required between ^1 and ^2."
  kStringHostTooOld = 16992,    // "... requires Adobe Photoshop(R) ^1 or later functionality."
  kStringHostTooNew = 16993,    // "... incompatible with this version of the host program."
};

enum : int16_t { kAlertTypeCaution = 0, kAlertTypeStop = 1 };

// When alertId is not 0, shows string stringId of the library (empty for an id of 0 or
// below) with "^1" and "^2" replaced by p1 and p2 (NULL counts as empty) in a message box
// owned by owner, with the system's default caption, an OK button and the exclamation icon.
// Returns the box's result; 0 when nothing was shown.
int16_t ShowHostAlert(HWND owner, int16_t alertId, int16_t stringId, const uint8_t* p1,
                      const uint8_t* p2);
// The same with the stop icon for type kAlertTypeStop and the exclamation icon otherwise.
int16_t ShowHostAlertTyped(HWND owner, int16_t alertId, int16_t stringId, const uint8_t* p1,
                           const uint8_t* p2, int16_t type);

// The warnings. Each tests one host capability and returns the test's result; when the test
// fails it first tells the user the host version the plug-in needs (16992), or, for a table
// whose version is newer than the plug-in knows, that the host is too new (16993).
bool WarnDescriptorProcs(const HostDescriptorParams* params);    // needs 4.0
bool WarnProcTable3(const HostProcTable<3>* table);              // needs 4.0
bool WarnProcTable2(const HostProcTable<2>* table);              // needs 2.5
bool WarnHandleProcs(const HostHandleProcs* procs);              // needs 3.0
bool WarnResourceProcs(const HostResourceProcs* procs);          // needs 3.0
bool WarnBufferProcs(const HostBufferProcs* procs);              // needs 2.5
bool WarnColourServices(ColourServicesProc proc);                // needs 2.5
// A single host callback; these tests have no "too new" case.
bool WarnMissingCallback(bool present, const char* versionText);
template <typename Proc>
bool WarnCallback30(Proc* callback) {
  return WarnMissingCallback(CallbackPresent(callback), "3.0");
}
template <typename Proc>
bool WarnCallback252(Proc* callback) {
  return WarnMissingCallback(CallbackPresent(callback), "2.5.2");
}
