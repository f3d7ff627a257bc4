#include "thumbkp/shell/mainwindow.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/ctl3d.h"
#include "thumbkp/album/album.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/shell/busy.h"
#include "thumbkp/shell/commands.h"
#include "thumbkp/shell/filedrop.h"
#include "thumbkp/shell/framegeometry.h"
#include "thumbkp/shell/helpers.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/shell/menus.h"
#include "thumbkp/shell/openalbum.h"
#include "thumbkp/shell/pendingparts.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/shell/shellsettings.h"
#include "thumbkp/shell/statusbar.h"
#include "thumbkp/shell/windowclose.h"

Application App;

const char MAIN_CLASS_NAME[] = "ThumbKp";
const char PROGRAM_CAPTION[] = "Thumbkeep";
const char SAVE_QUESTION[] = "The Album has changed, would you like to save the changes?";
const char BUSY_MESSAGE[] = "This application is currently busy. Please abort the operation to shut it down.";

namespace {

const char DATA_FILE_MISSING[] = "Unable to locate the file THUMBKP.DAT. Please reinstall this application.";
constexpr DWORD COLOR_LOOKUP_SIZE = 32768;

void CreateChildren(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    const int barHeight = App.statusBarHeight;
    App.statusBar = CreateWindowA("StatusBar", nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, client.bottom - barHeight,
                                  client.right, barHeight, window, (HMENU)ID_STATUS_BAR, App.instance, nullptr);
    App.albumView = CreateWindowA("Client", nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, client.right,
                                  client.bottom - barHeight, window, (HMENU)ID_ALBUM_VIEW, App.instance, nullptr);
}

// The colour cube: entry i has red (i mod 6) x 51, green ((i div 6) mod 6) x 51,
// blue ((i div 36) mod 6) x 51; entries 216 to 255 are black.
void BuildDisplayPalette() {
    std::memset(App.displayColors, 0, sizeof App.displayColors);
    for (int i = 0; i < 216; ++i) {
        App.displayColors[i].rgbRed = (BYTE)((i % 6) * 51);
        App.displayColors[i].rgbGreen = (BYTE)(((i / 6) % 6) * 51);
        App.displayColors[i].rgbBlue = (BYTE)(((i / 36) % 6) * 51);
    }
    const DWORD size = sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY);
    HGLOBAL block = MemAlloc(MEM_FLAGS, size);
    if (!block) return;
    LOGPALETTE* palette = static_cast<LOGPALETTE*>(MemLock(block));
    if (!palette) {
        MemFree(block);
        return;
    }
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        palette->palPalEntry[i].peRed = App.displayColors[i].rgbRed;
        palette->palPalEntry[i].peGreen = App.displayColors[i].rgbGreen;
        palette->palPalEntry[i].peBlue = App.displayColors[i].rgbBlue;
        palette->palPalEntry[i].peFlags = 0;
    }
    App.displayPalette = CreatePalette(palette);
    MemKill(block);
}

// Opens thumbkp.dat and, on a 16-colour display, keeps its colour lookup
// table. False when start-up cannot go on.
bool LoadColorLookupTable(HWND window) {
    std::FILE* file = std::fopen(App.dataPath, "rb");
    if (!file) {
        MessageBoxA(window, DATA_FILE_MISSING, PROGRAM_CAPTION, MB_OK | MB_ICONHAND);
        return false;
    }
    bool ok = true;
    if (App.displayBitsPerPixel == 4) {
        // The table stays locked while it lives; closing kills it.
        HGLOBAL table = MemAlloc(MEM_FLAGS, COLOR_LOOKUP_SIZE);
        BYTE* bytes = table ? static_cast<BYTE*>(MemLock(table)) : nullptr;
        if (!bytes) {
            if (table) MemFree(table);
            ok = false;
        } else {
            // A short file leaves the rest of the table zero (black).
            std::fread(bytes, 1, COLOR_LOOKUP_SIZE, file);
            App.colorLookupTable = table;
            App.colorLookup = bytes;
        }
    }
    std::fclose(file);
    return ok;
}

// A long operation that runs in phases names each phase in the status bar.
void ShowOperationPhase(const char* text) {
    SetOperationText(text);
    if (!App.statusBar) return;
    InvalidateRect(App.statusBar, nullptr, FALSE);
    UpdateWindow(App.statusBar);
}

