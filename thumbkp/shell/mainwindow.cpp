/*
 * Creates the main window and routes its messages. WM_CREATE arrives inside CreateWindowA and sets
 * up the children, settings, palette and colour table; a fatal problem there travels back to
 * CreateMainWindow through App.startupFailed. Later messages go from MAINWNDPROC to a helper, and
 * a command for which the dispatcher returns 1 is followed by a refresh of title, status fields,
 * menus and album view. App and theAlbum carry the state from one message to the next.
 */
#include "thumbkp/shell/mainwindow.h"

#include "platform/win32/ctl3d.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/album/findcommands.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/applicationsettings.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/shell/dispatcher.h"
#include "thumbkp/shell/filedrop.h"
#include "thumbkp/shell/framegeometry.h"
#include "thumbkp/shell/menus.h"
#include "thumbkp/shell/openalbum.h"
#include "thumbkp/shell/shellsettings.h"
#include "thumbkp/shell/statusbar.h"
#include "thumbkp/shell/windowclose.h"

const char MAIN_CLASS_NAME[] = "ThumbKp";

namespace {

const char DATA_FILE_MISSING[] = "Unable to locate the file THUMBKP.DAT. Please reinstall this application.";

// The status bar takes a strip of fixed height at the bottom and the album view the rest. Neither
// has WS_VISIBLE, so both start hidden.
void CreateChildren(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    const int barHeight = App.statusBarHeight;
    App.statusBar = CreateWindowA("StatusBar", nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, client.bottom - barHeight,
                                  client.right, barHeight, window, (HMENU)ID_STATUS_BAR, App.instance, nullptr);
    App.albumView = CreateWindowA("Client", nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, client.right,
                                  client.bottom - barHeight, window, (HMENU)ID_ALBUM_VIEW, App.instance, nullptr);
}

// The display palette is the colour cube that thumbnails are drawn in.
void BuildDisplayPalette() {
    const RGBQUAD* cube = ColorCubePalette();
    // LOGPALETTE already contains one entry, so 255 more make the 256 filled below.
    const DWORD size = sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY);
    HGLOBAL block = MemAlloc(MEM_FLAGS, size);
    // Without memory no palette is created; the palette handlers test App.displayPalette before
    // they use it.
    if (!block) return;
    LOGPALETTE* palette = static_cast<LOGPALETTE*>(MemLock(block));
    if (!palette) {
        MemFree(block);
        return;
    }
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        // RGBQUAD and PALETTEENTRY store their colour bytes in different orders, so the entries
        // are copied field by field and not as a block.
        palette->palPalEntry[i].peRed = cube[i].rgbRed;
        palette->palPalEntry[i].peGreen = cube[i].rgbGreen;
        palette->palPalEntry[i].peBlue = cube[i].rgbBlue;
        palette->palPalEntry[i].peFlags = 0;
    }
    App.displayPalette = CreatePalette(palette);
    // CreatePalette has made its own copy of the entries, so the block can go.
    MemKill(block);
}

// Opens thumbkp.dat and, on a 16-colour display, keeps its colour lookup
// table. False when start-up cannot go on.
bool LoadColorLookupTable(HWND window) {
    // App.displayBitsPerPixel must be set before this call, or the wrong choice is made about the
    // table.
    const bool wanted = App.displayBitsPerPixel == 4;
    // The table stays locked while it lives; closing kills it.
    HGLOBAL table = wanted ? MemAlloc(MEM_FLAGS, COLOR_KEY_COUNT) : nullptr;
    BYTE* bytes = table ? static_cast<BYTE*>(MemLock(table)) : nullptr;
    if (table && !bytes) {
        MemFree(table);
        table = nullptr;
    }
    // Without a table this only makes sure the file is there; a short file
    // leaves the rest of the table zero (black).
    if (ReadColorLookupTable(ColorLookupFilePath(), bytes) == ERR_DATA_FILE) {
        if (table) MemKill(table);
        MessageBoxA(window, DATA_FILE_MISSING, PROGRAM_CAPTION, MB_OK | MB_ICONHAND);
        return false;
    }
    // This test comes after the file check, so a missing file is reported even when the memory for
    // the table could not be had. Lack of memory alone ends start-up without a message from here.
    if (wanted && !bytes) return false;
    App.colorLookupTable = table;
    App.colorLookup = bytes;
    return true;
}

// A long operation that runs in phases names each phase in the status bar.
void ShowOperationPhase(const char* text) {
    ShowOperationText(text);
    // Paints the bar at once, because the long operation holds up the ordinary paint messages.
    if (App.statusBar) UpdateWindow(App.statusBar);
}

