// The display palette follows activation and other programs' palettes: it is
// realised in the album view, which is repainted (without erasing) only when
// the realisation changed entries, as happens on a palette display after
// another program took the system palette. The palette display's branch runs
// on an 8-bit display (THUMBKP_XVFB_SCREEN=1024x768x8).
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/shell/mainwindow.h"

namespace {

bool PaletteDisplay() {
    HDC screen = GetDC(nullptr);
    const bool palette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
    ReleaseDC(nullptr, screen);
    return palette;
}

// Counts the album view's background erasures while it repaints.
int erasures = 0;
WNDPROC viewProcedure = nullptr;
LRESULT CALLBACK CountErasures(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) ++erasures;
    return CallWindowProcA(viewProcedure, window, message, wParam, lParam);
}

// "Another program's" palette of greens. Realised in the foreground it takes
// over the system palette, so that ours has entries to map again.
class ForeignPalette {
public:
    ForeignPalette() {
        window_ = CreateWindowA("STATIC", "other", WS_POPUP, 700, 0, 50, 50, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
        LOGPALETTE* logical = reinterpret_cast<LOGPALETTE*>(block.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = 256;
        for (int i = 0; i < 256; ++i) logical->palPalEntry[i] = {7, (BYTE)i, 3, 0};
        palette_ = CreatePalette(logical);
    }
    ~ForeignPalette() {
        DestroyWindow(window_);
        DeleteObject(palette_);
    }
    // Realised in a memory DC, so that no window is told about it.
    void Realize() {
        HDC dc = CreateCompatibleDC(nullptr);
        HPALETTE old = SelectPalette(dc, palette_, FALSE);
        RealizePalette(dc);
        SelectPalette(dc, old, FALSE);
        DeleteDC(dc);
    }
    HWND window() const { return window_; }

private:
    HWND window_;
    HPALETTE palette_;
};

class ShellPalette : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(shell.window, nullptr);
        ASSERT_NE(App.displayPalette, nullptr);
        viewProcedure = (WNDPROC)SetWindowLongPtrA(App.albumView, GWLP_WNDPROC, (LONG_PTR)CountErasures);
        PumpAll();
    }
    void TearDown() override {
        if (App.albumView) SetWindowLongPtrA(App.albumView, GWLP_WNDPROC, (LONG_PTR)viewProcedure);
        ForceDisplayBitsPerPixel(0);
    }
    // Whether the album view waits for a repaint; repaints it and counts the erasures.
    bool ViewInvalidated() {
        RECT update;
        const bool invalid = GetUpdateRect(App.albumView, &update, FALSE) != 0;
        erasures = 0;
        UpdateWindow(App.albumView);
        return invalid;
    }
    // The palette display path of the view, whatever the display is.
    struct ForcedDepth {
        ForcedDepth() { ForceDisplayBitsPerPixel(8); }
    } forced;
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

// On a palette display the platform decides whether the foreground
// realisation maps entries anew (Wine maps a palette's entries once); what
// holds everywhere: activation never erases the view, deactivation leaves it
// alone, and a display without palettes changes no entries.
TEST_F(ShellPalette, ActivationRealisesTheDisplayPaletteWithoutErasing) {
    ForeignPalette other;
    other.Realize();
    ViewInvalidated();

    SendMessageA(shell.window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(ViewInvalidated());

    SendMessageA(shell.window, WM_ACTIVATEAPP, TRUE, 0);
    const bool invalidated = ViewInvalidated();
    EXPECT_EQ(erasures, 0) << "invalidated without erasing";
    if (!PaletteDisplay()) {
        EXPECT_FALSE(invalidated) << "a display without palettes changes no entries";
    }
}

TEST_F(ShellPalette, AnotherWindowsPaletteChangeIsFollowedInTheBackground) {
    ForeignPalette other;
    other.Realize();
    ViewInvalidated();

    // The program's own windows' changes are not followed.
    SendMessageA(shell.window, WM_PALETTECHANGED, (WPARAM)shell.window, 0);
    SendMessageA(shell.window, WM_PALETTECHANGED, (WPARAM)App.albumView, 0);
    EXPECT_FALSE(ViewInvalidated());

    SendMessageA(shell.window, WM_PALETTECHANGED, (WPARAM)other.window(), 0);
    if (PaletteDisplay()) {
        EXPECT_TRUE(ViewInvalidated()) << "the cube's entries were mapped again";
        EXPECT_EQ(erasures, 0) << "invalidated without erasing";
    } else {
        EXPECT_FALSE(ViewInvalidated());
    }
}

}  // namespace
