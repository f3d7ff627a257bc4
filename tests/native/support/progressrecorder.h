// The progress window of the format tests: the recording window of
// support/recordingprogress.h seen through the accessors these tests use.
#pragma once

#include <vector>

#include "support/recordingprogress.h"

class ProgressRecorder {
public:
    HWND window() const { return recording_.window; }
    // Posts WMU_ABORT when report number `reports` arrives (never for 0 or less).
    void AbortAfter(int reports) { recording_.abortAt = reports > 0 ? (size_t)reports : 0; }
    // Every SBM_PROGRESS percentage so far, in order.
    std::vector<int> percents() const { return std::vector<int>(recording_.reports.begin(), recording_.reports.end()); }

private:
    testsupport::RecordingProgress recording_;
};
