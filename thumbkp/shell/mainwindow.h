// The main window and the process-wide state of the program's windows.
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
    char dataPath[MODULE_PATH_SIZE];      // thumbkp.dat
    char helpPath[MODULE_PATH_SIZE];      // thumbkp.hlp

    HPALETTE displayPalette;
    RGBQUAD displayColors[256];  // the display palette as a colour table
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

extern const char MAIN_CLASS_NAME[];     // "ThumbKp"
extern const char PROGRAM_CAPTION[];     // "Thumbkeep"
extern const char SAVE_QUESTION[];
extern const char BUSY_MESSAGE[];

extern "C" LRESULT CALLBACK MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the main window at the frame rectangle (without showing it); 0 when
// creation failed or WM_CREATE met a fatal problem.
HWND CreateMainWindow(HINSTANCE instance, const RECT& frame);

// "Thumbkeep", or "Thumbkeep - " and the album file name when an album is open.
void SetMainWindowTitle();
// Title, the three status-bar fields, menus and album view, after the album was replaced.
void RefreshMainWindow();
// Sends SBM_SHOWTITLE, SBM_SHOWIMAGE and SBM_SHOWMEMORY to the status bar.
void ShowStatusFields();
// Sends WM_SIZE to the album view, invalidates it with erasing and updates it.
void RefreshAlbumView();
// Applies [GeneralSetup] RemoveOnLoad and UpdateOnLoad after an album was opened.
void ApplyOnLoadSettings();

// File dropping on and off around a command's work.
void AcceptDroppedFiles(BOOL accept);

// The save question: returns IDYES (after sending Save), IDNO, IDCANCEL, or
// IDNO at once when the album is unchanged or has no images.
int AskToSaveAlbum(HWND owner);
