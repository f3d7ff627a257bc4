// Small services of the shell that the rest of the program uses.
#pragma once

#include "platform/platform.h"

// The program's directory (from its full path, at most 128 characters, up to
// the last "\" or ":") followed by `fileName`. When that separator stands at
// position 121 or later, "?" takes the place of the file name so that the path
// is unusable rather than too long. `buffer` holds MODULE_PATH_SIZE characters.
void ModulePath(HINSTANCE instance, char* buffer, const char* fileName);
// The same from a given program path (what ModulePath asks of the platform).
void ModulePathFrom(const char* programPath, char* buffer, const char* fileName);

// Runs a modal dialog from a template of the program's resources and returns
// what the dialog passed to EndDialog.
INT_PTR RunDialog(HWND owner, HINSTANCE instance, const char* templateName, DLGPROC procedure);

// The wait cursor, shown.
void ShowHourglass();

// Bits per pixel times planes of the display. Tests may force a value
// (0 lifts the forcing).
int DisplayBitsPerPixel();
void ForceDisplayBitsPerPixel(int bits);

// Shows a non-zero ErrorCode through the error message library, caption "Thumbkeep".
void ShowErrorCode(WORD code);
