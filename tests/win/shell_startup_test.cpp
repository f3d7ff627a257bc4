// Start-up: the .alb association written for the program's real path, the
// show command with [Frame] Size, the command-line album and LoadLast, and
// the stop without thumbkp.dat.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "albumview_support.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/shell/startup.h"

namespace {

// The result is empty both for a missing key and for an empty command, so present carries the
// difference that SavedAssociation needs for putting things back.
std::string ReadAssociationCommand(bool* present) {
    char value[300] = "";
    LONG size = sizeof value;
    *present = RegQueryValueA(HKEY_CLASSES_ROOT, ".alb\\shell\\open\\command", value, &size) == ERROR_SUCCESS;
    return value;
}

std::string ReadExtensionsValue() {
    char value[300] = "";
    GetProfileStringA("Extensions", "alb", "", value, sizeof value);
    return value;
}

// The association as it stood before the test, put back afterwards.
class SavedAssociation {
public:
    SavedAssociation() : extensions_(ReadExtensionsValue()), command_(ReadAssociationCommand(&present_)) {}
    ~SavedAssociation() {
        // A null value removes the entry. An entry that was absent reads as empty, so it is
        // removed again and not left behind as an empty one.
        WriteProfileStringA("Extensions", "alb", extensions_.empty() ? nullptr : extensions_.c_str());
        if (present_)
            RegSetValueA(HKEY_CLASSES_ROOT, ".alb\\shell\\open\\command", REG_SZ, command_.c_str(),
                         (DWORD)command_.size());
        else
            RegDeleteKeyA(HKEY_CLASSES_ROOT, ".alb\\shell\\open\\command");
    }

private:
    std::string extensions_;
    // Must stay declared before command_. Members are initialised in this order, and reading
    // command_ sets present_; declared after it, the false here would overwrite the result.
    bool present_ = false;
    std::string command_;
};

TEST(ShellStartupProgram, AssociatesAlbumsOpensTheCommandLineAlbumAndTakesTheStoredSize) {
    // Declared first so that it is destroyed last, after the program run that changes the user's
    // real association.
    SavedAssociation saved;
    ShellScratch scratch;
    SaveFixtureAlbum(scratch.dir, "trip.alb", 2, "Trip");
    scratch.WriteIni("Frame", "Size", "3");
    scratch.WriteIni("GeneralSetup", "LoadLast", "1");
    // No such album is saved here. It is a decoy that shows the command line is preferred even
    // when LoadLast is on.
    scratch.WriteIni("Album", "LastAlbum", (scratch.dir + "\\other.alb").c_str());

    // The capitals and trailing blanks are deliberate: the title and the stored LastAlbum must
    // both come out as plain trip.alb.
    ProgramRun run(scratch, scratch.dir + "\\Trip.ALB   ");
    ASSERT_TRUE(run.started);
    HWND window = run.WaitForMainWindow("Thumbkeep - trip.alb");
    ASSERT_NE(window, nullptr) << "the command-line album is open";
    EXPECT_TRUE(IsZoomed(window)) << "Size=3 opens maximised";

    const std::string program = Lower(scratch.dir + "\\thumbkp.exe");
    // The two places mark the file argument differently: the Extensions entry ends in "^.alb", the
    // registry command in "%1".
    EXPECT_EQ(Lower(ReadExtensionsValue()), program + " ^.alb");
    bool present = false;
    EXPECT_EQ(Lower(ReadAssociationCommand(&present)), program + " %1");
    EXPECT_TRUE(present);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, ".alb", &key), ERROR_SUCCESS);
    if (key) RegCloseKey(key);

    // The window belongs to another process, so the close is posted and the exit awaited. The
    // settings are read only after that, when the program has finished writing them.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0u);
    EXPECT_EQ(scratch.ReadIni("Album", "LastAlbum"), Lower(scratch.dir + "\\trip.alb"))
        << "the command line wins over LoadLast";
    EXPECT_EQ(scratch.ReadIni("Frame", "Size"), "3");
}

