// The viewer and the slide show in thumbkp.exe itself, driven by keys typed
// on the keyboard: Shift+V shows the current image and any key returns to
// the album; Shift+S runs the show and ESC ends it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"

namespace {

void Type(const std::vector<std::pair<WORD, bool>>& keys) {
    std::vector<INPUT> inputs;
    for (const auto& [key, up] : keys) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    }
    SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT));
}
void TypeShifted(WORD key) { Type({{VK_SHIFT, false}, {key, false}, {key, true}, {VK_SHIFT, true}}); }
void TypeKey(WORD key) { Type({{key, false}, {key, true}}); }

// Waits up to ten seconds for the window of the class to be gone.
bool WaitUntilGone(DWORD process, const char* className) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (!FindProcessWindow(process, className)) return true;
        Sleep(50);
    }
    return false;
}

// Waits up to ten seconds for the window to be the one that takes the keys
// typed: under load a window can be found before it has been activated.
bool WaitUntilForeground(HWND window) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (GetForegroundWindow() == window && IsWindowVisible(window)) return true;
        if (attempt % 20 == 19) SetForegroundWindow(window);  // taken by another window meanwhile
        Sleep(50);
    }
    return false;
}

TEST(ViewerJourney, ShiftVShowsTheImageAnyKeyReturnsShiftSRunsTheShowUntilEscape) {
    ShellScratch scratch;
    const std::string album = SaveFixtureAlbum(scratch.dir, "journey.alb", 3, "Journey");
    ProgramRun run(scratch, album);
    ASSERT_TRUE(run.started);
    HWND main = run.WaitForMainWindow("Thumbkeep - journey.alb");
    ASSERT_NE(main, nullptr);
    DWORD process = 0;
    GetWindowThreadProcessId(main, &process);

    SetForegroundWindow(main);
    ASSERT_TRUE(WaitUntilForeground(main));
    TypeShifted('V');
    HWND viewer = run.WaitForWindow("FullScreen");
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(IsWindowEnabled(main));
    ASSERT_TRUE(WaitUntilForeground(viewer));
    TypeKey(VK_RETURN);
    EXPECT_TRUE(WaitUntilGone(process, "FullScreen"));
    EXPECT_TRUE(IsWindowEnabled(main));

    SetForegroundWindow(main);
    ASSERT_TRUE(WaitUntilForeground(main));
    TypeShifted('S');
    HWND show = run.WaitForWindow("SlideShow");
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(IsWindowEnabled(main));
    ASSERT_TRUE(WaitUntilForeground(show));
    TypeKey(VK_SPACE);
    Sleep(200);
    ASSERT_TRUE(WaitUntilForeground(show));
    TypeKey(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilGone(process, "SlideShow"));
    EXPECT_TRUE(IsWindowEnabled(main));

    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0u);
}

}  // namespace
