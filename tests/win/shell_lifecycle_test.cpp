// The main window's life: closing, WM_DESTROY refused while busy and
// otherwise shutting down with exit code 0, ending the session (saving first
// on Yes), opening an album through WMU_OPENALBUM, what creation takes from
// the display, a start without thumbkp.dat, and the hourglass.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "albumview_support.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/shell/framegeometry.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"

namespace {

using testsupport::DialogAnswerer;

// Drives a real main window through its life by sending it WM_CLOSE, WM_DESTROY,
// WM_QUERYENDSESSION and WMU_OPENALBUM, then checks the boxes shown, the ini file, the album and
// the quit message. The window works on process-wide state: App, theAlbum, the busy mode and the
// memory handle table. A test that begins a busy operation therefore ends it again, and one whose
// window has closed itself clears shell.window. QuitWaiting takes a waiting WM_QUIT off the
// thread's queue and sets the exit code just when it finds one.
bool QuitWaiting(WPARAM* exitCode) {
    MSG message;
    if (!PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
    *exitCode = message.wParam;
    return true;
}

TEST(ShellClose, BusyCloseOnlyBeeps) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    // The next test makes the same album and gets the save question, so the absence of a box here
    // shows that the busy check comes before the question.
    MakeAlbum(2, true, false);
    SetOperationText("Reading - a.gif");
    BeginBusy();
    {
        DialogAnswerer answerer(IDCANCEL);
        SendMessageA(shell.window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(answerer.boxes.empty());
    }
    EXPECT_TRUE(IsWindow(shell.window));
    // The frame is written to the ini file by a close that goes through, so a missing key shows
    // that this one stopped before that step.
    EXPECT_EQ(scratch.ReadIni("Frame", "Size"), "<missing>");
    // The busy mode must end before the window is closed for good, since a busy window refuses to
    // close.
    EndBusy();
}

TEST(ShellClose, ChangedAlbumAsksTheSaveQuestion) {
    ShellScratch scratch;
    // An unusual rectangle, so that the numbers found in the ini file must come from this window.
    // Right and Bottom are stored as edges: 630, not the width of 600.
    ShellWindow shell(scratch, {30, 40, 630, 460});
    ASSERT_NE(shell.window, nullptr);
    MakeAlbum(2, true, false);
    {
        DialogAnswerer answerer(IDCANCEL);
        SendMessageA(shell.window, WM_CLOSE, 0, 0);
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].text, "The Album has changed, would you like to save the changes?");
        EXPECT_EQ(answerer.boxes[0].caption, "Thumbkeep");
    }
    EXPECT_TRUE(IsWindow(shell.window)) << "Cancel keeps the program running";

    // Set between the two closes, so that the second one has a recent album and a save format to
    // write out.
    std::snprintf(App.recentAlbums[0], PATH_BUFFER_SIZE, "c:\\albums\\cats.alb");
    App.saveSubTypes[0] = 1;
    {
        DialogAnswerer answerer(IDNO);
        // No lets the close go on without saving; the settings are written all the same and the
        // album is emptied.
        SendMessageA(shell.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(answerer.boxes.size(), 1u);
    }
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
    PumpWaitingMessages();
    // 1 stands for a normal window and 3 for a maximised one, the values of SW_SHOWNORMAL and
    // SW_SHOWMAXIMIZED.
    EXPECT_EQ(scratch.ReadIni("Frame", "Size"), "1");
    EXPECT_EQ(scratch.ReadIni("Frame", "Left"), "30");
    EXPECT_EQ(scratch.ReadIni("Frame", "Top"), "40");
    EXPECT_EQ(scratch.ReadIni("Frame", "Right"), "630");
    EXPECT_EQ(scratch.ReadIni("Frame", "Bottom"), "460");
    EXPECT_EQ(scratch.ReadIni("General", "File1"), "c:\\albums\\cats.alb");
    EXPECT_EQ(scratch.ReadIni("SaveAsSubType", "BMP"), "1");
    EXPECT_EQ(scratch.ReadIni("SaveAsSubType", "TIF"), "0");
    EXPECT_EQ(theAlbum.count, 0u);
    EXPECT_EQ(MemHandlesInUse(), 0);
}

TEST(ShellClose, UnchangedAlbumClosesWithoutAQuestionAndMaximisedIsRemembered) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    MakeAlbum(2, false, true);
    ShowWindow(shell.window, SW_MAXIMIZE);
    // Cancel would keep the window open, so an unwanted question would also fail the IsWindow
    // check.
    DialogAnswerer answerer(IDCANCEL);
    SendMessageA(shell.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
    EXPECT_EQ(scratch.ReadIni("Frame", "Size"), "3");
    EXPECT_EQ(scratch.ReadIni("Frame", "Right"), "640");  // the restored rectangle
}

TEST(ShellClose, EndingTheSessionWhileBusyIsRefused) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    SetOperationText("Reading - a.gif");
    BeginBusy();
    {
        DialogAnswerer answerer(IDOK);
        // A result of 0 refuses the end of the session; while busy, the user gets the stop box and
        // not the save question.
        EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 0);
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].text,
                  "This application is currently busy. Please abort the operation to shut it down.");
    }
    EndBusy();
    // The busy mode is over and the album has changes, so the next query reaches the save
    // question. Cancel refuses as well and leaves the window alive for the third query.
    MakeAlbum(1, true, false);
    {
        DialogAnswerer answerer(IDCANCEL);
        EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 0);
        EXPECT_EQ(answerer.boxes.size(), 1u);
    }
    {
        // No: the close that follows does not ask again.
        DialogAnswerer answerer(IDNO);
        EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 1);
        EXPECT_EQ(answerer.boxes.size(), 1u);
    }
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
}

