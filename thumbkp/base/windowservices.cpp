/*
 * Wraps window system calls, taking the main window and the status bar from the shared App object.
 * Messages for the status bar are sent synchronously through SendToStatusBar and dropped while
 * there is no bar. The display depth is asked for anew on each call unless a forced value is set.
 */
#include "thumbkp/base/windowservices.h"

#include <cstdio>
#include <cstring>

#include "errbox16/errbox16.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/gdiguards.h"
#include "thumbkp/base/progress.h"

INT_PTR RunDialog(HWND owner, HINSTANCE instance, const char* templateName, DLGPROC procedure) {
    return DialogBoxParamA(instance, templateName, owner, procedure, 0);
}

void ShowHourglass() {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // ShowCursor raises a display count rather than setting a flag, so each call here adds one to
    // it.
    ShowCursor(TRUE);
}

namespace {
int forcedDisplayBits = 0;
}

void ForceDisplayBitsPerPixel(int bits) { forcedDisplayBits = bits; }

int DisplayBitsPerPixel() {
    if (forcedDisplayBits) return forcedDisplayBits;
    HDC screen = GetDC(nullptr);
    // Planar displays spread a pixel over planes: 1 bit on each of 4 planes gives 4.
    const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return bits;
}

namespace {
int CALLBACK NoteFontFound(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}
}  // namespace

bool HasFontFace(const char* face) {
    LOGFONTA wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    // Copying one character less than the field holds keeps the terminating zero of the cleared
    // structure, so a longer face name is cut.
    std::strncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    WindowDC screen(nullptr);
    if (screen.get()) EnumFontFamiliesExA(screen.get(), &wanted, NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

void ShowErrorCode(WORD code) {
    if (code != 0) KELPLIBERRORMESSAGE(PROGRAM_CAPTION, code);
}

void SetMainWindowTitle(const char* albumFileName) {
    // A longer title is cut to 299 characters by snprintf.
    char title[300];
    if (albumFileName[0])
        std::snprintf(title, sizeof title, "%s - %s", PROGRAM_CAPTION, albumFileName);
    else
        std::snprintf(title, sizeof title, "%s", PROGRAM_CAPTION);
    SetWindowTextA(App.mainWindow, title);
}

void SendToStatusBar(UINT message) {
    if (App.statusBar) SendMessage(App.statusBar, message, 0, 0);
}

void ShowStatusFields() {
    SendToStatusBar(SBM_SHOWTITLE);
    SendToStatusBar(SBM_SHOWIMAGE);
    SendToStatusBar(SBM_SHOWMEMORY);
}
