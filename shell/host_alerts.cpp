/*
 * Shows alert boxes built from the module's string resources, and on top of them the warnings for
 * a host callback table that fails its availability test. Each Warn routine runs the matching test
 * with its own local newer flag. When the test fails, WarnUnlessAvailable picks the too-new or
 * too-old message and puts the version number in as text. When the test passes, nothing is shown
 * and true is returned.
 */
#include "shell/host_alerts.h"

#include "platform/win32/resources.h"

#include "shell/colour_services.h"
#include "shell/counted_numbers.h"
#include "shell/host_buffer_procs.h"
#include "shell/host_handles.h"
#include "shell/host_resource_procs.h"
#include "shell/library_load.h"

namespace {

// The box shows what fits a message box's 255-byte text; the strings are shorter.
constexpr int kStringBufferBytes = 255;

// The message for a failed test: which version is needed, or that the host is too new.
bool WarnUnlessAvailable(bool ok, bool newer, const uint8_t* versionText) {
  // A passing test returns before any text is built or shown.
  if (ok) return true;
  ShowHostAlert(nullptr, kStringIntegerRange, newer ? kStringHostTooNew : kStringHostTooOld,
                versionText, nullptr);
  return false;
}

bool WarnUnlessAvailable(bool ok, bool newer, double version) {
  if (ok) return true;
  CountedString255 text;
  // The version is formatted with one decimal place, so 2.5 appears as "2.5".
  FormatDecimalText(text, version, 1);
  return WarnUnlessAvailable(ok, newer, text);
}

}  // namespace

int16_t ShowHostAlertTyped(HWND owner, int16_t alertId, int16_t stringId, const uint8_t* p1,
                           const uint8_t* p2, int16_t type) {
  // An alertId of 0 suppresses the box entirely and returns 0.
  if (alertId == 0) return 0;
  CountedString255 text;
  ClearCountedString(text);
  // A string id of 0 or below loads nothing, and the substitution then works on an empty text.
  if (stringId > 0) {
    char loaded[kStringBufferBytes + 1] = {};
    // LoadStringA is given 255 as the buffer length, so a longer resource string is cut and still
    // ends with a zero inside the 256-byte array.
    LoadStringA(GetModuleInstance(nullptr), UINT(stringId), loaded, kStringBufferBytes);
    AppendCountedChars(text, loaded, 0, CStringLength(loaded));
  }
  SubstituteParams(text, nullptr, p1, p2);
  const UINT icon = type == kAlertTypeStop ? MB_ICONHAND : MB_ICONEXCLAMATION;
  // text + 1 skips the length byte. A NULL caption gives the system's default title, and the
  // result is the pressed button's id narrowed to int16.
  return int16_t(MessageBoxA(owner, reinterpret_cast<const char*>(text + 1), nullptr, MB_OK | icon));
}

int16_t ShowHostAlert(HWND owner, int16_t alertId, int16_t stringId, const uint8_t* p1,
                      const uint8_t* p2) {
  return ShowHostAlertTyped(owner, alertId, stringId, p1, p2, kAlertTypeCaution);
}

bool WarnDescriptorProcs(const HostDescriptorParams* params) {
  bool newer = false;
  const bool ok = DescriptorProcsAvailable(params, &newer);
  return WarnUnlessAvailable(ok, newer, 4.0);
}

bool WarnProcTable3(const HostProcTable<3>* table) {
  bool newer = false;
  const bool ok = ProcTable3Available(table, &newer);
  return WarnUnlessAvailable(ok, newer, 4.0);
}

bool WarnProcTable2(const HostProcTable<2>* table) {
  bool newer = false;
  const bool ok = ProcTable2Available(table, &newer);
  return WarnUnlessAvailable(ok, newer, 2.5);
}

bool WarnHandleProcs(const HostHandleProcs* procs) {
  bool newer = false;
  const bool ok = HandleProcsAvailable(procs, &newer);
  return WarnUnlessAvailable(ok, newer, 3.0);
}

bool WarnResourceProcs(const HostResourceProcs* procs) {
  bool newer = false;
  const bool ok = ResourceProcsAvailable(procs, &newer);
  return WarnUnlessAvailable(ok, newer, 3.0);
}

bool WarnBufferProcs(const HostBufferProcs* procs) {
  bool newer = false;
  const bool ok = BufferProcsAvailable(procs, &newer);
  return WarnUnlessAvailable(ok, newer, 2.5);
}

bool WarnColourServices(ColourServicesProc proc) {
  // This test has no newer flag, so a failure always shows the too-old message.
  return WarnUnlessAvailable(ColourServicesAvailable(proc), false, 2.5);
}

bool WarnMissingCallback(bool present, const char* versionText) {
  if (present) return true;
  CountedString255 text;
  // The caller's C text is converted to a counted string, so it fills the same version slot as the
  // formatted numbers.
  CToCountedString(versionText, text);
  return WarnUnlessAvailable(false, false, text);
}
