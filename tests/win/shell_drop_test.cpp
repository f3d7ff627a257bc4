// Files dropped on the main window: albums and images dropped on no album or
// a changed one; every drop handle is finished exactly once, whichever way
// the drop ends; dropping is off while a command works and after closing; a
// drop that arrives while an operation runs is refused.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/album.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/shell/mainwindow.h"

namespace {

using testsupport::DialogAnswerer;
using testsupport::DialogScript;

// Sends WM_DROPFILES to a real main window whose shell library has been exchanged for a spy DLL,
// then checks the album, the message boxes and the spy's records. SetUp loads the spy, fetches its
// three procedures and puts it in App.shellLibrary; Drop builds a handle, sends it and returns how
// often that handle was finished. The tests share the global album and the busy state, so a test
// that begins a busy operation must end it before TearDown closes the window.
typedef int(WINAPI* FinishCountProcedure)(HDROP);
typedef const char*(WINAPI* AcceptCallsProcedure)();
typedef void(WINAPI* ResetProcedure)();

template <typename Procedure>
Procedure SpyProcedure(HMODULE spy, const char* name) {
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types. A missing export stays null through both casts, and SetUp asserts on that.
    return reinterpret_cast<Procedure>(reinterpret_cast<void (*)()>(GetProcAddress(spy, name)));
}

// WS_EX_ACCEPTFILES is the extended style bit that DragAcceptFiles sets and clears, so the window
// itself tells whether dropping is on.
bool AcceptsFiles(HWND window) { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

// The main window with the counting shell library in place of the real one.
class ShellDrop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(shell.window, nullptr);
        EXPECT_NE(App.shellLibrary, nullptr);
        EXPECT_TRUE(AcceptsFiles(shell.window)) << "creation turns dropping on";
        // The DLL is loaded twice to hold two references. Closing the window gives up the one in
        // App.shellLibrary, and the spy's procedures must stay callable after that, as the last
        // test reads the calls made while closing.
        spy = LoadLibraryA(THUMBKP_BINARY_DIR "/bin/dragspy.dll");  // our own reference
        ASSERT_NE(spy, nullptr);
        finishCount = SpyProcedure<FinishCountProcedure>(spy, "DragSpyFinishCount");
        acceptCalls = SpyProcedure<AcceptCallsProcedure>(spy, "DragSpyAcceptCalls");
        reset = SpyProcedure<ResetProcedure>(spy, "DragSpyReset");
        ASSERT_TRUE(finishCount && acceptCalls && reset);
        reset();
        // The window's reference to the real library is released before the pointer to it is
        // overwritten.
        FreeLibrary(App.shellLibrary);
        App.shellLibrary = LoadLibraryA(THUMBKP_BINARY_DIR "/bin/dragspy.dll");  // the window's reference
    }
    void TearDown() override {
        // The window closes while the spy is still loaded, because closing calls into it to turn
        // dropping off.
        shell.Close();
        if (spy) FreeLibrary(spy);
    }
    // How often the drop was finished (handles are reused, so the counts start anew).
    int Drop(const std::vector<std::string>& paths) {
        reset();
        HDROP drop = MakeDropHandle(paths);
        // SendMessageA returns after the window has handled the drop, and PumpAll then runs
        // whatever was posted meanwhile, so the count is read when the drop has ended.
        SendMessageA(shell.window, WM_DROPFILES, (WPARAM)drop, 0);
        PumpAll();
        return finishCount(drop);
    }
    std::string File(const char* name) const { return scratch.dir + "\\" + name; }

    // Declared before shell, which is built from it; members are destroyed in reverse order, so
    // the scratch folder outlives the window.
    ShellScratch scratch;
    ShellWindow shell{scratch};
    HMODULE spy = nullptr;
    FinishCountProcedure finishCount = nullptr;
    AcceptCallsProcedure acceptCalls = nullptr;
    ResetProcedure reset = nullptr;
};

