// The "PCD Size" dialog (window code, Win32 only): the user picks one of the
// five Photo CD resolutions. The button last chosen is remembered for as long
// as the program runs (at first Base).
#pragma once

#ifdef _WIN32

#include "platform/platform.h"

enum : INT_PTR { PCD_DIALOG_CHOSEN = 0, PCD_DIALOG_CANCELLED = 1 };

// Runs the dialog "PCDsize" of `instance`, owned by the window that holds
// `owner`: PCD_DIALOG_CHOSEN with *choice 1 to 5, or PCD_DIALOG_CANCELLED.
// A program whose resources lack the dialog does not ask: *choice stays as
// it was and the result is PCD_DIALOG_CHOSEN.
INT_PTR RunPcdSizeDialog(HWND owner, HINSTANCE instance, int* choice);

INT_PTR CALLBACK PCDSIZEDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
