// The main window's frame: the clamps of the stored rectangle, the show
// command, and one real window placed from a settings file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell_support.h"
#include "thumbkp/shell/framegeometry.h"
#include "thumbkp/shell/modulepath.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/shell/startup.h"

TEST(ShellFrame, ClampsTheStoredRectangle) {
    struct Case {
        FrameRectangle stored;
        FrameRectangle expected;
    };
    const Case cases[] = {
        {{0, 0, 5000, 480}, {0, 0, 1024, 480}},       // Right beyond the screen
        {{2000, 0, 640, 480}, {540, 0, 640, 480}},    // Left not less than Right
        {{0, 0, 640, 9000}, {0, 0, 640, 768}},        // Bottom beyond the screen
        {{0, 0, 5, 480}, {0, 0, 110, 480}},           // Right below 10
        {{0, 0, 640, -3}, {0, 0, 640, 110}},          // Bottom below 10
        {{0, 700, 640, 480}, {0, 380, 640, 480}},     // Top not less than Bottom
        {{-40, -7, 640, 480}, {0, 0, 640, 480}},      // negative Left and Top
        {{50, 60, 70, 80}, {50, 60, 70, 80}},         // inside: unchanged
        {{640, 0, 640, 480}, {540, 0, 640, 480}},     // Left equal to Right
        {{30, 0, 60, 480}, {30, 0, 60, 480}},
    };
    for (const Case& c : cases) {
        const FrameRectangle got = ClampFrameRectangle(c.stored, 1024, 768);
        EXPECT_EQ(got.left, c.expected.left) << c.stored.left << "," << c.stored.right;
        EXPECT_EQ(got.top, c.expected.top) << c.stored.top << "," << c.stored.bottom;
        EXPECT_EQ(got.right, c.expected.right);
        EXPECT_EQ(got.bottom, c.expected.bottom);
    }
}

TEST(ShellFrame, ShowCommandFromStoredSize) {
    struct Case {
        int platform;
        const char* size;
        int expected;
    };
    const Case cases[] = {
        {SW_SHOWNORMAL, "", SW_SHOWNORMAL},       // missing: the platform's command
        {SW_SHOWNORMAL, "1", SW_SHOWNORMAL},
        {SW_SHOWNORMAL, "2", SW_SHOWNORMAL},      // never minimised
        {SW_SHOWNORMAL, "3", SW_SHOWMAXIMIZED},
        {SW_SHOWNORMAL, "9", SW_SHOWNORMAL},
        {SW_SHOWNORMAL, "abc", SW_SHOWNORMAL},
        {SW_SHOWMINNOACTIVE, "3", SW_SHOWMINNOACTIVE},  // other commands stay
        {SW_SHOWMAXIMIZED, "1", SW_SHOWMAXIMIZED},
        {0, "3", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameShowCommand(c.platform, c.size), c.expected) << c.platform << " " << c.size;
}

TEST(ShellFrame, VisibleCellLimit) {
    EXPECT_EQ(VisibleCellLimit(1024, 768), 54);  // 9 columns by 6 rows
    EXPECT_EQ(VisibleCellLimit(640, 480), 24);   // 6 by 4
    EXPECT_EQ(VisibleCellLimit(4000, 3000), 120);
    EXPECT_EQ(VisibleCellLimit(100, 100), 0);
}

TEST(ShellFrame, ModulePathCutsAtTheLastSeparator) {
    char buffer[MODULE_PATH_SIZE];
    ModulePathFrom("C:\\KELP\\THUMBKP.EXE", buffer, "thumbkp.ini");
    EXPECT_STREQ(buffer, "C:\\KELP\\thumbkp.ini");
    ModulePathFrom("A:THUMBKP.EXE", buffer, "thumbkp.dat");
    EXPECT_STREQ(buffer, "A:thumbkp.dat");
    // A separator at position 121 or later leaves an unusable path.
    std::string deep = "C:\\" + std::string(117, 'd') + "\\x.exe";  // last "\" at 120
    ModulePathFrom(deep.c_str(), buffer, "thumbkp.ini");
    EXPECT_EQ(std::string(buffer), deep.substr(0, 121) + "thumbkp.ini");
    std::string deeper = "C:\\" + std::string(118, 'd') + "\\x.exe";  // at 121
    ModulePathFrom(deeper.c_str(), buffer, "thumbkp.ini");
    EXPECT_EQ(std::string(buffer), deeper.substr(0, 122) + "?");
}

TEST(ShellFrame, RealWindowTakesTheClampedRectangle) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    struct Case {
        const char *left, *right;
        int expectedLeft, expectedWidth;
    };
    const Case cases[] = {
        {"0", "5000", 0, screenWidth},
        {"2000", "640", 540, 100},
    };
    for (const Case& c : cases) {
        ShellScratch scratch;
        scratch.WriteIni("Frame", "Left", c.left);
        scratch.WriteIni("Frame", "Right", c.right);
        scratch.WriteIni("Frame", "Top", "0");
        scratch.WriteIni("Frame", "Bottom", "480");
        std::snprintf(App.settingsPath, sizeof App.settingsPath, "%s", scratch.ini.c_str());
        SetSettingsPath(App.settingsPath);
        const FrameRectangle frame = ReadFrameRectangle();
        ShellWindow shell(scratch, {frame.left, frame.top, frame.right, frame.bottom});
        ASSERT_NE(shell.window, nullptr);
        RECT placed;
        GetWindowRect(shell.window, &placed);
        EXPECT_EQ(placed.left, c.expectedLeft);
        // The platform may widen a window to its smallest tracking width.
        const int minimumWidth = GetSystemMetrics(SM_CXMINTRACK);
        EXPECT_EQ(placed.right - placed.left, c.expectedWidth > minimumWidth ? c.expectedWidth : minimumWidth);
        EXPECT_EQ(placed.bottom - placed.top, 480);
        EXPECT_FALSE(IsIconic(shell.window));
    }
}