TEST(ShellDestroy, WhileBusyShowsTheBusyStopBoxAndDoesNothingElse) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    MakeFixtureAlbum(scratch.dir, 1);
    const int handles = MemHandlesInUse();
    // Without handles in use, the equal count checked later would say nothing about whether the
    // memory manager was shut down.
    ASSERT_GT(handles, 0);
    SetOperationText("Reading - a.gif");
    BeginBusy();
    {
        DialogAnswerer answerer(IDOK);
        // Sent directly, WM_DESTROY runs the handler while the window itself lives on, which lets
        // the checks below look at its state after the refusal.
        SendMessageA(shell.window, WM_DESTROY, 0, 0);
        ASSERT_EQ(answerer.boxes.size(), 1u);
        const testsupport::ShownBox& box = answerer.boxes[0];
        EXPECT_EQ(box.text, "This application is currently busy. Please abort the operation to shut it down.");
        EXPECT_EQ(box.caption, "Thumbkeep");
        // IDI_HAND is the icon of a stop box, so this tells an error box from a plain notice.
        EXPECT_TRUE(testsupport::ShowsSystemIcon(box, IDI_HAND));
    }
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
    // With no changes to save, the close asks nothing and goes straight on to the shutdown.
    theAlbum.changed = 0;
    // Both handles belong to the window from here on: closing must free them and set the fields to
    // null.
    App.printerDevMode = GlobalAlloc(GMEM_MOVEABLE, 64);
    App.printerDevNames = GlobalAlloc(GMEM_MOVEABLE, 64);
    SendMessageA(shell.window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
    // Any value but 0 will do; it shows that the 0 checked below was carried by WM_QUIT.
    WPARAM exitCode = 99;
    EXPECT_TRUE(QuitWaiting(&exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(App.printerDevMode, nullptr);
    EXPECT_EQ(App.printerDevNames, nullptr);
    // The open album held memory handles, so a count of 0 means that it was released before the
    // memory manager ended.
    EXPECT_EQ(MemHandlesInUse(), 0);
    EXPECT_EQ(App.mainWindow, nullptr);
}

TEST(ShellEndSession, YesSavesTheAlbumBeforeTheSessionEnds) {
    ShellScratch scratch;
    const std::string path = SaveFixtureAlbum(scratch.dir, "keep.alb", 2, "Before");
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    // The path travels in App.sharedPath, which WMU_OPENALBUM reads. The album is opened through
    // the window so that it knows the file Yes has to save to.
    std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", path.c_str());
    SendMessageA(shell.window, WMU_OPENALBUM, 0, 0);
    ASSERT_STREQ(theAlbum.fileName, "keep.alb");
    // Changed in memory alone: the file says Before until the save, so the reload at the end tells
    // whether Yes wrote it.
    std::snprintf(theAlbum.title, sizeof theAlbum.title, "After");
    theAlbum.changed = 1;
    {
        DialogAnswerer answerer(IDYES);
        EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 1);
        ASSERT_EQ(answerer.boxes.size(), 1u) << "asked once, not again at the close";
        EXPECT_EQ(answerer.boxes[0].text, "The Album has changed, would you like to save the changes?");
    }
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
    PumpAll();
    // Closing emptied the album in memory, so the title checked next can come from the file alone.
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
    DialogAnswerer answerer(IDCANCEL);
    EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
    PumpAll();
}

TEST(ShellOpenAlbum, FailedLoadShowsTheErrorAndRemembersThePath) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    // Capitals and three trailing blanks test how the path is cleaned: "Missing.ALB   " is
    // remembered as "missing.alb".
    const std::string path = scratch.dir + "\\Missing.ALB   ";
    std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", path.c_str());
    {
        DialogAnswerer answerer(IDOK);
        SendMessageA(shell.window, WMU_OPENALBUM, 0, 0);
        EXPECT_EQ(answerer.boxes.size(), 1u);  // the error of the load
    }
    std::string expected = scratch.dir + "\\missing.alb";
    // The remembered path is lower-cased as a whole, folder included, so the expected one must be
    // too.
    for (char& c : expected) c = (char)tolower((unsigned char)c);
    EXPECT_EQ(scratch.ReadIni("Album", "LastAlbum"), expected);
    // A failed load leaves no album open, hence the bare program name in the title; the path is
    // remembered in spite of the failure.
    EXPECT_EQ(theAlbum.fileName[0], '\0');
    EXPECT_FALSE(IsBusy());
    char title[100];
    GetWindowTextA(shell.window, title, sizeof title);
    EXPECT_STREQ(title, "Thumbkeep");
}

