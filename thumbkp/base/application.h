// The process-wide state of the program's windows: the one application-state
// struct that every window of the program reads, and the program's caption.
#pragma once

#include "platform/platform.h"

constexpr int RECENT_ALBUM_COUNT = 4;
constexpr int EDITOR_COUNT = 4;
constexpr int EDITOR_NAME_SIZE = 50;
constexpr int PATH_BUFFER_SIZE = 256;
constexpr int MODULE_PATH_SIZE = 144;  // 128 characters of program path plus a file name
constexpr int SAVE_SUB_TYPE_COUNT = 9;
constexpr int OPERATION_TEXT_SIZE = 200;

struct Application {
    HINSTANCE instance;
    HWND mainWindow;
    HWND statusBar;
    HWND albumView;
    HACCEL accelerators;

    char settingsPath[MODULE_PATH_SIZE];  // thumbkp.ini
    char helpPath[MODULE_PATH_SIZE];      // thumbkp.hlp

    HPALETTE displayPalette;     // the colour cube, for 8-bit displays
    HGLOBAL colorLookupTable;    // 32768 bytes, only on 4-bit displays; locked while it lives
    const BYTE* colorLookup;     // its bytes
    int displayBitsPerPixel;
    int visibleCellLimit;

    char recentAlbums[RECENT_ALBUM_COUNT][PATH_BUFFER_SIZE];
    char editorNames[EDITOR_COUNT][EDITOR_NAME_SIZE];
    char editorPrograms[EDITOR_COUNT][PATH_BUFFER_SIZE];
    BYTE selectionRed, selectionGreen, selectionBlue;
    int saveSubTypes[SAVE_SUB_TYPE_COUNT];

    char sharedPath[PATH_BUFFER_SIZE];  // carries a path into WMU_OPENALBUM and each dropped file

    HWND findDialog;
    UINT findMessage;  // registered "commdlg_FindReplace"

    HMODULE shellLibrary;
    HGLOBAL printerDevMode;   // kept for printer set-up
    HGLOBAL printerDevNames;

    HFONT statusFont;
    int statusTextBottom;  // character height + 5
    int statusBarHeight;   // character height + 7

    bool startupFailed;  // WM_CREATE met a fatal problem
    bool busy;
    char operationText[OPERATION_TEXT_SIZE];
};

extern Application App;

extern const char PROGRAM_CAPTION[];  // "Thumbkeep"
