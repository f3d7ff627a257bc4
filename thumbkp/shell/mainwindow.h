// The main window: its class, its children and the refreshes after the album
// was replaced.
#pragma once

#include "platform/platform.h"

extern const char MAIN_CLASS_NAME[];  // "ThumbKp"

extern "C" LRESULT CALLBACK MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the main window at the frame rectangle (without showing it); 0 when
// creation failed or WM_CREATE met a fatal problem.
HWND CreateMainWindow(HINSTANCE instance, const RECT& frame);

// Title, the three status-bar fields, menus and album view, after the album was replaced.
void RefreshMainWindow();
// Applies [GeneralSetup] RemoveOnLoad and UpdateOnLoad after an album was opened.
void ApplyOnLoadSettings();
