// The progress and abort protocol: report, pump, stop on WMU_ABORT.
#include <gtest/gtest.h>

#include <vector>

#include "thumbkp/base/progress.h"

namespace {

// Tests how a long operation reports its percentage to a window and learns that it should stop.
// Each window test posts messages to a recorder window on its own thread, calls ReportProgress,
// and then looks at what the window procedure stored in these globals and what is still queued.
std::vector<WPARAM> reported;
int otherMessages = 0;

LRESULT CALLBACK RECORDERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == SBM_PROGRESS) {
        reported.push_back(wParam);
        return 0;
    }
    if (message == WM_USER + 50) {
        ++otherMessages;
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class ProgressTest : public ::testing::Test {
protected:
    // The globals outlive a single test, so they are cleared before the window can receive
    // anything.
    void SetUp() override {
        reported.clear();
        otherMessages = 0;
        WNDCLASS windowClass = {};
        windowClass.lpfnWndProc = RECORDERPROC;
        windowClass.lpszClassName = "ProgressRecorder";
        RegisterClass(&windowClass);
        window = CreateWindow("ProgressRecorder", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The window goes first, because a class cannot be unregistered while a window of it
        // exists. Draining the queue keeps leftover messages out of the next test.
        DestroyWindow(window);
        UnregisterClass("ProgressRecorder", nullptr);
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND window = nullptr;
};

TEST_F(ProgressTest, ReportsAndDispatchesWaitingMessages) {
    PostMessage(window, WM_USER + 50, 0, 0);
    EXPECT_EQ(ReportProgress(window, 40), ERR_NONE);
    EXPECT_EQ(reported, std::vector<WPARAM>{40});
    EXPECT_EQ(otherMessages, 1);
}

TEST_F(ProgressTest, AbortFoundInThePumpEndsTheOperation) {
    PostMessage(window, WMU_ABORT, 0, 0);
    PostMessage(window, WM_USER + 50, 0, 0);
    EXPECT_EQ(ReportProgress(window, 10), ERR_ABORTED);
    // Messages behind the abort stay queued for the caller's loop.
    EXPECT_EQ(otherMessages, 0);
    EXPECT_EQ(PumpMessages(), ERR_NONE);
    EXPECT_EQ(otherMessages, 1);
}

// The null window also skips the pump: the posted abort is still first in the queue afterwards.
TEST_F(ProgressTest, WithoutProgressWindowThereIsNoReportAndNoAbort) {
    PostMessage(window, WMU_ABORT, 0, 0);
    EXPECT_EQ(ReportProgress(nullptr, 50), ERR_NONE);
    EXPECT_TRUE(reported.empty());
    MSG message;
    EXPECT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, (UINT)WMU_ABORT);
}

// The percentage is truncated, 100 / 3 giving 33, and an empty total counts as finished.
TEST(ProgressPercent, ComputedInThirtyTwoBits) {
    EXPECT_EQ(ProgressPercent(0, 7), 0u);
    EXPECT_EQ(ProgressPercent(1, 3), 33u);
    EXPECT_EQ(ProgressPercent(7, 7), 100u);
    EXPECT_EQ(ProgressPercent(0, 0), 100u);
}

}  // namespace
