#include "thumbkp/base/progress.h"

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
    if (!progressWindow) return ERR_NONE;
    SendMessage(progressWindow, SBM_PROGRESS, percent, 0);
    return PumpMessages();
}
