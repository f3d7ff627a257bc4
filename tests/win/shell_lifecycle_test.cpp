// Closing, ending the session, opening an album through WMU_OPENALBUM, the
// display depth at creation, and a start without thumbkp.dat.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell_support.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"

TEST(ShellClose, BusyCloseOnlyBeeps) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    MakeAlbum(2, true, false);
    SetOperationText("Reading - a.gif");
    BeginBusy();
    {
        DialogAnswerer answerer(IDCANCEL);
        SendMessageA(shell.window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(answerer.texts.empty());
    }
    EXPECT_TRUE(IsWindow(shell.window));
    EXPECT_EQ(scratch.ReadIni("Frame", "Size"), "<missing>");
    EndBusy();
}

TEST(ShellClose, ChangedAlbumAsksTheSaveQuestion) {
    ShellScratch scratch;
    ShellWindow shell(scratch, {30, 40, 630, 460});
    ASSERT_NE(shell.window, nullptr);
    MakeAlbum(2, true, false);
    {
        DialogAnswerer answerer(IDCANCEL);
        SendMessageA(shell.window, WM_CLOSE, 0, 0);
        ASSERT_EQ(answerer.texts.size(), 1u);
        EXPECT_EQ(answerer.texts[0], "The Album has changed, would you like to save the changes?");
        EXPECT_EQ(answerer.captions[0], "Thumbkeep");
    }
    EXPECT_TRUE(IsWindow(shell.window)) << "Cancel keeps the program running";

    std::snprintf(App.recentAlbums[0], PATH_BUFFER_SIZE, "c:\\albums\\cats.alb");
    App.saveSubTypes[0] = 1;
    {
        DialogAnswerer answerer(IDNO);
        SendMessageA(shell.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(answerer.texts.size(), 1u);
    }
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
    PumpWaitingMessages();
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
    DialogAnswerer answerer(IDCANCEL);
    SendMessageA(shell.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(answerer.texts.empty());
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
        EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 0);
        ASSERT_EQ(answerer.texts.size(), 1u);
        EXPECT_EQ(answerer.texts[0],
                  "This application is currently busy. Please abort the operation to shut it down.");
    }
    EndBusy();
    MakeAlbum(1, true, false);
    {
        DialogAnswerer answerer(IDCANCEL);
        EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 0);
        EXPECT_EQ(answerer.texts.size(), 1u);
    }
    {
        // No: the close that follows does not ask again.
        DialogAnswerer answerer(IDNO);
        EXPECT_EQ(SendMessageA(shell.window, WM_QUERYENDSESSION, 0, 0), 1);
        EXPECT_EQ(answerer.texts.size(), 1u);
    }
    EXPECT_FALSE(IsWindow(shell.window));
    shell.window = nullptr;
}

TEST(ShellOpenAlbum, FailedLoadShowsTheErrorAndRemembersThePath) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    const std::string path = scratch.dir + "\\Missing.ALB   ";
    std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", path.c_str());
    {
        DialogAnswerer answerer(IDOK);
        SendMessageA(shell.window, WMU_OPENALBUM, 0, 0);
        EXPECT_EQ(answerer.texts.size(), 1u);  // the error of the load
    }
    std::string expected = scratch.dir + "\\missing.alb";
    for (char& c : expected) c = (char)tolower((unsigned char)c);
    EXPECT_EQ(scratch.ReadIni("Album", "LastAlbum"), expected);
    EXPECT_EQ(theAlbum.fileName[0], '\0');
    EXPECT_FALSE(IsBusy());
    char title[100];
    GetWindowTextA(shell.window, title, sizeof title);
    EXPECT_STREQ(title, "Thumbkeep");
}

TEST(ShellCreate, SixteenColourDisplayKeepsTheColourLookupTable) {
    struct Case {
        int bits;
        bool table;
    };
    for (Case c : {Case{4, true}, Case{8, false}, Case{32, false}}) {
        ForceDisplayBitsPerPixel(c.bits);
        ShellScratch scratch;
        {
            ShellWindow shell(scratch);
            ASSERT_NE(shell.window, nullptr);
            EXPECT_EQ(App.displayBitsPerPixel, c.bits);
            ASSERT_EQ(App.colorLookupTable != nullptr, c.table) << c.bits;
            if (c.table) {
                MemLockGuard lock(App.colorLookupTable);
                const BYTE* table = lock.as<BYTE>();
                EXPECT_EQ(table[0], 0);
                EXPECT_EQ(table[17], 1);
                EXPECT_EQ(table[32767], 15);
            }
            EXPECT_NE(App.displayPalette, nullptr);
            PALETTEENTRY entries[256];
            ASSERT_EQ(GetPaletteEntries(App.displayPalette, 0, 256, entries), 256u);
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
    std::filesystem::remove(scratch.dat);
    ShellWindow shell(scratch);
    EXPECT_EQ(shell.window, nullptr);
    ASSERT_EQ(shell.unexpected.texts.size(), 1u);
    EXPECT_EQ(shell.unexpected.texts[0], "Unable to locate the file THUMBKP.DAT. Please reinstall this application.");
    shell.unexpected.texts.clear();
    EXPECT_EQ(FindWindowA("ThumbKp", nullptr), nullptr);
    PumpWaitingMessages();
}

TEST(ShellStartup, MissingDataFileStopsTheProgramWithExitCodeZero) {
    ShellScratch scratch;
    std::filesystem::remove(scratch.dat);
    const std::string bin = THUMBKP_BINARY_DIR "/bin/";
    std::filesystem::copy_file(bin + "thumbkp.exe", scratch.dir + "\\thumbkp.exe");
    for (const auto& entry : std::filesystem::directory_iterator(bin)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && (name.substr(name.size() - 4) == ".dll" || name.substr(name.size() - 4) == ".DLL"))
            std::filesystem::copy_file(entry.path(), scratch.dir + "\\" + name);
    }
    std::string commandLine = "\"" + scratch.dir + "\\thumbkp.exe\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, scratch.dir.c_str(),
                               &startup, &process));
    HWND box = nullptr;
    for (int attempt = 0; attempt < 600 && !box; ++attempt) {
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
        box = FindProcessWindow(process.dwProcessId, "#32770");
    }
    ASSERT_NE(box, nullptr) << "no message box";
    char text[300] = "", caption[100] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    GetWindowTextA(box, caption, sizeof caption);
    EXPECT_STREQ(text, "Unable to locate the file THUMBKP.DAT. Please reinstall this application.");
    EXPECT_STREQ(caption, "Thumbkeep");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 1234;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    if (exitCode == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
