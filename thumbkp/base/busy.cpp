/*
 * Puts the program into busy mode and back, and keeps the one operation text shared by its
 * callers. BeginBusy and EndBusy change the windows through SetBusy first and then the status bar,
 * which repaints at once, so the text has to be in App.operationText beforehand. The state is a
 * flag and not a count: one EndBusy ends it, however many BeginBusy calls came before.
 */
#include "thumbkp/base/busy.h"

#include <cstdio>

#include "thumbkp/base/application.h"

namespace {

// The status bar takes its new mode and repaints at once.
void SwitchStatusBar(StatusBarMode mode) {
    SendMessage(App.statusBar, SBM_SETMODE, mode, 0);
    InvalidateRect(App.statusBar, nullptr, FALSE);
    UpdateWindow(App.statusBar);
}

}  // namespace

void SetBusy(bool on) {
    HMENU systemMenu = GetSystemMenu(App.mainWindow, FALSE);
    if (on) {
        SetFocus(App.statusBar);
        EnableWindow(App.albumView, FALSE);
        // Set before WM_INITMENU is sent, so that a handler asking IsBusy already sees the new
        // state.
        App.busy = true;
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
    SwitchStatusBar(STATUS_BAR_BUSY);
}

void EndBusy() {
    SetBusy(false);
    SwitchStatusBar(STATUS_BAR_NORMAL);
}

bool IsBusy() { return App.busy; }

void SetOperationText(const char* text) { std::snprintf(App.operationText, sizeof App.operationText, "%s", text); }

void SetOperationText(const char* prefix, const char* name) {
    std::snprintf(App.operationText, sizeof App.operationText, "%s%s", prefix, name);
}

const char* OperationText() { return App.operationText; }

void ShowOperationText(const char* text) {
    SetOperationText(text);
    if (App.statusBar) InvalidateRect(App.statusBar, nullptr, FALSE);
}
