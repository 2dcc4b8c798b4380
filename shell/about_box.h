// The library's About box: a modal dialog from its own template 16000, showing string 16000,
// with two buttons that ask the host to open a web page. Neither filter shows it (their
// entries answer the About selector without a dialog); it belongs to the shell as a library.
#pragma once

#include "platform/hostapi/host_api.h"
#include "platform/win32/user_interface.h"

// Runs the About box, owned by the host window of the About record's platform data, under
// the library's activation context. Returns the dialog's result.
INT_PTR ShowAboutBox(const HostAboutRecord* about);

// Fills the box at WM_INITDIALOG and ends it on Enter, Escape, a left click or the commands
// 1 and 2; the commands 4 and 5 hand "http://" and the button's caption to the host's
// GetFileList suite. Returns whether it handled the message.
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
