/*
 * Ends the main window, from a plain close, the end of the Windows session or a failed creation.
 * CloseMainWindow asks about unsaved changes, writes the settings, releases what the window holds
 * and destroys it; QueryEndSession asks first and then goes through the same close.
 * DestroyMainWindow does the last clean-up and ends the message loop. While an operation is
 * running, these three refuse to proceed.
 */
#include "thumbkp/shell/windowclose.h"

#include "platform/win32/ctl3d.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumcommands.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/applicationsettings.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/shell/filedrop.h"
#include "thumbkp/shell/shellsettings.h"

namespace {

const char BUSY_MESSAGE[] = "This application is currently busy. Please abort the operation to shut it down.";

void WriteWindowLayout(HWND window) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    GetWindowPlacement(window, &placement);
    // The normal position is the restored one, even while the window is maximised or minimised, so
    // the next start gets a usable frame; maximised is stored separately.
    const RECT& normal = placement.rcNormalPosition;
    WriteFrameSettings({(int)normal.left, (int)normal.top, (int)normal.right, (int)normal.bottom},
                       IsZoomed(window) != FALSE);
}

void ReleaseWindowResources(HWND window) {
    EmptyAlbum();
    TurnOffFileDropping(window);
    // Destroying the bar runs its WM_DESTROY, which also deletes the status font. The handles are
    // cleared afterwards so that a second call skips them.
    if (App.statusBar) DestroyWindow(App.statusBar);
    if (App.albumView) DestroyWindow(App.albumView);
    App.statusBar = nullptr;
    App.albumView = nullptr;
    if (App.displayPalette) DeleteObject(App.displayPalette);
    App.displayPalette = nullptr;
    if (App.colorLookupTable) MemKill(App.colorLookupTable);
    App.colorLookupTable = nullptr;
    App.colorLookup = nullptr;
}

}  // namespace

void CloseMainWindow(HWND window) {
    if (IsBusy()) {
        MessageBeep((UINT)-1);
        return;
    }
    if (AskToSaveAlbum(window) == IDCANCEL) return;
    WriteRecentAlbums();
    WriteSaveSubTypes();
    // Has to come before DestroyWindow, as the placement is read from the live window.
    WriteWindowLayout(window);
    ReleaseWindowResources(window);
    DestroyWindow(window);
}

LRESULT QueryEndSession(HWND window) {
    if (IsBusy()) {
        MessageBoxA(window, BUSY_MESSAGE, PROGRAM_CAPTION, MB_OK | MB_ICONHAND);
        return 0;
    }
    const int answer = AskToSaveAlbum(window);
    if (answer == IDCANCEL) return 0;
    if (answer == IDNO) theAlbum.changed = 0;  // so that the close does not ask again
    // Sent, not posted, so the settings are written and the window is closed before Windows gets
    // its answer.
    SendMessage(window, WM_CLOSE, 0, 0);
    return 1;
}

void DestroyMainWindow(HWND window) {
    if (IsBusy()) {
        MessageBoxA(window, BUSY_MESSAGE, PROGRAM_CAPTION, MB_OK | MB_ICONHAND);
        return;
    }
    if (App.printerDevMode) GlobalFree(App.printerDevMode);
    if (App.printerDevNames) GlobalFree(App.printerDevNames);
    App.printerDevMode = nullptr;
    App.printerDevNames = nullptr;
    // Comes after ReleaseWindowResources, whose MemKill still needs the memory layer.
    MemShutdown(0);
    Ctl3dUnregister(App.instance);
    App.mainWindow = nullptr;
    // Makes RunMessageLoop return, with exit code 0.
    PostQuitMessage(0);
}

void AbandonMainWindow(HWND window) {
    ReleaseWindowResources(window);
    DestroyWindow(window);
}
