// The File menu's printing commands: Print Album, Print Image and Printer
// Setup. The printing code (thumbkp/view) implements them.
#pragma once

#include "platform/platform.h"

int PrintAlbumCommand(HWND mainWindow);
int PrintImageCommand(HWND mainWindow);
int PrinterSetupCommand(HWND mainWindow);
