// The status bar along the bottom of the main window (class "StatusBar").
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/shell/statusfields.h"

extern "C" LRESULT CALLBACK STATUSBARPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the status font and derives the bar's heights (into App) and its
// fields' layout from it.
void CreateStatusFont();
// Normal mode's fields as laid out for the status font.
const StatusFieldLayout& StatusFields();

// Mode 2 also resets the progress to unknown.
void SetStatusBarMode(StatusBarMode mode);
StatusBarMode GetStatusBarMode();
// The last percentage drawn (0xFFFF while unknown).
WORD GetStatusBarProgress();

// x of the end of the progress rectangle for a bar `width` wide at `progress`.
int ProgressBarEnd(int width, WORD progress);
