// The status bar's pixels in normal and busy mode, its font and the fields'
// room for their widest texts at every width, the partial repaint of the
// progress bar, ESC, and the phase texts of colour quantisation: the main
// window takes them as the operation text and repaints the bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell_support.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/windowservices.h"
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
    void ExpectNormalPanels(const WindowPixels& p) {
        const StatusFieldLayout& f = StatusFields();
        ExpectPanel(p, f.titlePanelLeft, f.titlePanelRight);
        ExpectPanel(p, f.imagePanelLeft, f.imagePanelRight);
        ExpectPanel(p, f.memoryPanelLeft, f.memoryPanelRight);
    }
    // The rightmost column from `from` up to `limit` with a pixel of text in
    // the text area, or -1.
    int RightmostInk(const WindowPixels& p, int from, int limit) {
        for (int x = limit - 1; x >= from; --x)
            for (int y = 4; y < h + 5; ++y)
                if (p.At(x, y) != LIGHT) return x;
        return -1;
    }
    int StatusTextWidth(const char* text) {
        HDC dc = GetDC(bar);
        HGDIOBJ old = SelectObject(dc, App.statusFont);
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, text, (int)std::strlen(text), &extent);
        SelectObject(dc, old);
        ReleaseDC(bar, dc);
        return extent.cx;
    }
    // The bar's width, or as much of it as the main window shows.
    int ShownWidth() {
        RECT frame;
        GetClientRect(shell.window, &frame);
        return frame.right < width ? frame.right : width;
    }
    void ExpectTopLines(const WindowPixels& p) {
        for (int x : {0, 100, ShownWidth() - 1}) {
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
    ExpectNormalPanels(p);
    // The title field's text starts at its text's left and its field is cleared to its end.
    const StatusFieldLayout& f = StatusFields();
    EXPECT_NE(RightmostInk(p, f.titleTextLeft, f.titleTextLeft + 32), -1) << "no title text drawn";
    EXPECT_EQ(p.At(f.titlePanelRight - 1, 6), LIGHT);
    EXPECT_EQ(p.At(f.imagePanelRight - 1, 6), LIGHT);
}

TEST_F(ShellStatusBar, FontIsHelvOrTheNarrowSansSerifThatStandsForIt) {
    // The test display has the face through its substitute; an unknown face is not there.
    EXPECT_TRUE(HasFontFace("Helv"));
    EXPECT_TRUE(HasFontFace("MS Sans Serif"));
    EXPECT_FALSE(HasFontFace("No Such Face Anywhere"));

    HDC dc = GetDC(bar);
    HGDIOBJ old = SelectObject(dc, App.statusFont);
    char face[LF_FACESIZE] = "";
    GetTextFaceA(dc, sizeof face, face);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    EXPECT_TRUE(std::string(face) == "Helv" || std::string(face) == "MS Sans Serif") << face;
    EXPECT_EQ(metrics.tmHeight, 13);
    EXPECT_LE(metrics.tmAveCharWidth, 6);
    EXPECT_EQ(App.statusTextBottom, metrics.tmHeight + 5);
}

TEST_F(ShellStatusBar, WidestTextOfEachFieldFitsItsPanel) {
    const StatusFieldLayout& f = StatusFields();
    struct Case {
        const char* text;
        int left, limit;
    } cases[] = {
        {"Image: 32767 x 32767 x 16 Million - (9999 of 9999)", f.imageTextLeft, f.imagePanelRight},
        // 9999 images take about 70000K; free memory is reported in 32 bits of bytes.
        {"Album: 99999K", f.albumMemoryTextLeft, f.freeMemoryTextLeft},
        {"Free: 4194303K", f.freeMemoryTextLeft, f.memoryPanelRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_LE(c.left + StatusTextWidth(c.text), c.limit - 1);
    }
    // Readable at the default frame width: every panel within the bar.
    EXPECT_LT(f.memoryPanelRight, width);
    EXPECT_LT(f.titlePanelRight, f.imagePanelLeft);
    EXPECT_LT(f.imagePanelRight, f.memoryPanelLeft);
}

TEST_F(ShellStatusBar, LargestAlbumShowsItsImageAndMemoryUncut) {
    const DWORD count = 9999;
    MakeAlbum(count, false, false);
    AlbumEntry entry = {};
    ASSERT_TRUE(ReadAlbumEntry(count - 1, &entry));
    entry.width = entry.height = 32767;
    entry.bitsPerPixel = 24;
    ASSERT_TRUE(WriteAlbumEntry(count - 1, entry));
    theAlbum.current = count;
    InvalidateRect(bar, nullptr, FALSE);
    UpdateWindow(bar);
    WindowPixels p(bar);
    ExpectNormalPanels(p);
    const StatusFieldLayout& f = StatusFields();
    // The image text ends where its width says, short of the panel's edge.
    const int imageEnd = f.imageTextLeft + StatusTextWidth("Image: 32767 x 32767 x 16 Million - (9999 of 9999)");
    const int imageInk = RightmostInk(p, f.imageTextLeft, f.imagePanelRight);
    EXPECT_GT(imageInk, imageEnd - 8);
    EXPECT_LT(imageInk, imageEnd);
    // Background between the album's figure and the free memory's text.
    char album[40];
    std::snprintf(album, sizeof album, "Album: %luK", (unsigned long)AlbumMemoryKilobytes());
    const int albumEnd = f.albumMemoryTextLeft + StatusTextWidth(album);
    EXPECT_LT(albumEnd, f.freeMemoryTextLeft);
    EXPECT_EQ(RightmostInk(p, albumEnd, f.freeMemoryTextLeft), -1);
    EXPECT_NE(RightmostInk(p, f.freeMemoryTextLeft, f.memoryPanelRight), -1) << "no free memory drawn";
}

TEST_F(ShellStatusBar, PanelsKeepTheirBordersAtEveryWidth) {
    MakeAlbum(4, false, false);
    // Resizing the frame, then the bar alone where the screen is narrower than the frame would be.
    struct Case {
        const char* name;
        int show;
        int barWidth;
    } cases[] = {
        {"maximised", SW_MAXIMIZE, 0},
        {"restored", SW_RESTORE, 0},
        {"bar 1600 wide", SW_SHOWNORMAL, 1600},
        {"bar 640 wide", SW_SHOWNORMAL, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.barWidth) {
            RECT placed;
            GetWindowRect(bar, &placed);
            MapWindowPoints(nullptr, shell.window, (POINT*)&placed, 2);
            SetWindowPos(bar, nullptr, 0, placed.top, c.barWidth, App.statusBarHeight, SWP_NOZORDER);
        } else {
            ShowWindow(shell.window, c.show);
        }
        PumpWaitingMessages();
        UpdateWindow(shell.window);
        RECT client;
        GetClientRect(bar, &client);
        width = client.right;
        if (c.barWidth) EXPECT_EQ(width, c.barWidth);
        WindowPixels p(bar);
        ExpectTopLines(p);
        ExpectNormalPanels(p);
    }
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
