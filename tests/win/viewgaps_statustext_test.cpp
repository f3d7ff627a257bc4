// Colour quantisation names each of its phases in the status bar: the main
// window takes the phase texts as the operation text and repaints the bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_support.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"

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
