// The main menu's states, set at every WM_INITMENU.
#pragma once

#include "platform/platform.h"

// Greys or enables every item by the album's state and busy mode, rebuilds
// the File menu's recent albums and the ImageFile menu's Edit Using item.
void UpdateMenus(HWND mainWindow, HMENU menu);

// Whether the clipboard offers something Paste can take.
bool ClipboardHasPicture();

