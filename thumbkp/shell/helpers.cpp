/*
 * Wraps small platform services for the shell: paths beside the program, modal dialogs, the wait
 * cursor, the display's colour depth and error boxes. The forced colour depth is the one piece of
 * state kept here.
 */
#include "thumbkp/shell/helpers.h"

#include <cstdio>
#include <cstring>

#include "errbox16/errbox16.h"
#include "thumbkp/shell/mainwindow.h"

void ModulePathFrom(const char* programPath, char* buffer, const char* fileName) {
    char path[129];
    std::snprintf(path, sizeof path, "%s", programPath);
    int cut = -1;  // index of the last "\" or ":"
    for (int i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == ':') cut = i;
    // For "C:\THUMBKP\THUMBKP.EXE" cut is 10, which leaves "C:\THUMBKP\". Without a separator cut
    // stays -1, the directory becomes empty and the file name stands alone.
    path[cut + 1] = '\0';
    if (cut >= 121)
        std::snprintf(buffer, MODULE_PATH_SIZE, "%s?", path);
    else
        std::snprintf(buffer, MODULE_PATH_SIZE, "%s%s", path, fileName);
}

void ModulePath(HINSTANCE instance, char* buffer, const char* fileName) {
    char programPath[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(instance, programPath, sizeof programPath);
    // A program path longer than 128 characters leaves no room for a file name.
    if (length == 0 || length >= sizeof programPath || length > 128) {
        // A failed query gives just "?"; an overlong path gives its first 121 characters and "?".
        std::snprintf(buffer, MODULE_PATH_SIZE, "%.*s?", length > 128 ? 121 : 0, programPath);
        return;
    }
    ModulePathFrom(programPath, buffer, fileName);
}

INT_PTR RunDialog(HWND owner, HINSTANCE instance, const char* templateName, DLGPROC procedure) {
    return DialogBoxParamA(instance, templateName, owner, procedure, 0);
}

void ShowHourglass() {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ShowCursor(TRUE);
}

namespace {
int forcedDisplayBits = 0;
}

void ForceDisplayBitsPerPixel(int bits) { forcedDisplayBits = bits; }

int DisplayBitsPerPixel() {
    if (forcedDisplayBits) return forcedDisplayBits;
    HDC screen = GetDC(nullptr);
    // The product matters on planar displays: 1 bit on each of 4 planes counts as 4, the 16-colour
    // case.
    const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return bits;
}

void ShowErrorCode(WORD code) {
    if (code != 0) KELPLIBERRORMESSAGE(PROGRAM_CAPTION, code);
}
