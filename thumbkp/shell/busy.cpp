/*
 * Switches the main window in and out of busy mode and keeps the operation text for display. Busy
 * is a flag and not a count, so pairs of BeginBusy and EndBusy do not nest: the first EndBusy ends
 * the mode for everyone.
 */
#include "thumbkp/shell/busy.h"

#include <cstdio>

#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/shell/statusbar.h"

void SetBusy(bool on) {
    HMENU systemMenu = GetSystemMenu(App.mainWindow, FALSE);
    if (on) {
        SetFocus(App.statusBar);
        // The focus has left the view by now, so keyboard input is not aimed at a disabled window.
        EnableWindow(App.albumView, FALSE);
        App.busy = true;
        // Sent rather than posted, so the menus are handled before the long step starts, with the
        // flag already set.
        SendMessage(App.mainWindow, WM_INITMENU, (WPARAM)GetMenu(App.mainWindow), 0);
        if (systemMenu) EnableMenuItem(systemMenu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    } else {
        EnableWindow(App.albumView, TRUE);
        SetFocus(App.mainWindow);
        App.busy = false;
        PostMessage(App.mainWindow, WM_INITMENU, (WPARAM)GetMenu(App.mainWindow), 0);
        if (systemMenu) EnableMenuItem(systemMenu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    }
}

void BeginBusy() {
    SetBusy(true);
    SetStatusBarMode(STATUS_BAR_BUSY);
    InvalidateRect(App.statusBar, nullptr, FALSE);
    // Paints at once; the operation that follows may not return to the message loop for a while.
    UpdateWindow(App.statusBar);
}

void EndBusy() {
    SetBusy(false);
    SetStatusBarMode(STATUS_BAR_NORMAL);
    InvalidateRect(App.statusBar, nullptr, FALSE);
    UpdateWindow(App.statusBar);
}

bool IsBusy() { return App.busy; }

void SetOperationText(const char* text) { std::snprintf(App.operationText, sizeof App.operationText, "%s", text); }

void SetOperationText(const char* prefix, const char* name) {
    std::snprintf(App.operationText, sizeof App.operationText, "%s%s", prefix, name);
}

const char* OperationText() { return App.operationText; }
