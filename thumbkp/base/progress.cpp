/*
 * Reports progress to a window and handles waiting messages in between, so that a long operation
 * can be aborted from inside its own loop.
 */
#include "thumbkp/base/progress.h"

#include <algorithm>

ErrorCode PumpMessages() {
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WMU_ABORT) return ERR_ABORTED;
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
    return ERR_NONE;
}

ErrorCode ReportProgress(HWND progressWindow, WPARAM percent) {
    // Without a window no messages are pumped either, so no abort is noticed here.
    if (!progressWindow) return ERR_NONE;
    SendMessage(progressWindow, SBM_PROGRESS, percent, 0);
    return PumpMessages();
}

WPARAM ScaledPercent(uint64_t done, uint64_t total, unsigned from, unsigned span) {
    uint64_t percent = 100;
    if (total != 0) percent = std::min<uint64_t>(done, total) * 100u / total;
    // With 1 of 4 done, from 50 and span 50, this is 50 + 25 * 50 / 100 = 62.
    return (WPARAM)(from + percent * span / 100u);
}

ErrorCode ReportPieceProgress(HWND progressWindow, uint64_t done, uint64_t total, unsigned from, unsigned span) {
    if (!progressWindow) return ERR_NONE;
    return ReportProgress(progressWindow, ScaledPercent(done, total, from, span));
}
