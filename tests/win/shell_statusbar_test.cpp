// The status bar's pixels in normal and busy mode, the partial repaint of the
// progress bar, ESC, and the phase texts of colour quantisation: the main
// window takes them as the operation text and repaints the bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_support.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/shell/statusbar.h"

namespace {

const COLORREF BLACK = RGB(0, 0, 0);
const COLORREF WHITE = RGB(255, 255, 255);
const COLORREF GREY = RGB(128, 128, 128);
const COLORREF LIGHT = RGB(192, 192, 192);
const COLORREF RED = RGB(255, 0, 0);

class ShellStatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(shell.window, nullptr);
        bar = App.statusBar;
        UpdateWindow(bar);
        h = App.statusTextBottom - 5;
        RECT client;
        GetClientRect(bar, &client);
        width = client.right;
    }
    void TearDown() override {
        if (IsBusy()) EndBusy();
    }
    // Paints the whole bar red behind its back, so that what a repaint
    // covers shows.
    void Scribble() {
        HDC dc = GetDC(bar);
        RECT all = {0, 0, width, App.statusBarHeight};
        HBRUSH red = CreateSolidBrush(RED);
        FillRect(dc, &all, red);
        DeleteObject(red);
        ReleaseDC(bar, dc);
    }
    // The sunken panel from x1 to x2: grey left and top, white right and bottom.
    void ExpectPanel(const WindowPixels& p, int x1, int x2) {
        SCOPED_TRACE(testing::Message() << "panel " << x1 << ".." << x2);
        EXPECT_EQ(p.At(x1, 3), GREY);
        EXPECT_EQ(p.At(x1, h + 4), GREY);
        EXPECT_EQ(p.At((x1 + x2) / 2, 3), GREY);
        EXPECT_EQ(p.At(x2, 4), WHITE);
        EXPECT_EQ(p.At(x2, h + 4), WHITE);
        EXPECT_EQ(p.At(x2, h + 5), WHITE);
        EXPECT_EQ(p.At(x1 + 1, h + 5), WHITE);
        EXPECT_EQ(p.At(x1 - 1, 8), LIGHT);  // outside the panel
        EXPECT_EQ(p.At(x2 + 1, 8), LIGHT);
    }
    void ExpectTopLines(const WindowPixels& p) {
        for (int x : {0, 100, width - 1}) {
            EXPECT_EQ(p.At(x, 0), BLACK) << x;
            EXPECT_EQ(p.At(x, 1), WHITE) << x;
            EXPECT_EQ(p.At(x, 2), LIGHT) << x;
        }
    }
    ShellScratch scratch;
    ShellWindow shell{scratch};
    HWND bar = nullptr;
    int h = 0;
    int width = 0;
};

}  // namespace

TEST_F(ShellStatusBar, SitsAlongTheBottomOfTheMainWindow) {
    RECT client, placed;
    GetClientRect(shell.window, &client);
    GetWindowRect(bar, &placed);
    MapWindowPoints(nullptr, shell.window, (POINT*)&placed, 2);
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.right, client.right);
    EXPECT_EQ(placed.bottom, client.bottom);
    EXPECT_EQ(placed.bottom - placed.top, App.statusBarHeight);
    EXPECT_EQ(App.statusBarHeight, App.statusTextBottom + 2);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_TRUE(IsWindowVisible(App.albumView));
}

TEST_F(ShellStatusBar, NormalModeDrawsThreeSunkenFields) {
    MakeAlbum(12, false, false);
    theAlbum.current = 3;
    InvalidateRect(bar, nullptr, FALSE);
    UpdateWindow(bar);
    WindowPixels p(bar);
    ExpectTopLines(p);
    ExpectPanel(p, 4, 195);
    ExpectPanel(p, 205, 450);
    ExpectPanel(p, 460, 625);
    // The title field's text starts at x = 8 and its field is cleared to 194.
    bool dark = false;
    for (int x = 8; x < 40 && !dark; ++x)
        for (int y = 4; y < h + 5 && !dark; ++y) dark = p.At(x, y) != LIGHT;
    EXPECT_TRUE(dark) << "no title text drawn";
    EXPECT_EQ(p.At(194, 6), LIGHT);
    EXPECT_EQ(p.At(449, 6), LIGHT);
}

