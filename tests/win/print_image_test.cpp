// Print Image and Printer Setup through the real commands and real printers,
// and the banding path of PrintDib against the whole-page path on one printer.
#include <gtest/gtest.h>
#include <windows.h>

#include <dlgs.h>

#include <cstring>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "print_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/album.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/view/printing.h"

namespace {

using testsupport::DialogScript;
using testsupport::RenderedPage;

class PrintImageTest : public ::testing::Test, public PrintTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(installed);
        ASSERT_NE(shell.window, nullptr);
    }
};

// The context is made without a DEVMODE, so the value belongs to the printer's default settings.
// The result is -1 if the printer cannot be opened, which the callers' checks reject.
int PrinterCaps(const char* printer, int index) {
    HDC dc = CreateDCA(nullptr, printer, nullptr, nullptr);
    const int value = dc ? GetDeviceCaps(dc, index) : -1;
    if (dc) DeleteDC(dc);
    return value;
}

TEST_F(PrintImageTest, SixHundredFortyPixelsPrintEightInchesWideAtTheCorner) {
    MakeFixtureAlbum(scratch.dir, 1, 640, 480);
    DialogScript script({[&](HWND) { return IDOK; }});
    EXPECT_EQ(Command(IDM_PRINT_IMAGE), 0);
    EXPECT_EQ(script.captions, std::vector<std::string>{"Print"});
    EXPECT_TRUE(shell.unexpected.boxes.empty());
    EXPECT_FALSE(IsBusy());
    const std::vector<RenderedPage> pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    const RECT box = InkBox(pages[0], {0, 0, pages[0].width, pages[0].height});
    EXPECT_NEAR(box.left, PAGE_OFFSET, 1);
    EXPECT_NEAR(box.top, PAGE_OFFSET, 1);
    EXPECT_NEAR(box.right, PAGE_OFFSET + 2400, 1);  // 8 inches
    EXPECT_NEAR(box.bottom, PAGE_OFFSET + 1800, 1);  // 6 inches
    EXPECT_EQ(pages[0].At(PAGE_OFFSET + 1200, PAGE_OFFSET + 900), FixtureColor(1));
}

TEST_F(PrintImageTest, CancelPrintsAndShowsNothing) {
    MakeFixtureAlbum(scratch.dir, 1, 64, 48);
    const int baseline = MemHandlesInUse();
    DialogScript script({[&](HWND) { return IDCANCEL; }});
    EXPECT_EQ(Command(IDM_PRINT_IMAGE), 0);
    // One dialog did appear, so the empty results below come from the cancel and not from a
    // command that did nothing.
    EXPECT_EQ(script.captions.size(), 1u);
    EXPECT_TRUE(shell.unexpected.boxes.empty());
    EXPECT_TRUE(Pages().empty());
    EXPECT_FALSE(IsBusy());
    EXPECT_EQ(MemHandlesInUse(), baseline);
}

TEST_F(PrintImageTest, PrinterSetupChoosesThePrinterOfTheNextPrint) {
    MakeFixtureAlbum(scratch.dir, 1, 640, 480);
    DialogScript setup({[&](HWND dialog) {
        // The start index of -1 searches the list from its top. CB_ERR would mean that the printer
        // is not in it.
        const LRESULT found = SendDlgItemMessageA(dialog, cmb1, CB_SELECTSTRING, (WPARAM)-1,
                                                  (LPARAM)testsupport::A4_PRINTER);
        EXPECT_NE(found, CB_ERR);
        // Selecting by message does not raise CBN_SELCHANGE, so it is sent by hand; otherwise the
        // dialog would not notice the new printer.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, cmb1));
        return IDOK;
    }});
    EXPECT_EQ(Command(IDM_PRINTER_SETUP), 0);
    ASSERT_NE(App.printerDevNames, nullptr);
    {
        // The names follow the structure in the same block, each found by an offset counted from
        // its start. The block has to be locked to be read, as its handle is not an address.
        const DEVNAMES* names = static_cast<const DEVNAMES*>(GlobalLock(App.printerDevNames));
        EXPECT_STREQ(reinterpret_cast<const char*>(names) + names->wDeviceOffset, testsupport::A4_PRINTER);
        GlobalUnlock(App.printerDevNames);
    }
    DialogScript print({[&](HWND) { return IDOK; }});
    EXPECT_EQ(Command(IDM_PRINT_IMAGE), 0);
    const std::vector<RenderedPage> pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    // 595 * 300 / 72 = 2479 and 842 * 300 / 72 = 3508, both rounded down.
    EXPECT_EQ(pages[0].width, 2479);  // A4 (595 x 842 points) at 300 dpi
    EXPECT_EQ(pages[0].height, 3508);
    // 640 pixels span the A4 printer's printable width (150 dpi there).
    const int width = PrinterCaps(testsupport::A4_PRINTER, HORZRES);
    ASSERT_GT(width, 0);
    EXPECT_EQ(PrinterCaps(testsupport::A4_PRINTER, LOGPIXELSX), 150);
    const RECT box = InkBox(pages[0], {0, 0, pages[0].width, pages[0].height});
    // The printer counts in 150 dpi and the page is rendered at 300, so each printer pixel becomes
    // two on the page.
    EXPECT_NEAR(box.right - box.left, width * 2, 2);
    EXPECT_TRUE(shell.unexpected.boxes.empty());
}