TEST_F(ShellDrop, AnAlbumDropAsksAboutTheChangedAlbumFirst) {
    // The other album is saved first because fixtures are built in the one global album; the
    // two-image album made next is the one open when the drop arrives.
    const std::string other = SaveFixtureAlbum(scratch.dir, "other.alb", 3);
    MakeFixtureAlbum(scratch.dir, 2);
    theAlbum.changed = 1;
    {
        DialogAnswerer answerer(IDCANCEL);
        // A cancelled drop must still finish its handle, once.
        EXPECT_EQ(Drop({other}), 1);
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].text, "The Album has changed, would you like to save the changes?");
    }
    EXPECT_STREQ(theAlbum.fileName, "test.alb") << "Cancel ends the drop";
    EXPECT_EQ(theAlbum.count, 2u);
    {
        DialogAnswerer answerer(IDNO);
        EXPECT_EQ(Drop({other}), 1);
        EXPECT_EQ(answerer.boxes.size(), 1u);
    }
    EXPECT_STREQ(theAlbum.fileName, "other.alb");
    EXPECT_EQ(theAlbum.count, 3u);
    EXPECT_EQ(WindowTitle(shell.window), "Thumbkeep - other.alb");
}

TEST_F(ShellDrop, ImagesOnNoAlbumCancelledAtTheTitleLeaveNoAlbum) {
    WriteSolidBmp(File("a.bmp"), 8, 8, RGB(255, 0, 0));
    DialogAnswerer answerer(IDCANCEL);
    EXPECT_EQ(Drop({File("a.bmp")}), 1);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].caption, "Album Title");
    EXPECT_EQ(theAlbum.fileName[0], '\0');
    EXPECT_EQ(theAlbum.count, 0u);
    EXPECT_FALSE(IsBusy());
}

TEST_F(ShellDrop, ImagesOnNoAlbumMakeAnUntitledAlbum) {
    WriteSolidBmp(File("a.bmp"), 8, 8, RGB(255, 0, 0));
    DialogAnswerer answerer(IDOK);
    EXPECT_EQ(Drop({File("a.bmp")}), 1);
    EXPECT_STREQ(theAlbum.fileName, "Untitled.alb");
    EXPECT_EQ(WindowTitle(shell.window), "Thumbkeep - Untitled.alb");
    EXPECT_EQ(theAlbum.count, 1u);
}

TEST_F(ShellDrop, DroppingImagesOnNoAlbumAsksForATitle) {
    MakeFixtureAlbum(scratch.dir, 2);  // writes image001.bmp, image002.bmp
    EmptyAlbum();
    // The script types a title before pressing OK, which shows that the dialog's text reaches
    // theAlbum.title.
    DialogScript script({[&](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_ALBUMTITLE_TEXT, "Dropped");
        return IDOK;
    }});
    EXPECT_EQ(Drop({File("image001.bmp"), File("image002.bmp")}), 1);
    EXPECT_EQ(script.captions, std::vector<std::string>{"Album Title"});
    EXPECT_EQ(Lower(theAlbum.fileName), "untitled.alb");
    EXPECT_STREQ(theAlbum.title, "Dropped");
    EXPECT_EQ(theAlbum.count, 2u);
    EXPECT_EQ(Lower(WindowTitle(shell.window)), "thumbkeep - untitled.alb");
}

TEST_F(ShellDrop, DroppingAnAlbumWithImagesOpensOnlyTheAlbum) {
    const std::string album = SaveFixtureAlbum(scratch.dir, "dropped.alb", 3);
    // Turns dropped.alb into dropped.ALB, so the drop must recognise an album whatever the case of
    // its extension.
    std::string upper = album.substr(0, album.size() - 3) + "ALB";
    EXPECT_EQ(Drop({upper, File("image001.bmp")}), 1);
    EXPECT_STREQ(theAlbum.fileName, "dropped.alb");
    EXPECT_EQ(theAlbum.count, 3u);
}