LRESULT CreateMainWindowContents(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // CreateWindowA has not returned yet, so the handle must be stored here for code that reads
    // App.mainWindow during creation.
    App.mainWindow = window;
    App.visibleCellLimit = VisibleCellLimit(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // The find dialog reports through a message whose number is only known at run time, so
    // MAINWNDPROC compares it in its default branch instead of a case label.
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
    // Creation still runs to its end after a failure; CreateMainWindow looks at the flag
    // afterwards and abandons the finished window.
    if (!LoadColorLookupTable(window)) App.startupFailed = true;
    SetStatusTextHandler(ShowOperationPhase);
    return DefWindowProcA(window, message, wParam, lParam);
}

// WM_SIZE carries the client width in the low word of lParam and the height in the high word. For
// 640 by 480 and a bar of 20, the bar moves to y 460 and the view becomes 460 high.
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
    // Dropping stays off for the whole command, including any message loop it runs itself, such as
    // that of a dialog.
    AcceptDroppedFiles(FALSE);
    if (DispatchCommand(window, command) == 1) {
        RefreshMainWindow();
        // This sends WM_COMMAND back to the window, so RunCommand is entered again before the
        // outer call ends. It follows the refresh, so the opened album is shown before it is
        // changed.
        if (command == IDM_OPEN) ApplyOnLoadSettings();
    }
    AcceptDroppedFiles(TRUE);
    return 0;
}

// Realises the display palette in the album view; true when entries changed.
bool RealizeDisplayPalette(bool background, bool updateColors) {
    HDC dc = GetDC(App.albumView);
    // As a background palette it is matched to colours already in use where possible, instead of
    // claiming entries from the active program.
    HPALETTE old = SelectPalette(dc, App.displayPalette, background ? TRUE : FALSE);
    const UINT changed = RealizePalette(dc);
    // Remaps the pixels on screen to the changed system palette without a repaint.
    if (updateColors) UpdateColors(dc);
    // The old palette must be back in the device context before that is released.
    SelectPalette(dc, old, FALSE);
    ReleaseDC(App.albumView, dc);
    if (changed) InvalidateRect(App.albumView, nullptr, FALSE);
    return changed != 0;
}

LRESULT ActivatePalette(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A zero wParam means the program is being deactivated, when it has no claim to the palette.
    if (wParam == 0 || !App.displayPalette) return DefWindowProcA(window, message, wParam, lParam);
    RealizeDisplayPalette(false, false);
    return 0;
}

LRESULT FollowPaletteChange(HWND window, WPARAM wParam) {
    const HWND changer = (HWND)wParam;
    // Changes caused by this window or the album view are ignored; answering them by realising
    // again could set off an endless round of palette messages.
    if (changer != window && changer != App.albumView && App.displayPalette) RealizeDisplayPalette(true, true);
    return 0;
}

LRESULT RecolorControls(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Ctl3dColorChange();
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void RefreshMainWindow() {
    SetMainWindowTitle(theAlbum.fileName);
    ShowStatusFields();
    // Sent rather than left to the user's next menu click, so that UpdateMenus has run and the
    // menu bar is right when this returns.
    SendMessage(App.mainWindow, WM_INITMENU, (WPARAM)GetMenu(App.mainWindow), 0);
    RefreshAlbumView();
}

void ApplyOnLoadSettings() {
    // SendMessage returns when the command is done, so orphans are removed before the thumbnail
    // update starts.
    if (ReadRemoveOnLoad()) SendMessage(App.mainWindow, WM_COMMAND, IDM_REMOVE_ORPHANS, 0);
    if (ReadUpdateOnLoad()) SendMessage(App.mainWindow, WM_COMMAND, IDM_UPDATE_THUMBNAILS, 0);
}

HWND CreateMainWindow(HINSTANCE instance, const RECT& frame) {
    App.instance = instance;
    // Must be cleared before CreateWindowA, since WM_CREATE sets it during that call.
    App.startupFailed = false;
    // The children cover the client area and are painted as soon as they are
    // laid out; without clipping them, erasing the frame's background after a
    // resize would paint over them.
    HWND window = CreateWindowA(MAIN_CLASS_NAME, PROGRAM_CAPTION, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, frame.left, frame.top,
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
        // WM_CLOSE does not reach DefWindowProcA, which would destroy the window without asking.
        CloseMainWindow(window);
        return 0;
    case WM_QUERYENDSESSION:
        return QueryEndSession(window);
    case WM_DESTROY:
        DestroyMainWindow(window);
        return 0;
    default:
        // The zero test covers a failed registration; without it message 0 would be taken for a
        // find notification.
        if (App.findMessage != 0 && message == App.findMessage) return HandleFindNotification(window, lParam);
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
