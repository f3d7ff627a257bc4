// The end of the main window: WM_CLOSE, WM_QUERYENDSESSION and WM_DESTROY.
#pragma once

#include "platform/platform.h"

void CloseMainWindow(HWND window);
LRESULT QueryEndSession(HWND window);
void DestroyMainWindow(HWND window);
// After WM_CREATE met a fatal problem: frees what creation made and destroys
// the window without asking or writing settings.
void AbandonMainWindow(HWND window);
