// The "Meta Picture Import" dialog (window code, Win32 only): the size at
// which a metafile is played, its aspect ratio kept while the width changes.
#pragma once

#ifdef _WIN32

#include "platform/platform.h"

// Runs the dialog "WMFsize" of `instance` owned by the window that holds
// `owner`, starting from *width × *height (below 5: 100 × 100 with `name`
// shown as the original size), and leaves the fields' values, each at least
// 5, in *width and *height, whether the user pressed Ok or Cancel. A program
// whose resources lack the dialog does not ask.
void RunMetafileSizeDialog(HWND owner, HINSTANCE instance, LONG* width, LONG* height, const char* name);

INT_PTR CALLBACK WMFSIZEDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