// A progress window that presses ESC once printing reports `at` per cent.
WPARAM escAt = 25;
// A window procedure cannot capture variables, so the percentage comes from escAt. The comparison
// is exact: if printing skipped that value, no abort would be posted and the test would fail.
LRESULT CALLBACK PressEscAt(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == SBM_PROGRESS && wParam == escAt) PostMessageA(window, WMU_ABORT, 0, 0);
    return DefWindowProcA(window, message, wParam, lParam);
}

// A 640 x 480 8-bit image of blocks of the colour cube's colours.
ImageHandle BlockImage(int blockWidth, int blockHeight) {
    ImageHandle image = nullptr;
    if (CreateImage(640, 480, 8, ERR_BAD_ARGUMENT, &image) != ERR_NONE) return nullptr;
    // The guard unlocks the image on return, so the caller gets a handle with a lock count of 0,
    // which the abort test relies on.
    MemLockGuard lock(image);
    std::memcpy(ImageColors(lock.get()), ColorCubePalette(), 256 * sizeof(RGBQUAD));
    for (DWORD row = 0; row < 480; ++row) {
        BYTE* pixels = ImageRow(lock.get(), row);
        // The remainder keeps each index among the cube's 216 colours. A step of one block adds 37
        // across or 11 up, so neighbouring blocks have different indices and their border is
        // visible. Row 0 is the bottom row.
        for (int x = 0; x < 640; ++x) pixels[x] = (BYTE)(((x / blockWidth) * 37 + (row / blockHeight) * 11) % 216);
    }
    return image;
}

