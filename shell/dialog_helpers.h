// Dialog routines of the shell as a library: the placement rule that puts a dialog over its
// parent, and small helpers for dialog items. Item ids are int16 and reach Windows widened
// with their sign. Every routine runs on the user-interface thread, inside the dialog's
// message loop.
#pragma once

#include <cstdint>

#include "platform/win32/user_interface.h"

// Centres the dialog horizontally over its parent's client area (the desktop when it has no
// parent), shifted left by a caption button's width (two thirds of it for a dialog without
// a system menu), and puts it a third of the free height below the client area's top. Only
// the screen's right and bottom edges pull it back. Returns SetWindowPos's result.
BOOL CenterDialogOnParent(HWND dialog);

// The id of the first checked button among first, first + 1, ..., last; 0 when none is or
// first > last.
int16_t GetRadioGroupSelection(HWND dialog, int16_t first, int16_t last);

void ShowDialogItem(HWND dialog, int16_t id);
void HideDialogItem(HWND dialog, int16_t id);
void SetDialogItemVisible(HWND dialog, int16_t id, bool visible);
void EnableDialogItem(HWND dialog, int16_t id);
void DisableDialogItem(HWND dialog, int16_t id);
void SetDialogItemEnabled(HWND dialog, int16_t id, bool enabled);

// Checks an unchecked box and unchecks a checked or indeterminate one; returns the new state
// (1 checked, 0 unchecked).
int16_t ToggleCheckBox(HWND dialog, int16_t id);

// Selects all of an edit item's text and gives it the keyboard focus.
void SelectDialogItemText(HWND dialog, int16_t id);
// Makes the button the default push button and gives it the keyboard focus.
void MakeDefaultButton(HWND dialog, int16_t id);