TEST_F(ShellStatusBar, BusyModeDrawsTheProgressBar) {
    SetOperationText("Reading - ", "holiday.alb");
    BeginBusy();
    EXPECT_EQ(GetStatusBarMode(), STATUS_BAR_BUSY);
    {
        WindowPixels p(bar);
        ExpectTopLines(p);
        ExpectPanel(p, 4, 130);
        ExpectPanel(p, 135, 360);
        ExpectPanel(p, 365, width - 5);
        EXPECT_EQ(p.At(366, 8), LIGHT);  // progress unknown: no bar yet
        EXPECT_EQ(p.At(129, 8), LIGHT);  // after "Press ESC to abort"
        EXPECT_EQ(p.At(359, 8), LIGHT);  // after the operation text
    }
    const int end50 = 365 + (width - 370) * 50 / 100;
    const int end30 = 365 + (width - 370) * 30 / 100;
    const int end40 = 365 + (width - 370) * 40 / 100;

    // The first report after BeginBusy repaints all of the bar.
    Scribble();
    SendMessageA(bar, SBM_PROGRESS, 50, 0);
    {
        WindowPixels p(bar);
        EXPECT_EQ(p.At(10, 0), BLACK);
        EXPECT_EQ(p.At(200, 3), GREY);
        EXPECT_EQ(p.At(366, 4), GREY);
        EXPECT_EQ(p.At(end50 - 1, h + 4), GREY);
        EXPECT_EQ(p.At(end50, 8), LIGHT);
        EXPECT_EQ(p.At(width - 6, 8), LIGHT);
    }
    // Lower: the whole bar again, with a shorter rectangle.
    Scribble();
    SendMessageA(bar, SBM_PROGRESS, 30, 0);
    {
        WindowPixels p(bar);
        EXPECT_EQ(p.At(10, 0), BLACK);
        EXPECT_EQ(p.At(end30 - 1, 8), GREY);
        EXPECT_EQ(p.At(end30, 8), LIGHT);
        EXPECT_EQ(p.At(end50 - 1, 8), LIGHT);
    }
    // Higher: only the strip between the old and the new end.
    Scribble();
    SendMessageA(bar, SBM_PROGRESS, 40, 0);
    {
        WindowPixels p(bar);
        EXPECT_EQ(p.At(10, 0), RED);
        EXPECT_EQ(p.At(end30 - 1, 8), RED);
        EXPECT_EQ(p.At(end30, 8), GREY);
        EXPECT_EQ(p.At(end40 - 1, 8), GREY);
        EXPECT_EQ(p.At(end40, 8), RED);
        EXPECT_EQ(p.At(end30, 3), RED);  // outside the strip's rows
    }
    // Above 100 and repeats change nothing.
    Scribble();
    SendMessageA(bar, SBM_PROGRESS, 101, 0);
    SendMessageA(bar, SBM_PROGRESS, 40, 0);
    {
        WindowPixels p(bar);
        EXPECT_EQ(p.At(end40 + 1, 8), RED);
        EXPECT_EQ(p.At(width - 6, 8), RED);
    }
    EXPECT_EQ(GetStatusBarProgress(), 40);
}

TEST_F(ShellStatusBar, ProgressTakesTheFocusFromTheMainWindow) {
    SetOperationText("Saving - x.alb");
    BeginBusy();
    SetFocus(shell.window);
    SendMessageA(bar, SBM_PROGRESS, 10, 0);
    EXPECT_EQ(GetFocus(), bar);
}

