// A progress window for tests of long operations: records every SBM_PROGRESS
// percentage and posts WMU_ABORT when the n-th report arrives (counted from 1;
// 0 never), as ESC in the status bar would.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/platform.h"
#include "thumbkp/base/progress.h"

namespace testsupport {

struct RecordingProgress {
    std::vector<WPARAM> reports;
    size_t abortAt = 0;
    HWND window = nullptr;

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RecordingProgress*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message == SBM_PROGRESS && self) {
            self->reports.push_back(wParam);
            if (self->abortAt && self->reports.size() == self->abortAt) PostMessageA(hwnd, WMU_ABORT, 0, 0);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    RecordingProgress() {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = Procedure;
            windowClass.lpszClassName = "TestRecordingProgress";
            RegisterClassA(&windowClass);
            registered = true;
        }
        window = CreateWindowExA(0, "TestRecordingProgress", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingProgress() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        DestroyWindow(window);
    }
    RecordingProgress(const RecordingProgress&) = delete;
    RecordingProgress& operator=(const RecordingProgress&) = delete;

    // Reports seen so far equal to `percent`.
    size_t countOf(WPARAM percent) const {
        size_t n = 0;
        for (WPARAM report : reports) n += report == percent;
        return n;
    }
};

}  // namespace testsupport
