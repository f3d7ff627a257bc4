// The progress and abort protocol shared by every long operation: report a
// percentage to the progress window with SBM_PROGRESS, then empty the thread's
// message queue; a WMU_ABORT found there ends the operation with ERR_ABORTED.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

#define SBM_PROGRESS (WM_USER + 1)     // 1025, to the status bar: wParam = percent 0..100
#define WMU_ABORT (WM_USER + 2)        // 1026, to the main window: the user pressed ESC
#define WMU_OPENALBUM (WM_USER + 100)  // 1124, to the main window
#define SBM_SHOWTITLE (WM_USER + 200)  // 1224
#define SBM_SHOWIMAGE (WM_USER + 201)  // 1225
#define SBM_SHOWMEMORY (WM_USER + 202) // 1226

// Percentage of work done, computed in 32 bits as done * 100 / total.
inline WPARAM ProgressPercent(DWORD done, DWORD total) {
    return total == 0 ? 100 : (WPARAM)((DWORD)(done * 100u) / total);
}

// Empties the message queue: translates and dispatches every message but
// WMU_ABORT, which makes it return ERR_ABORTED (the rest of the queue stays).
ErrorCode PumpMessages();

// Sends SBM_PROGRESS with `percent` to `progressWindow` and pumps messages.
// Without a progress window there is no report and no abort: returns ERR_NONE.
ErrorCode ReportProgress(HWND progressWindow, WPARAM percent);

// done * 100 / total in 64 bits (100 when total is 0), mapped onto
// [from, from + span): the percentage that goes with SBM_PROGRESS.
WPARAM ScaledPercent(uint64_t done, uint64_t total, unsigned from = 0, unsigned span = 100);

// Sends SBM_PROGRESS with ScaledPercent(...) and empties the message queue;
// ERR_ABORTED when WMU_ABORT was waiting. Nothing without a progress window.
ErrorCode ReportPieceProgress(HWND progressWindow, uint64_t done, uint64_t total, unsigned from = 0,
                              unsigned span = 100);
