// Files dropped on the main window from the file manager.
#pragma once

#include <windows.h>
#include <shellapi.h>

// Loads the shell library (when the platform is 3.10 or later) and accepts drops.
void TurnOnFileDropping(HWND mainWindow);
// Stops accepting drops and frees the shell library.
void TurnOffFileDropping(HWND mainWindow);
// Whether the platform version (major, minor) has file dropping.
bool PlatformHasFileDropping(int major, int minor);

LRESULT DropFiles(HWND mainWindow, HDROP drop);

// File dropping on and off around a command's work.
void AcceptDroppedFiles(BOOL accept);
