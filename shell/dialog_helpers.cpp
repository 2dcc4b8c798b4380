/*
 * Places a dialog over its parent window and wraps the Win32 item calls (show, hide, enable,
 * check, select, default button) behind int16 item ids. Each routine finds the item by id, through
 * GetDlgItem or the by-id Win32 calls, and no state is kept between calls.
 */
#include "shell/dialog_helpers.h"

#include <algorithm>

BOOL CenterDialogOnParent(HWND dialog) {
  HWND parent = GetParent(dialog);
  if (!parent) parent = GetDesktopWindow();
  RECT client{};
  GetClientRect(parent, &client);
  // Both corners of the parent's client area go to screen coordinates, so pw and ph are the client
  // size and topLeft is its screen origin.
  POINT topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
  ClientToScreen(parent, &topLeft);
  ClientToScreen(parent, &bottomRight);
  const int pw = bottomRight.x - topLeft.x, ph = bottomRight.y - topLeft.y;

  int adjust = GetSystemMetrics(SM_CXSIZE);
  // With SM_CXSIZE at 18, adjust stays 18 when the dialog has a system menu and becomes 12 (18 -
  // 6) without one.
  if (!(DWORD(GetWindowLongA(dialog, GWL_STYLE)) & WS_SYSMENU)) adjust -= adjust / 3;

  RECT r{};
  GetWindowRect(dialog, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;

  // Parent client at screen x 100 and 800 wide, dialog 300 wide, adjust 18: x = 100 - 18 + 250 =
  // 332. A dialog wider than the parent gets no half-gap, so it starts at topLeft.x - adjust.
  int x = topLeft.x - adjust + std::max(0, pw - w) / 2;
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  // A dialog wider than the screen is pinned at 0 rather than pushed to a negative x.
  if (screenWidth < x + w) x = std::max(0, screenWidth - w);
  int y = topLeft.y + std::max(0, ph - h) / 3;
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (screenHeight < y + h) y = std::max(0, screenHeight - h);
  return SetWindowPos(dialog, nullptr, x, y, w, h, SWP_NOZORDER);
}

int16_t GetRadioGroupSelection(HWND dialog, int16_t first, int16_t last) {
  if (first > last) return 0;
  // The loop counter is an int, so a last of 32767 ends the loop instead of wrapping the int16 id.
  for (int id = first; id <= last; ++id)
    if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) return int16_t(id);
  return 0;
}

void ShowDialogItem(HWND dialog, int16_t id) { SetDialogItemVisible(dialog, id, true); }
void HideDialogItem(HWND dialog, int16_t id) { SetDialogItemVisible(dialog, id, false); }
void SetDialogItemVisible(HWND dialog, int16_t id, bool visible) {
  ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
}

void EnableDialogItem(HWND dialog, int16_t id) { SetDialogItemEnabled(dialog, id, true); }
void DisableDialogItem(HWND dialog, int16_t id) { SetDialogItemEnabled(dialog, id, false); }
void SetDialogItemEnabled(HWND dialog, int16_t id, bool enabled) {
  EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
}

int16_t ToggleCheckBox(HWND dialog, int16_t id) {
  const UINT next = IsDlgButtonChecked(dialog, id) == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED;
  CheckDlgButton(dialog, id, next);
  return int16_t(next);
}

void SelectDialogItemText(HWND dialog, int16_t id) {
  SendDlgItemMessageA(dialog, id, EM_SETSEL, 0, -1);
  SetFocus(GetDlgItem(dialog, id));
}

void MakeDefaultButton(HWND dialog, int16_t id) {
  // The TRUE lParam asks the button to redraw with its new default-button frame.
  SendDlgItemMessageA(dialog, id, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  SetFocus(GetDlgItem(dialog, id));
}
