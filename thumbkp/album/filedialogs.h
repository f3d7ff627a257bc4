// The file dialogs of the album commands: the album file dialog, and the
// directories they start in and remember through the settings.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "thumbkp/base/settings.h"

// The album file dialog: the open-file dialog with the album filter, a
// 256-character name buffer and the read-only box hidden. `path` holds the
// pre-filled name on entry and the chosen path on return; false on Cancel.
bool RunAlbumFileDialog(HWND owner, const char* title, const char* initialDirectory, char* path, DWORD flags);
// Replaces the extension of the file-name part by ".alb" (appends it when
// there is none).
void ForceAlbumExtension(char* path, size_t size);

// The initial directory of a dialog from a setting; "c:" becomes "c:\".
void InitialDirectory(SettingKey key, char* out, size_t outSize);
// The chosen path's directory, with its "\", is remembered under `key`.
void RememberDirectoryOf(SettingKey key, const char* path);
