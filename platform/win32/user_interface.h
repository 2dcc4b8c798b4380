// Windows, dialogs, dialog items and message boxes: the part of user32 that the shell's
// dialog and alert routines call, by the system's own names and signatures.
//
// On Windows this is the system itself. On Linux a headless stand-in plays it: a table of
// windows with their geometry, style, text and item state; modal dialogs built from the
// module's own dialog templates and driven by a scripted list of messages instead of a user;
// message boxes that answer with a scripted result. Every call is written to a log that tests
// read to see what a user would have seen.
#pragma once

#include "platform/win32/win32_types.h"

#ifndef _WIN32
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};

inline WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(WORD low, WORD high) { return WPARAM(low) | (WPARAM(high) << 16); }

// Messages.
enum : UINT {
  WM_KEYDOWN = 0x0100,
  WM_CHAR = 0x0102,
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_TIMER = 0x0113,
  WM_LBUTTONDOWN = 0x0201,
  EM_GETSEL = 0x00B0,
  EM_SETSEL = 0x00B1,
  BM_GETCHECK = 0x00F0,
  BM_SETSTYLE = 0x00F4,
};

// Window and button styles, as dialog templates give them.
enum : DWORD {
  WS_POPUP = 0x80000000,
  WS_CHILD = 0x40000000,
  WS_VISIBLE = 0x10000000,
  WS_DISABLED = 0x08000000,
  WS_CAPTION = 0x00C00000,
  WS_DLGFRAME = 0x00400000,
  WS_SYSMENU = 0x00080000,
  WS_TABSTOP = 0x00010000,
  DS_MODALFRAME = 0x00000080,
  BS_PUSHBUTTON = 0x0,
  BS_DEFPUSHBUTTON = 0x1,
  BS_CHECKBOX = 0x2,
  BS_AUTOCHECKBOX = 0x3,
  BS_RADIOBUTTON = 0x4,
  BS_3STATE = 0x5,
  BS_AUTORADIOBUTTON = 0x9,
  BS_TYPEMASK = 0xF,
};

enum : UINT {
  MB_OK = 0x0,
  MB_ICONHAND = 0x10,
  MB_ICONEXCLAMATION = 0x30,
  BST_UNCHECKED = 0,
  BST_CHECKED = 1,
  BST_INDETERMINATE = 2,
  SWP_NOSIZE = 0x1,
  SWP_NOMOVE = 0x2,
  SWP_NOZORDER = 0x4,
};

enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  SW_HIDE = 0,
  SW_SHOW = 5,
  SM_CXSCREEN = 0,
  SM_CYSCREEN = 1,
  SM_CYCAPTION = 4,
  SM_CXDLGFRAME = 7,
  SM_CYDLGFRAME = 8,
  SM_CXSIZE = 30,
  GWL_STYLE = -16,
};

// ---- Dialogs ----
INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam);
HWND CreateDialogParamA(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL DestroyWindow(HWND window);

// ---- Message boxes and sounds ----
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL MessageBeep(UINT type);

// ---- Window geometry ----
HWND GetParent(HWND window);
HWND GetDesktopWindow();
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
LONG GetWindowLongA(HWND window, int index);
int GetSystemMetrics(int index);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// ---- Windows and dialog items ----
HWND GetDlgItem(HWND dialog, int id);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int max);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
int GetWindowTextA(HWND window, LPSTR buffer, int max);

#endif  // _WIN32

// The modal dialog call that runs the library's dialogs under the library's own activation
// context (its common-controls manifest, when it carries one), not the host's. The system
// headers offer it only as an inline wrapper of their own, so the platform layer provides it.
INT_PTR IsolationAwareDialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND owner,
                                      DLGPROC proc, LPARAM initParam);

#ifndef _WIN32
// ---- Test hooks of the headless stand-in ----

// One call as the log keeps it: the function's name, the window it acts on (the owner for a
// message box, the dialog for item calls), its numbers in argument order and its text.
struct UiCall {
  std::string function;
  HWND window = nullptr;
  std::vector<int64_t> numbers;
  std::string text;

  std::string Describe() const;
};
// Every call since the last reset, in order.
const std::vector<UiCall>& UiCallLog();
// The calls of one function, in order.
std::vector<UiCall> UiCallsTo(const std::string& function);

// One step of a modal dialog's script: a message handed to the dialog procedure, or, when
// action is set, the action instead (it may look at the dialog or change its items as a
// user would).
struct UiScriptStep {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<void(HWND dialog)> action;
};
// The script of the next modal dialog. A dialog whose script runs out before it ends returns
// -1, as a dialog that could not run does.
void UiScriptNextDialog(std::vector<UiScriptStep> steps);
// What every message box answers from now on (IDOK after a reset); 0 makes them fail.
void UiSetMessageBoxResult(int result);
// Overrides one system metric (after a reset: a 1024 x 768 screen, caption buttons 18 wide,
// captions 19 high, dialog frames 3 wide).
void UiSetSystemMetric(int index, int value);
// A window of the given class and style at the given screen rectangles, for tests that need
// a host window or a dialog without a template.
HWND UiCreateWindow(HWND parent, const RECT& windowRect, const RECT& clientRect, DWORD style,
                    const char* className);
// Adds an item to a window made by UiCreateWindow or CreateDialogParamA.
HWND UiAddDialogItem(HWND dialog, int id, const char* className, DWORD style, const char* text);
// Destroys every window, empties the log and the script, and restores the defaults.
void UiReset();
#endif