// A path with the other separator (as a shell on Linux hands it over) still
// gives the album's file name alone for the title.
TEST(ShellOpenAlbum, TitleShowsTheFileNameWhateverTheSeparators) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    std::string path = SaveFixtureAlbum(scratch.dir, "Slashed.alb", 2);
    for (char& c : path)
        if (c == '\\') c = '/';
    std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", path.c_str());
    SendMessageA(shell.window, WMU_OPENALBUM, 0, 0);
    EXPECT_EQ(theAlbum.count, 2u);
    // The name is lower-cased on opening, so the file saved as Slashed.alb shows as slashed.alb.
    EXPECT_STREQ(theAlbum.fileName, "slashed.alb");
    char title[300];
    GetWindowTextA(shell.window, title, sizeof title);
    EXPECT_STREQ(title, "Thumbkeep - slashed.alb");
}

TEST(ShellCreate, SixteenColourDisplayKeepsTheColourLookupTable) {
    struct Case {
        int bits;
        bool table;
    };
    for (Case c : {Case{4, true}, Case{8, false}, Case{32, false}}) {
        // The depth must be set before the window is created, because creation reads it and
        // decides then whether to build the table.
        ForceDisplayBitsPerPixel(c.bits);
        ShellScratch scratch;
        {
            ShellWindow shell(scratch);
            ASSERT_NE(shell.window, nullptr);
            EXPECT_EQ(App.displayBitsPerPixel, c.bits);
            ASSERT_EQ(App.colorLookupTable != nullptr, c.table) << c.bits;
            if (c.table) {
                // The guard unlocks the table at the end of this block, before the window closes.
                MemLockGuard lock(App.colorLookupTable);
                const BYTE* table = lock.as<BYTE>();
                EXPECT_EQ(table[0], 0);
                EXPECT_EQ(table[17], 1);
                // 32767 is the largest 15-bit index and 15 the highest of sixteen colour numbers.
                EXPECT_EQ(table[32767], 15);
            }
            EXPECT_NE(App.displayPalette, nullptr);
            PALETTEENTRY entries[256];
            ASSERT_EQ(GetPaletteEntries(App.displayPalette, 0, 256, entries), 256u);
            // The entries fit a cube of six levels per colour in steps of 51, with red changing
            // fastest, then green, then blue: entry 1 is one step of red, entry 6 one step of
            // green, and 215 = 5 + 5*6 + 5*36 is white. Entries from 216 on lie outside the cube,
            // and the first of them is black.
            EXPECT_EQ(entries[1].peRed, 51);
            EXPECT_EQ(entries[6].peGreen, 51);
            EXPECT_EQ(entries[215].peBlue, 255);
            EXPECT_EQ(entries[216].peRed + entries[216].peGreen + entries[216].peBlue, 0);
        }
        ForceDisplayBitsPerPixel(0);
    }
}

TEST(ShellCreate, MissingDataFileGivesTheStopBoxInProcess) {
    ShellScratch scratch;
    // Removed before the window is made, since creation is where the data file is looked for.
    std::filesystem::remove(scratch.dat);
    ShellWindow shell(scratch);
    EXPECT_EQ(shell.window, nullptr);
    ASSERT_EQ(shell.unexpected.boxes.size(), 1u);
    EXPECT_EQ(shell.unexpected.boxes[0].text, "Unable to locate the file THUMBKP.DAT. Please reinstall this application.");
    // This box was expected, so it is taken off the list of unexpected ones.
    shell.unexpected.boxes.clear();
    // Looks the window up by its class, to show that the failed creation left no main window
    // behind.
    EXPECT_EQ(FindWindowA("ThumbKp", nullptr), nullptr);
    PumpWaitingMessages();
}

TEST(ShellCreate, VisibleCellLimitComesFromTheScreen) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // Whole cells of 105 by 110 pixels are counted after a margin of 5: 640 by 480 gives 635 / 105
    // = 6 columns and 475 / 110 = 4 rows, so 24. The limit never exceeds 120.
    int expected = ((width - 5) / 105) * ((height - 5) / 110);
    if (expected > 120) expected = 120;
    EXPECT_EQ(App.visibleCellLimit, expected);
}

TEST(ShellHelpers, HourglassSetsTheWaitCursorAndShowsIt) {
    HCURSOR before = GetCursor();
    ShowHourglass();
    // Loading a system cursor again returns the same shared handle, so comparing handles is
    // enough.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    const int shownAfter = ShowCursor(FALSE);  // back to the count before
    const int shownBefore = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    EXPECT_EQ(shownAfter, shownBefore) << "the hourglass raised the show count by one";
    SetCursor(before);
}

}  // namespace
