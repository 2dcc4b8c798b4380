#include "shell/about_box.h"

#include "platform/win32/resources.h"
#include "shell/counted_text.h"
#include "shell/dialog_helpers.h"
#include "shell/library_load.h"
#include "shell/small_utilities.h"
#include "shell/suite_registry.h"

namespace {

constexpr UINT kAboutResource = 16000;
constexpr int kAboutTextItem = 3;
constexpr int kFirstLinkItem = 4, kLastLinkItem = 5;
constexpr int kTextLimit = 255;  // bytes, terminator included

void OpenLink(HWND dialog, int id) {
  // The caption is appended behind the prefix with size kTextLimit, so the joined text keeps at
  // most 254 characters and its zero byte inside the buffer.
  char address[kTextLimit + 1] = "http://";
  char caption[kTextLimit + 1] = {};
  // GetDlgItemTextA copies at most kTextLimit - 1 characters and a zero byte.
  GetDlgItemTextA(dialog, id, caption, kTextLimit);
  AppendCStringLimited(address, caption, kTextLimit);
  // A host that cannot give the suite throws from the registry; letting that unwind through
  // the window system's dialog loop would take the host down with it, so the link is simply
  // not opened.
  try {
    const HostGetFileListSuite* suite = GetFileListSuiteRef.Access();
    if (suite && suite->browseUrl) suite->browseUrl(address);
  } catch (...) {
  }
}

}  // namespace

INT_PTR ShowAboutBox(const HostAboutRecord* about) {
  return IsolationAwareDialogBoxParamA(GetModuleInstance(nullptr),
                                       MAKEINTRESOURCEA(kAboutResource), PlatformWindow(about),
                                       AboutDialogProc, 0);
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterDialogOnParent(dialog);
      char text[kTextLimit + 1] = {};
      LoadStringA(GetModuleInstance(nullptr), kAboutResource, text, kTextLimit);
      SetDlgItemTextA(dialog, kAboutTextItem, text);
      return TRUE;
    }
    case WM_CHAR: {
      const unsigned key = unsigned(wParam & 0xFF);
      // 13 is Enter and 27 Escape; any other character is still reported as handled.
      if (key == 13 || key == 27) EndDialog(dialog, 0);
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id >= kFirstLinkItem && id <= kLastLinkItem) {
        OpenLink(dialog, id);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}