LRESULT CreateMainWindowContents(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    App.mainWindow = window;
    App.visibleCellLimit = VisibleCellLimit(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    App.findMessage = RegisterWindowMessageA("commdlg_FindReplace");
    CreateStatusFont();
    CreateChildren(window);
    ReadEditors();
    ReadRecentAlbums();
    ReadSelectionColor();
    ReadSaveSubTypes();

    InstallAlbumViewHooks();
    EmptyAlbum();

    TurnOnFileDropping(window);
    App.accelerators = LoadAcceleratorsA(App.instance, "AlbumMenu");
    BuildDisplayPalette();
    App.displayBitsPerPixel = DisplayBitsPerPixel();
    if (!LoadColorLookupTable(window)) App.startupFailed = true;
    SetStatusTextHandler(ShowOperationPhase);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT LayOutChildren(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const int width = LOWORD(lParam);
    const int height = HIWORD(lParam);
    const int barHeight = App.statusBarHeight;
    const UINT flags = SWP_NOZORDER;
    SetWindowPos(App.statusBar, nullptr, 0, height - barHeight, width, barHeight, flags);
    UpdateWindow(App.statusBar);
    SetWindowPos(App.albumView, nullptr, 0, 0, width, height - barHeight, flags);
    UpdateWindow(App.albumView);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT RunCommand(HWND window, WPARAM wParam) {
    const UINT command = LOWORD(wParam);
    AcceptDroppedFiles(FALSE);
    if (DispatchCommand(window, command) == 1) {
        RefreshMainWindow();
        if (command == IDM_OPEN) ApplyOnLoadSettings();
    }
    AcceptDroppedFiles(TRUE);
    return 0;
}

// Realises the display palette in the album view; true when entries changed.
bool RealizeDisplayPalette(bool background, bool updateColors) {
    HDC dc = GetDC(App.albumView);
    HPALETTE old = SelectPalette(dc, App.displayPalette, background ? TRUE : FALSE);
    const UINT changed = RealizePalette(dc);
    if (updateColors) UpdateColors(dc);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(App.albumView, dc);
    if (changed) InvalidateRect(App.albumView, nullptr, FALSE);
    return changed != 0;
}

LRESULT ActivatePalette(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (wParam == 0 || !App.displayPalette) return DefWindowProcA(window, message, wParam, lParam);
    RealizeDisplayPalette(false, false);
    return 0;
}

LRESULT FollowPaletteChange(HWND window, WPARAM wParam) {
    const HWND changer = (HWND)wParam;
    if (changer != window && changer != App.albumView && App.displayPalette) RealizeDisplayPalette(true, true);
    return 0;
}

LRESULT RecolorControls(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Ctl3dColorChange();
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void SetMainWindowTitle() {
    char title[300];
    if (theAlbum.fileName[0])
        std::snprintf(title, sizeof title, "%s - %s", PROGRAM_CAPTION, theAlbum.fileName);
    else
        std::snprintf(title, sizeof title, "%s", PROGRAM_CAPTION);
    SetWindowTextA(App.mainWindow, title);
}

void ShowStatusFields() {
    SendMessage(App.statusBar, SBM_SHOWTITLE, 0, 0);
    SendMessage(App.statusBar, SBM_SHOWIMAGE, 0, 0);
    SendMessage(App.statusBar, SBM_SHOWMEMORY, 0, 0);
}

void RefreshAlbumView() {
    RECT client;
    GetClientRect(App.albumView, &client);
    SendMessage(App.albumView, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    InvalidateRect(App.albumView, nullptr, TRUE);
    UpdateWindow(App.albumView);
}

void RefreshMainWindow() {
    SetMainWindowTitle();
    ShowStatusFields();
    SendMessage(App.mainWindow, WM_INITMENU, (WPARAM)GetMenu(App.mainWindow), 0);
    RefreshAlbumView();
}

void ApplyOnLoadSettings() {
    if (ReadRemoveOnLoad()) SendMessage(App.mainWindow, WM_COMMAND, IDM_REMOVE_ORPHANS, 0);
    if (ReadUpdateOnLoad()) SendMessage(App.mainWindow, WM_COMMAND, IDM_UPDATE_THUMBNAILS, 0);
}

int AskToSaveAlbum(HWND owner) {
    if (!theAlbum.changed || theAlbum.count == 0) return IDNO;
    const int answer = MessageBoxA(owner, SAVE_QUESTION, PROGRAM_CAPTION, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES) SendMessage(App.mainWindow, WM_COMMAND, IDM_SAVE, 0);
    return answer;
}

HWND CreateMainWindow(HINSTANCE instance, const RECT& frame) {
    App.instance = instance;
    App.startupFailed = false;
    HWND window = CreateWindowA(MAIN_CLASS_NAME, PROGRAM_CAPTION, WS_OVERLAPPEDWINDOW, frame.left, frame.top,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                nullptr);
    if (window && App.startupFailed) {
        AbandonMainWindow(window);
        return nullptr;
    }
    return window;
}

extern "C" LRESULT CALLBACK MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return CreateMainWindowContents(window, message, wParam, lParam);
    case WM_SIZE:
        return LayOutChildren(window, message, wParam, lParam);
    case WM_INITMENU:
        UpdateMenus(window, GetMenu(window));
        return 0;
    case WM_COMMAND:
        return RunCommand(window, wParam);
    case WM_KEYDOWN:
        return HandleAlbumViewKey(window, wParam);
    case WM_DROPFILES:
        return DropFiles(window, (HDROP)wParam);
    case WMU_OPENALBUM:
        OpenAlbumFromSharedPath();
        return 0;
    case SBM_PROGRESS:
    case WMU_ABORT:
        return 0;  // only the pumps of long operations act on an abort
    case WM_ACTIVATEAPP:
        return ActivatePalette(window, message, wParam, lParam);
    case WM_PALETTECHANGED:
        return FollowPaletteChange(window, wParam);
    case WM_SYSCOLORCHANGE:
        return RecolorControls(window, message, wParam, lParam);
    case WM_CLOSE:
        CloseMainWindow(window);
        return 0;
    case WM_QUERYENDSESSION:
        return QueryEndSession(window);
    case WM_DESTROY:
        DestroyMainWindow(window);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
