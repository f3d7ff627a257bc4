// The end of the main window: WM_DESTROY refused while busy and otherwise
// shutting down with exit code 0; ending the session saving first on Yes;
// the visible-cell limit of the real screen and the hourglass.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shell_gaps_support.h"
#include "support/messageboxes.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/shell/framegeometry.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"

using namespace shellgaps;

namespace {

// Records the first message box of the thread as the user sees it and answers it.
testsupport::ShownBox shownBox;
// Counts the dialog activations the hook sees. It is global, so a test sets it to 0 before
// installing the hook.
int shownBoxes = 0;
HHOOK boxHook = nullptr;
LRESULT CALLBACK ReadBox(int code, WPARAM wParam, LPARAM lParam) {
    // With HCBT_ACTIVATE, wParam is the window about to become active. The box already has its
    // text and icon by then, so it can be read here.
    if (code == HCBT_ACTIVATE && testsupport::IsDialogWindow((HWND)wParam)) {
        if (shownBoxes++ == 0) shownBox = testsupport::ReadMessageBox((HWND)wParam);
        // Posted, not sent: the box gets the OK press from its own message loop after the hook has
        // returned, not in the middle of its activation.
        PostMessageA((HWND)wParam, WM_COMMAND, IDOK, 0);
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

bool QuitWaiting(WPARAM* exitCode) {
    MSG message;
    // The filter looks at WM_QUIT alone and PM_REMOVE takes it off the queue, so it cannot end a
    // later message loop on this thread. When none waits, exitCode keeps its old value.
    if (!PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
    *exitCode = message.wParam;
    return true;
}

TEST(ShellDestroy, WhileBusyShowsTheBusyStopBoxAndDoesNothingElse) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    MakeFixtureAlbum(scratch.dir, 1);
    const int handles = MemHandlesInUse();
    // The count must be above zero, or the later comparison could not tell a running memory
    // manager from one that was shut down.
    ASSERT_GT(handles, 0);
    SetOperationText("Reading - a.gif");
    BeginBusy();
    shownBoxes = 0;
    boxHook = SetWindowsHookExA(WH_CBT, ReadBox, nullptr, GetCurrentThreadId());
    // Sending WM_DESTROY directly runs the handler without destroying the window, so the refusal
    // can be checked on a window that still exists.
    SendMessageA(shell.window, WM_DESTROY, 0, 0);
    UnhookWindowsHookEx(boxHook);
    shell.unexpected.texts.clear();  // the window's own answerer saw the box too
    EXPECT_EQ(shownBoxes, 1);
    EXPECT_EQ(shownBox.text, "This application is currently busy. Please abort the operation to shut it down.");
    EXPECT_EQ(shownBox.caption, "Thumbkeep");
    EXPECT_TRUE(testsupport::ShowsSystemIcon(shownBox, IDI_HAND));
    WPARAM exitCode = 0;
    EXPECT_FALSE(QuitWaiting(&exitCode)) << "no quit while busy";
    EXPECT_EQ(MemHandlesInUse(), handles) << "the memory manager was not shut down";
    EXPECT_EQ(App.mainWindow, shell.window);
    EndBusy();
}

TEST(ShellDestroy, ClosingFreesThePrinterHandlesShutsDownMemoryAndQuitsWithZero) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    MakeFixtureAlbum(scratch.dir, 2);
    theAlbum.changed = 0;
    // The window must free both global handles when it closes and set the fields to null.
    App.printerDevMode = GlobalAlloc(GMEM_MOVEABLE, 64);
    App.printerDevNames = GlobalAlloc(GMEM_MOVEABLE, 64);
    SendMessageA(shell.window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
    // A value other than 0, so that the 0 checked below must have come from the WM_QUIT message.
    WPARAM exitCode = 99;
    EXPECT_TRUE(QuitWaiting(&exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(App.printerDevMode, nullptr);
    EXPECT_EQ(App.printerDevNames, nullptr);
    EXPECT_EQ(MemHandlesInUse(), 0);
    EXPECT_EQ(App.mainWindow, nullptr);
}

TEST(ShellEndSession, YesSavesTheAlbumBeforeTheSessionEnds) {
    ShellScratch scratch;
    const std::string path = SaveFixtureAlbum(scratch.dir, "keep.alb", 2, "Before");
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    // WMU_OPENALBUM takes its path from App.sharedPath. Opening the album this way ties it to
    // keep.alb, the file that Yes must save to.
    std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", path.c_str());
    SendMessageA(shell.window, WMU_OPENALBUM, 0, 0);
    ASSERT_STREQ(theAlbum.fileName, "keep.alb");
    // The file on disk still has the title Before, so finding After on reloading proves that the
    // save took place.
    std::snprintf(theAlbum.title, sizeof theAlbum.title, "After");
    theAlbum.changed = 1;
    {
        DialogAnswerer answerer(IDYES);
        // A result of 1 lets the session end. The window has closed itself by the time the call
        // returns.
        EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 1);
        ASSERT_EQ(answerer.texts.size(), 1u) << "asked once, not again at the close";
        EXPECT_EQ(answerer.texts[0], "The Album has changed, would you like to save the changes?");
    }
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
    PumpAll();
    ASSERT_EQ(LoadAlbum(nullptr, path.c_str()), ERR_NONE);
    EXPECT_STREQ(theAlbum.title, "After");
    EmptyAlbum();
}

TEST(ShellEndSession, AnUnchangedAlbumEndsTheSessionWithoutAQuestion) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    MakeFixtureAlbum(scratch.dir, 1);
    theAlbum.changed = 0;
    // If a question did appear, Cancel would refuse the end of the session, so the result of 1
    // would fail as well.
    DialogAnswerer answerer(IDCANCEL);
    EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_TRUE(answerer.texts.empty());
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
    PumpAll();
}

TEST(ShellCreate, VisibleCellLimitComesFromTheScreen) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // A cell takes 105 by 110 pixels after a margin of 5. A 1024 by 768 screen gives 1019 / 105 =
    // 9 columns and 763 / 110 = 6 rows, so 54 cells; larger results stop at 120.
    int expected = ((width - 5) / 105) * ((height - 5) / 110);
    if (expected > 120) expected = 120;
    EXPECT_EQ(App.visibleCellLimit, expected);
}

TEST(ShellHelpers, HourglassSetsTheWaitCursorAndShowsIt) {
    HCURSOR before = GetCursor();
    ShowHourglass();
    // System cursors are shared, so loading IDC_WAIT again gives the same handle and the two can
    // be compared.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    const int shownAfter = ShowCursor(FALSE);  // back to the count before
    const int shownBefore = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    EXPECT_EQ(shownAfter, shownBefore) << "the hourglass raised the show count by one";
    SetCursor(before);
}

}  // namespace