TEST_F(ShellStatusBar, EscapePostsOneAbortPerPressOnlyWhenBusy) {
    auto abortsWaiting = [&]() {
        int count = 0;
        MSG message;
        while (PeekMessageA(&message, shell.window, WMU_ABORT, WMU_ABORT, PM_REMOVE)) ++count;
        return count;
    };
    SendMessageA(bar, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(abortsWaiting(), 0);

    SetOperationText("Reading - a.gif");
    BeginBusy();
    SendMessageA(bar, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(abortsWaiting(), 1);
    // Held down: the platform repeats the key with the previous-state bit set.
    SendMessageA(bar, WM_KEYDOWN, VK_ESCAPE, 1 | (1L << 30));
    SendMessageA(bar, WM_KEYDOWN, VK_ESCAPE, 1 | (1L << 30));
    EXPECT_EQ(abortsWaiting(), 0);
    SendMessageA(bar, WM_KEYDOWN, VK_ESCAPE, 1);
    SendMessageA(bar, WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(abortsWaiting(), 1);

    // The main window ignores an abort that no pump takes.
    EXPECT_EQ(SendMessageA(shell.window, WMU_ABORT, 0, 0), 0);
    EndBusy();
    SendMessageA(bar, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(abortsWaiting(), 0);
}

TEST_F(ShellStatusBar, MinimisedBusyWindowShowsTheOperationAsItsTitle) {
    SetOperationText("Reading - ", "beach.gif");
    BeginBusy();
    ShowWindow(shell.window, SW_MINIMIZE);
    InvalidateRect(bar, nullptr, FALSE);
    SendMessageA(bar, WM_PAINT, 0, 0);
    char title[100] = "";
    GetWindowTextA(shell.window, title, sizeof title);
    EXPECT_STREQ(title, "Reading - beach.gif");
    ShowWindow(shell.window, SW_RESTORE);
}

namespace {

// What the status bar went through: at the start of each phase (its
// SBM_PROGRESS 0), the operation text of the bar's last paint.
struct BarRecord {
    WNDPROC original = nullptr;
    std::string lastPainted;
    std::vector<std::string> paintedAtPhaseStart;
    int paints = 0;
} record;

LRESULT CALLBACK RecordStatusBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        record.lastPainted = OperationText();
        ++record.paints;
    }
    if (message == SBM_PROGRESS && wParam == 0) record.paintedAtPhaseStart.push_back(record.lastPainted);
    return CallWindowProcA(record.original, window, message, wParam, lParam);
}

// A 24-bit 8 x 6 picture of six colours (so no median cut is needed).
ImageHandle MakeSixColourImage() {
    const int width = 8, height = 6, stride = 24;
    ImageHandle image = MemAlloc(MEM_FLAGS, 40 + stride * height);
    BYTE* block = static_cast<BYTE*>(MemLock(image));
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biSizeImage = stride * height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* pixel = block + 40 + y * stride + 3 * x;
            pixel[0] = BYTE(y * 40);
            pixel[1] = BYTE(200 - y * 30);
            pixel[2] = BYTE(x < 4 ? 10 : 250);
        }
    MemUnlock(image);
    return image;
}

TEST(QuantizePhaseTexts, EachPhaseShowsItsTextInTheStatusBar) {
    ShellScratch scratch;
    ShellWindow shell(scratch);
    ASSERT_NE(shell.window, nullptr);
    ASSERT_NE(App.statusBar, nullptr);
    record = BarRecord{};
    record.original = (WNDPROC)SetWindowLongPtrA(App.statusBar, GWLP_WNDPROC, (LONG_PTR)RecordStatusBar);

    // The conversion's busy mode starts with its own text; the phases replace it.
    SetOperationText("Decreasing Color Depth");
    BeginBusy();
    ImageHandle image = MakeSixColourImage();
    ImageHandle quantized = QuantizeImage(App.statusBar, image, 256, 8);
    EXPECT_NE(quantized, nullptr);
    EndBusy();
    MemFree(image);
    if (quantized) MemFree(quantized);
    EXPECT_EQ(record.paintedAtPhaseStart,
              (std::vector<std::string>{"Building Histogram", "Building Color Map", "Decreasing Color Depth"}));
    EXPECT_STREQ(OperationText(), "Decreasing Color Depth");

    // The handler repaints at once, and without a status bar only keeps the text.
    const StatusTextHandler handler = SetStatusTextHandler(nullptr);
    SetStatusTextHandler(handler);
    ASSERT_NE(handler, nullptr);
    const int paints = record.paints;
    handler("Building Color Map");
    EXPECT_GT(record.paints, paints);
    EXPECT_EQ(record.lastPainted, "Building Color Map");

    SetWindowLongPtrA(App.statusBar, GWLP_WNDPROC, (LONG_PTR)record.original);
    shell.Close();
    ASSERT_EQ(App.statusBar, nullptr);
    handler("Building Histogram");
    EXPECT_STREQ(OperationText(), "Building Histogram");
}

}  // namespace