TEST_F(ShellDrop, AFileThatFailsIsReportedAndTheOthersAreStillAdded) {
    MakeFixtureAlbum(scratch.dir, 1);
    WriteSolidBmp(File("second.bmp"), 20, 10, RGB(0, 255, 0));
    WriteSolidBmp(File("third.bmp"), 10, 20, RGB(0, 0, 255));
    // The file has a bitmap's name but plain text inside, so it fails on being read and not on its
    // extension. It is dropped between two good files to show that the loop goes on after a
    // failure.
    std::FILE* bad = std::fopen(File("broken.bmp").c_str(), "wb");
    std::fputs("this is no bitmap", bad);
    std::fclose(bad);
    {
        DialogAnswerer answerer(IDOK);
        EXPECT_EQ(Drop({File("second.bmp"), File("broken.bmp"), File("third.bmp")}), 1);
        EXPECT_EQ(answerer.boxes.size(), 1u) << "one box for the broken file";
    }
    EXPECT_STREQ(theAlbum.fileName, "test.alb");
    EXPECT_EQ(AlbumFileNames(), (std::vector<std::string>{"image001.bmp", "second.bmp", "third.bmp"}));
    EXPECT_FALSE(IsBusy());
}

TEST_F(ShellDrop, AnEmptyDropIsFinishedAndChangesNothing) {
    MakeFixtureAlbum(scratch.dir, 1);
    EXPECT_EQ(Drop({}), 1);
    EXPECT_EQ(theAlbum.count, 1u);
}

// A drop that arrives while an operation pumps messages would start a second
// busy operation inside the first one: it is finished and ignored.
TEST_F(ShellDrop, ADropWhileBusyIsFinishedAndIgnored) {
    MakeFixtureAlbum(scratch.dir, 1);
    WriteSolidBmp(File("late.bmp"), 8, 8, RGB(255, 255, 0));
    const std::string album = SaveFixtureAlbum(scratch.dir, "late.alb", 2);
    // Saving late.alb used the global album, so the one-image album is made again to be the open
    // one.
    MakeFixtureAlbum(scratch.dir, 1);
    SetOperationText("Reading - a.gif");
    BeginBusy();
    // Images and albums take different ways through the drop code, so both are tried while busy.
    EXPECT_EQ(Drop({File("late.bmp")}), 1);
    EXPECT_EQ(Drop({album}), 1);
    EXPECT_TRUE(IsBusy()) << "the running operation keeps its busy mode";
    EXPECT_STREQ(theAlbum.fileName, "test.alb");
    EXPECT_EQ(theAlbum.count, 1u);
    EndBusy();
}

TEST_F(ShellDrop, CommandsTurnDroppingOffWhileTheyWorkAndClosingTurnsItOff) {
    // Starts as true so that the check below fails if the dialog never opens and the script never
    // runs.
    bool acceptedDuringCommand = true;
    std::string callsDuringCommand;
    {
        DialogScript script({[&](HWND) {
            acceptedDuringCommand = AcceptsFiles(shell.window);
            callsDuringCommand = acceptCalls();
            return IDOK;
        }});
        // The call returns after the About box has closed; the script above runs inside it, while
        // the command is still at work.
        SendMessageA(shell.window, WM_COMMAND, IDM_ABOUT, 0);
        PumpAll();
        EXPECT_EQ(script.Remaining(), 0u);
    }
    EXPECT_FALSE(acceptedDuringCommand);
    // The spy's log has one digit for each accept call, 0 for off and 1 for on: "0" during the
    // command, "01" after it and "010" once the window has closed.
    EXPECT_EQ(callsDuringCommand, "0");
    EXPECT_EQ(std::string(acceptCalls()), "01");
    EXPECT_TRUE(AcceptsFiles(shell.window));

    // Copied so that the last check does not depend on what Close leaves in shell.window.
    HWND window = shell.window;
    shell.Close();
    EXPECT_EQ(std::string(acceptCalls()), "010");
    EXPECT_EQ(App.shellLibrary, nullptr);
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