TEST(ShellStartupProgram, LoadLastOpensTheLastAlbumAndSizeTwoOpensNormal) {
    SavedAssociation saved;
    ShellScratch scratch;
    const std::string album = SaveFixtureAlbum(scratch.dir, "last.alb", 1, "Last");
    scratch.WriteIni("Frame", "Size", "2");
    scratch.WriteIni("GeneralSetup", "LoadLast", "1");
    scratch.WriteIni("Album", "LastAlbum", album.c_str());

    // With an empty command line, LoadLast alone decides which album opens.
    ProgramRun run(scratch, "");
    ASSERT_TRUE(run.started);
    HWND window = run.WaitForMainWindow("Thumbkeep - last.alb");
    ASSERT_NE(window, nullptr) << "LoadLast opens the last album";
    EXPECT_FALSE(IsIconic(window)) << "Size=2 never opens minimised";
    EXPECT_FALSE(IsZoomed(window));
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0u);
}

TEST(ShellStartup, MissingDataFileStopsTheProgramWithExitCodeZero) {
    ShellScratch scratch;
    // Has to happen before the program starts, since it looks for the file during start-up.
    std::filesystem::remove(scratch.dat);
    ProgramRun run(scratch, "");
    ASSERT_TRUE(run.started);
    // "#32770" is the window class of system dialogs, message boxes included. The main window
    // never has it, so finding it means that the box came up.
    HWND box = run.WaitForWindow("#32770");
    ASSERT_NE(box, nullptr) << "no message box";
    const testsupport::ShownBox shown = testsupport::ReadMessageBox(box);
    EXPECT_EQ(shown.text, "Unable to locate the file THUMBKP.DAT. Please reinstall this application.");
    EXPECT_EQ(shown.caption, "Thumbkeep");
    // Acts like a press of OK, which ends the box and lets the program go on to its exit.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(run.WaitForExit(), 0u);
}

// The start-up album step in-process: which album opens for each setting.
TEST(ShellStartupAlbum, CommandLineAndLoadLast) {
    struct Case {
        const char* loadLast;
        bool lastSet;
        bool commandLine;
        const char* expected;  // album file name after start-up, "" for none
    };
    // Only "1" turns LoadLast on; "0", "2", "x" and no setting at all leave the program without an
    // album. With "1" but no last album stored, nothing opens either.
    const Case cases[] = {
        {"1", true, false, "last.alb"},   {"1", true, true, "given.alb"}, {"0", true, false, ""},
        {"2", true, false, ""},           {"x", true, false, ""},         {"1", false, false, ""},
        {nullptr, true, false, ""},
    };
    ShellScratch scratch;
    const std::string last = SaveFixtureAlbum(scratch.dir, "last.alb", 1);
    const std::string given = SaveFixtureAlbum(scratch.dir, "given.alb", 2);
    for (const Case& c : cases) {
        scratch.WriteIni("GeneralSetup", "LoadLast", c.loadLast);
        scratch.WriteIni("Album", "LastAlbum", c.lastSet ? last.c_str() : nullptr);
        // Created anew for each case and after the settings are written, so that no album or title
        // carries over from the case before.
        ShellWindow shell(scratch);
        ASSERT_NE(shell.window, nullptr);
        OpenStartupAlbum(c.commandLine ? given.c_str() : "");
        if (!c.commandLine) {
            // Has to be checked before PumpAll, which handles the posted message and opens the
            // album.
            EXPECT_EQ(theAlbum.fileName[0], '\0') << "the last album is posted, not sent";
        }
        PumpAll();
        EXPECT_STREQ(theAlbum.fileName, c.expected) << (c.loadLast ? c.loadLast : "(none)") << c.commandLine;
        EXPECT_EQ(WindowTitle(shell.window), c.expected[0] ? std::string("Thumbkeep - ") + c.expected : "Thumbkeep");
        if (c.expected[0]) {
            // Images are counted from one here, so a freshly opened album stands on its first
            // image.
            EXPECT_EQ(theAlbum.current, 1u);
            EXPECT_EQ(theAlbum.onDisk, 1);
            EXPECT_FALSE(IsBusy());
        }
    }
}

}  // namespace