TEST_F(PrintImageTest, EscDuringPrintDibAbortsTheDocument) {
    HWND progress = MakeProgressWindow("PressEscAt", PressEscAt);
    MemOwner image(BlockImage(80, 80));
    ASSERT_TRUE(image);
    const int baseline = MemHandlesInUse();
    // The abort is tried at the very first report and at two later ones, since the cleanup has to
    // work from each stage.
    for (WPARAM at : {WPARAM(0), WPARAM(25), WPARAM(50)}) {
        escAt = at;
        // An aborted document is not continued: each pass opens its own context, and the test, not
        // PrintDib, deletes it.
        HDC dc = CreateDCA(nullptr, testsupport::LETTER_PRINTER, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(PrintDib(progress, GetModuleHandleA(nullptr), dc, image.get(), nullptr, "esc", 0, 0, 800, 600, false,
                           nullptr, 0, 0),
                  ERR_ABORTED)
            << at;
        DeleteDC(dc);
        EXPECT_EQ(MemHandlesInUse(), baseline);
        EXPECT_EQ(MemLockCount(image.get()), 0);
    }
    EXPECT_TRUE(Pages().empty());
    DestroyWindow(progress);
}

// Bands from a script, as a banding printer would hand them over; the
// printer's own NEXTBAND ends the page.
class ScriptedBands : public BandSource {
public:
    // Both lists run in parallel, one graphics flag per band, and must be equally long. The
    // position is never reset, so one object serves one page.
    ScriptedBands(std::vector<RECT> bands, std::vector<int> graphics, bool answersBandInfo)
        : bands_(std::move(bands)), graphics_(std::move(graphics)), answers_(answersBandInfo) {}
    // Adds the banding flag to the printer's real capabilities, which sends PrintDib down the
    // banding path while the other flags stay true.
    int RasterCapabilities(HDC dc) override { return GetDeviceCaps(dc, RASTERCAPS) | RC_BANDING; }
    // Hands out the scripted bands in order. After the last one the real printer is asked twice,
    // because its driver knows nothing of the script and still has its own page to finish.
    int NextBand(HDC dc, RECT* band) override {
        if (next_ < bands_.size()) {
            *band = bands_[next_++];
            return 1;
        }
        RECT page;
        Escape(dc, NEXTBAND, 0, nullptr, &page);  // the whole page ...
        return Escape(dc, NEXTBAND, 0, nullptr, band);  // ... then the empty band that ends it
    }
    // Describes the band that NextBand handed out last. NextBand has already moved on, hence next_
    // - 1, so a scripted band must have been fetched first. A result of 0 stands for a printer
    // that does not answer.
    int BandInfo(HDC dc, const PrinterBandInfo* request, PrinterBandInfo* answer) override {
        if (!answers_) return 0;
        answer->graphics = graphics_[next_ - 1];
        answer->text = TRUE;
        answer->graphicsRectangle = request->graphicsRectangle;
        return 1;
    }

private:
    std::vector<RECT> bands_;
    std::vector<int> graphics_;
    bool answers_;
    size_t next_ = 0;
};

// The last strip is cut at the page's end: a height of 100 gives 32 strips, the last from 3100 to
// 3150, and 333 gives 10, the last from 2997.
std::vector<RECT> Strips(int height) {
    std::vector<RECT> bands;
    for (int top = 0; top < 3150; top += height) bands.push_back({0, top, 2400, std::min(top + height, 3150)});
    return bands;
}

// Prints the image as one job and returns its page. A null source prints by the ordinary path.
// Each name needs its own directory, or the pages of an earlier job would be counted as well.
RenderedPage PrintBlocks(PrintTest& test, const std::string& name, BandSource* source, ImageHandle image) {
    const std::string directory = test.scratch.dir + "\\" + name;
    testsupport::RenderJobsInto(directory);
    UseBandSource(source);
    HDC dc = CreateDCA(nullptr, testsupport::LETTER_PRINTER, nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(PrintDib(nullptr, GetModuleHandleA(nullptr), dc, image, nullptr, name.c_str(), 0, 0, 800, 600, false,
                       nullptr, 0, 0),
              ERR_NONE);
    DeleteDC(dc);
    // The source belongs to the caller, so it is detached before the next print could use it.
    UseBandSource(nullptr);
    std::vector<RenderedPage> pages = testsupport::RenderedPages(directory);
    EXPECT_EQ(pages.size(), 1u) << name;
    return pages.empty() ? RenderedPage() : pages[0];
}

// Pixels of `page` that differ from `reference` further than `reach` pixels
// from a colour edge of the reference.
int DifferencesAwayFromEdges(const RenderedPage& reference, const RenderedPage& page, int reach) {
    int differences = 0;
    for (int y = PAGE_OFFSET; y < PAGE_OFFSET + 1800; ++y) {
        for (int x = PAGE_OFFSET; x < PAGE_OFFSET + 2400; ++x) {
            const COLORREF expected = reference.At(x, y);
            if (page.At(x, y) == expected) continue;
            bool nearEdge = false;
            for (int d = -reach; d <= reach && !nearEdge; ++d) {
                // Looks along a cross of `reach` pixels each way in the reference only. An edge
                // that exists just in the other page therefore excuses nothing and is counted.
                nearEdge = reference.At(x, y + d) != expected || reference.At(x + d, y) != expected;
            }
            if (!nearEdge) ++differences;
        }
    }
    return differences;
}

TEST_F(PrintImageTest, BandsPrintThePageThatTheWholePagePathPrints) {
    MemOwner image(BlockImage(80, 60));
    ASSERT_TRUE(image);
    const RenderedPage whole = PrintBlocks(*this, "whole", nullptr, image.get());
    // Fatal, because the pixel checks below make sense only on a page of the full size.
    ASSERT_EQ(whole.width, 2550);
    const RECT box = InkBox(whole, {0, 0, whole.width, whole.height});
    EXPECT_NEAR(box.left, PAGE_OFFSET, 1);
    EXPECT_NEAR(box.right, PAGE_OFFSET + 2400, 1);
    EXPECT_NEAR(box.bottom, PAGE_OFFSET + 1800, 1);
    // The cube's colours come out exactly: the centre of block (3, 2).
    const RGBQUAD c = ColorCubePalette()[(3 * 37 + 5 * 11) % 216];  // row 2 from the top is block row 5 from the bottom
    // A block is 80 * 3.75 = 300 wide and 60 * 3.75 = 225 high on the page. Its colour index is
    // (111 + 55) % 216 = 166, read at x = 1125, y = 637.
    EXPECT_EQ(whole.At(PAGE_OFFSET + 3 * 300 + 150, PAGE_OFFSET + 2 * 225 + 112), RGB(c.rgbRed, c.rgbGreen, c.rgbBlue));

    std::vector<RECT> answered = Strips(100);
    std::vector<int> graphics(answered.size(), TRUE);
    // Band and flag are both inserted at the front, which keeps the two lists in step: 33 entries
    // each.
    answered.insert(answered.begin(), RECT{0, 0, 2400, 3150});  // the text band wants no graphics
    graphics.insert(graphics.begin(), FALSE);
    // Both strip heights cut through an image row: 100 / 3.75 = 26.67 and 333 / 3.75 = 88.8. A
    // seam would show there if the bands did not join.
    std::vector<RECT> unanswered = Strips(333);
    unanswered.insert(unanswered.begin(), RECT{0, 0, 2400, 3150});  // skipped as the text band
    struct Case {
        const char* name;
        ScriptedBands bands;
    };
    Case cases[] = {
        {"answered", ScriptedBands(answered, graphics, true)},
        {"unanswered", ScriptedBands(unanswered, std::vector<int>(unanswered.size(), TRUE), false)},
    };
    for (Case& c : cases) {
        const RenderedPage banded = PrintBlocks(*this, c.name, &c.bands, image.get());
        ASSERT_EQ(banded.width, whole.width) << c.name;
        // One image row is 3.75 device pixels: within one row of an edge the
        // two paths may sample differently.
        EXPECT_EQ(DifferencesAwayFromEdges(whole, banded, 5), 0) << c.name;
    }
}

}  // namespace
