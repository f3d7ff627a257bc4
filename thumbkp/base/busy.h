// Busy mode: while a long operation runs, the status bar shows its progress,
// the menus are greyed, the album view is disabled and Close is refused.
#pragma once

#include "platform/platform.h"

// The status bar's two modes, set through SBM_SETMODE (wParam = the mode;
// busy mode also resets the progress to unknown).
enum StatusBarMode { STATUS_BAR_NORMAL = 1, STATUS_BAR_BUSY = 2 };
#define SBM_SETMODE (WM_USER + 203)  // 1227, to the status bar

void SetBusy(bool on);
// The caller fills the operation text first.
void BeginBusy();
void EndBusy();
bool IsBusy();

// The shared operation text shown in busy mode.
void SetOperationText(const char* text);
// "Reading - " and the like followed by a name.
void SetOperationText(const char* prefix, const char* name);
const char* OperationText();
// Sets the operation text and invalidates the status bar (without erasing)
// so that its next paint shows it.
void ShowOperationText(const char* text);
