// Small services that every window of the program uses: running a dialog,
// the hourglass, the display's depth and fonts, the error box, the main window's title
// and the status bar's field texts.
#pragma once

#include "platform/platform.h"

// Runs a modal dialog from a template of the program's resources and returns
// what the dialog passed to EndDialog.
INT_PTR RunDialog(HWND owner, HINSTANCE instance, const char* templateName, DLGPROC procedure);

// The wait cursor, shown.
void ShowHourglass();

// Bits per pixel times planes of the display. Tests may force a value
// (0 lifts the forcing).
int DisplayBitsPerPixel();
void ForceDisplayBitsPerPixel(int bits);

// Whether the display has a font of this face, or one that the system
// substitutes for it.
bool HasFontFace(const char* face);

// Shows a non-zero ErrorCode through the error message library, caption "Thumbkeep".
void ShowErrorCode(WORD code);

// "Thumbkeep", or "Thumbkeep - " and the album's file name when it has one.
void SetMainWindowTitle(const char* albumFileName);

// Sends `message` to the status bar, when there is one.
void SendToStatusBar(UINT message);
// Sends SBM_SHOWTITLE, SBM_SHOWIMAGE and SBM_SHOWMEMORY to the status bar.
void ShowStatusFields();
