// The bodies of the album commands of the File, Edit (Add, Comments,
// Keywords), View, Help and Preferences menus. Each group's function takes a
// command number of its group and returns the dispatcher's result: 1 when the
// main window must refresh everything, else 0.
#pragma once

#include <cstddef>

#include "platform/platform.h"

int RunFileCommand(HWND mainWindow, UINT command);
int RunEditAlbumCommand(HWND mainWindow, UINT command);
int RunViewCommand(HWND mainWindow, UINT command);
int RunHelpCommand(HWND mainWindow, UINT command);
int RunPreferencesCommand(HWND mainWindow, UINT command);

// The album file dialog: the open-file dialog with the album filter, a
// 256-character name buffer and the read-only box hidden. `path` holds the
// pre-filled name on entry and the chosen path on return; false on Cancel.
bool RunAlbumFileDialog(HWND owner, const char* title, const char* initialDirectory, char* path, DWORD flags);
// Replaces the extension of the file-name part by ".alb" (appends it when
// there is none).
void ForceAlbumExtension(char* path, size_t size);
