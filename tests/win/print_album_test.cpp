// Print Album through the real command and a real printer: the pages that
// ghostscript renders from the job are measured and their colours compared.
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
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/view/printing.h"

namespace {

using testsupport::DialogScript;
using testsupport::RenderedPage;

// Rendered pixels at 300 dpi: cells of one inch, half an inch apart. Five columns fill the
// printable width exactly: 5 * (300 + 150) + 150 = 2400.
constexpr int CELL = 300, GAP = 150;
const COLORREF WHITE = RGB(255, 255, 255);

// The right and bottom edges are exclusive, as in InkBox. Cell (1, 0) starts at x = 75 + 150 + 450
// = 675 and y = 75 + 150 = 225.
RECT CellArea(int column, int row) {
    const int left = PAGE_OFFSET + GAP + (CELL + GAP) * column, top = PAGE_OFFSET + GAP + (CELL + GAP) * row;
    return {left, top, left + CELL, top + CELL};
}

// Checks that entry `index` is printed as its thumbnail in cell (column, row):
// 80 thumbnail pixels across the cell, centred, the colour cube's exact colours.
void ExpectThumbnailCell(const RenderedPage& page, DWORD index, int column, int row) {
    // A slot is a BITMAPINFOHEADER with the pixels straight after it. It has no colour table of
    // its own, so the pixel values are looked up in the colour cube below.
    BYTE slot[THUMBNAIL_SLOT_SIZE];
    ASSERT_EQ(CopyThumbnail(slot, index), ERR_NONE);
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(slot);
    const int width = header->biWidth, height = header->biHeight;
    // An 80 x 60 thumbnail is drawn 300 x 225, which leaves (300 - 225) / 2 = 37 pixels above it
    // in the cell.
    const int drawnWidth = (int)(width / 80.0 * CELL), drawnHeight = (int)(height / 80.0 * CELL);
    const RECT cell = CellArea(column, row);
    const int left = cell.left + (CELL - drawnWidth) / 2, top = cell.top + (CELL - drawnHeight) / 2;
    // The search reaches 20 pixels past the cell to catch a picture drawn too large or out of
    // place, but only 2 below it, because the file name's ink would otherwise count as picture.
    const RECT box = InkBox(page, {cell.left - 20, cell.top - 20, cell.right + 20, cell.bottom + 2});
    EXPECT_NEAR(box.left, left, 1) << "entry " << index;
    EXPECT_NEAR(box.top, top, 1) << "entry " << index;
    EXPECT_NEAR(box.right, left + drawnWidth, 1) << "entry " << index;
    EXPECT_NEAR(box.bottom, top + drawnHeight, 1) << "entry " << index;
    const BYTE* pixels = slot + sizeof(BITMAPINFOHEADER);
    // Rows of a bitmap are padded to a multiple of four bytes: a width of 78 has a stride of 80.
    const int stride = (width + 3) & ~3;
    int wrong = 0;
    for (int ty = 0; ty < height; ty += 3) {
        for (int tx = 0; tx < width; tx += 3) {
            // The rows are stored bottom-up, so row ty from the top is stored row height - 1 - ty.
            const RGBQUAD c = ColorCubePalette()[pixels[(height - 1 - ty) * stride + tx]];
            // Half a pixel is added to sample the middle of each enlarged thumbnail pixel, where a
            // rounding of one device pixel at its edge does no harm. At 3.75 device pixels each,
            // tx = 3 covers 11.25 to 15 and is read at 13.
            const int x = left + (int)((tx + 0.5) * drawnWidth / width), y = top + (int)((ty + 0.5) * drawnHeight / height);
            // Mismatches are counted and reported once per entry; an 80 x 60 thumbnail has 27 * 20
            // = 540 samples.
            if (page.At(x, y) != RGB(c.rgbRed, c.rgbGreen, c.rgbBlue)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "entry " << index;
}

// Ink where a file name goes under the cell, and none under an empty cell.
bool NameUnder(const RenderedPage& page, int column, int row) {
    // Starts 4 pixels under the cell, clear of a picture that ends a pixel late, and stops at 60,
    // well before the next row of cells 150 below.
    const RECT cell = CellArea(column, row);
    return HasInk(page, {cell.left - 40, cell.bottom + 4, cell.right + 40, cell.bottom + 60});
}

// Looks at the top 50 pixels of the printable area only; the first row of cells starts at 150.
bool HasHeader(const RenderedPage& page) { return HasInk(page, {PAGE_OFFSET, PAGE_OFFSET, PAGE_OFFSET + 2400, PAGE_OFFSET + 50}); }
// "Page N" centred at y = H - dy / 2.
RECT PageNumberBox(const RenderedPage& page) {
    return InkBox(page, {PAGE_OFFSET, PAGE_OFFSET + 3000, PAGE_OFFSET + 2400, PAGE_OFFSET + 3150});
}

// PrintTest's constructor has installed the printers and made the window before SetUp runs. A
// fatal failure in SetUp keeps the test body from running without them.
class PrintAlbumTest : public ::testing::Test, public PrintTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(installed);
        ASSERT_NE(shell.window, nullptr);
    }
};

// A page holds 5 x 6 = 30 cells, so 31 entries are the fewest that need a second page, and they
// leave it nearly empty for the checks of blank cells.
TEST_F(PrintAlbumTest, ThirtyOneThumbnailsOnTwoPages) {
    MakeFixtureAlbum(scratch.dir, 31, 80, 60);
    ASSERT_EQ(theAlbum.count, 31u);
    std::string printerText;
    // The script has to exist before the command is sent, since the print dialog is modal and is
    // answered while Command is still waiting.
    DialogScript script({[&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_PRINT_USING_THUMBNAILS), BST_CHECKED);
        return IDOK;
    }});
    EXPECT_EQ(Command(IDM_PRINT_ALBUM), 0);
    EXPECT_EQ(script.captions, std::vector<std::string>{"Print"});
    EXPECT_TRUE(shell.unexpected.boxes.empty());
    EXPECT_FALSE(IsBusy());
    const std::vector<RenderedPage> pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    for (const RenderedPage& page : pages) {
        EXPECT_EQ(page.width, 2550);
        EXPECT_EQ(page.height, 3300);
        EXPECT_TRUE(HasHeader(page));
        const RECT number = PageNumberBox(page);
        // Half of the 2400 printable pixels. The tolerance is wide because the ink of the text
        // need not be symmetrical about its centre.
        EXPECT_NEAR((number.left + number.right) / 2, PAGE_OFFSET + 1200, 20);
        EXPECT_GE(number.top, PAGE_OFFSET + 3000);
    }
    for (DWORD index = 0; index < 31; ++index) {
        // Cells fill row by row: entry 7 is in column 2 of row 1, and entry 30 is back at column
        // 0, row 0 of the second page.
        const int onPage = (int)(index % 30);
        ExpectThumbnailCell(pages[index / 30], index, onPage % 5, onPage / 5);
        EXPECT_TRUE(NameUnder(pages[index / 30], onPage % 5, onPage / 5)) << index;
    }
    EXPECT_FALSE(NameUnder(pages[1], 1, 0));
    EXPECT_FALSE(HasInk(pages[1], CellArea(1, 0)));
    EXPECT_FALSE(HasInk(pages[1], CellArea(0, 1)));
    EXPECT_NE(App.printerDevMode, nullptr);  // kept for the next dialog
    EXPECT_NE(App.printerDevNames, nullptr);
}

TEST_F(PrintAlbumTest, OriginalFilesAtTheirPixelSize) {
    MakeFixtureAlbum(scratch.dir, 3, 200, 100);
    DialogScript script({[&](HWND dialog) {
        // BM_CLICK makes the button notify the dialog as a user's click does; setting the check
        // mark alone would not.
        SendDlgItemMessageA(dialog, IDC_PRINT_USING_FILES, BM_CLICK, 0, 0);
        return IDOK;
    }});
    EXPECT_EQ(Command(IDM_PRINT_ALBUM), 0);
    EXPECT_EQ(scratch.ReadIni("Album", "PrintAlbumUsing"), "101");
    EXPECT_TRUE(shell.unexpected.boxes.empty());
    const std::vector<RenderedPage> pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        const RECT cell = CellArea(i, 0);
        const RECT box = InkBox(pages[0], {cell.left - 20, cell.top - 20, cell.right + 20, cell.bottom + 2});
        // One image pixel is one device pixel here, so 200 x 100 is centred with (300 - 200) / 2 =
        // 50 pixels at the left and (300 - 100) / 2 = 100 above.
        EXPECT_NEAR(box.left, cell.left + 50, 1);
        EXPECT_NEAR(box.top, cell.top + 100, 1);
        EXPECT_NEAR(box.right - box.left, 200, 1);
        EXPECT_NEAR(box.bottom - box.top, 100, 1);
        EXPECT_EQ(pages[0].At(cell.left + 150, cell.top + 150), FixtureColor(i + 1));  // 24-bit colours exactly
        EXPECT_TRUE(NameUnder(pages[0], i, 0));
    }
}

TEST_F(PrintAlbumTest, APageRangePrintsItsPagesWithTheirNumbers) {
    MakeFixtureAlbum(scratch.dir, 31, 80, 60);
    DialogScript script({[&](HWND dialog) {
        // The range ends far behind the last page: of 2 to 9 only page 2 exists, and a single page
        // must come out.
        ChoosePages(dialog, "2", "9");
        return IDOK;
    }});
    EXPECT_EQ(Command(IDM_PRINT_ALBUM), 0);
    const std::vector<RenderedPage> pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    ExpectThumbnailCell(pages[0], 30, 0, 0);  // entry 31 heads page 2
    EXPECT_FALSE(HasInk(pages[0], CellArea(1, 0)));
    EXPECT_TRUE(shell.unexpected.boxes.empty());
}

TEST_F(PrintAlbumTest, ARangeAfterTheLastPageCancelAndOriginalFilesKeptAtOnce) {
    MakeFixtureAlbum(scratch.dir, 31, 80, 60);
    DialogScript range({[&](HWND dialog) {
        // With two pages in the album this range holds none. The command has to end quietly,
        // without an empty job or an error box.
        ChoosePages(dialog, "3", "9");
        return IDOK;
    }});
    EXPECT_EQ(Command(IDM_PRINT_ALBUM), 0);
    DialogScript cancel({[&](HWND dialog) {
        SendDlgItemMessageA(dialog, IDC_PRINT_USING_FILES, BM_CLICK, 0, 0);
        return IDCANCEL;
    }});
    EXPECT_EQ(Command(IDM_PRINT_ALBUM), 0);
    // The choice was stored by the click itself, as the dialog was then cancelled and never
    // confirmed.
    EXPECT_EQ(scratch.ReadIni("Album", "PrintAlbumUsing"), "101");
    EXPECT_TRUE(Pages().empty());                  // nothing printed
    EXPECT_TRUE(shell.unexpected.boxes.empty());   // and nothing shown
    EXPECT_FALSE(IsBusy());
}

// A progress window that presses ESC as soon as printing reports.
LRESULT CALLBACK PressEscOnProgress(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posted, not sent: the message waits in the queue until the printing code reads it, as a real
    // key press would. A report of 0 is let pass, so the abort comes after some progress.
    if (message == SBM_PROGRESS && wParam > 0) PostMessageA(window, WMU_ABORT, 0, 0);
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(PrintAlbumTest, EscWhilePrintingAbortsWithoutAPageOrALeak) {
    MakeFixtureAlbum(scratch.dir, 31, 80, 60);
    HWND progress = MakeProgressWindow("PressEscOnProgress", PressEscOnProgress);
    // Taken with the album already open, so that handles the album itself holds do not look like a
    // leak.
    const int baseline = MemHandlesInUse();
    DialogScript script({[&](HWND) { return IDOK; }});
    // Called directly and not through the command, which would hide the error code and leave no
    // way to pass this progress window.
    EXPECT_EQ(PrintAlbum(progress, GetModuleHandleA(nullptr), nullptr, theAlbum.fileName), ERR_ABORTED);
    EXPECT_EQ(MemHandlesInUse(), baseline);
    EXPECT_FALSE(IsBusy());
    EXPECT_TRUE(Pages().empty());
    DestroyWindow(progress);
}

int dialogCalls = 0;
// Fails at each call; the counter only tells the first from the later ones. The first has to bring
// the saved settings, and a repeat must come without them.
BOOL WINAPI FailOnceWithPrinterGone(LPPRINTDLGA dialog) {
    ++dialogCalls;
    EXPECT_EQ(dialog->hDevMode, dialogCalls == 1 ? App.printerDevMode : nullptr);
    return FALSE;
}
// Asked after the dialog has failed, so the count is already 1 for the first failure. The 0 that
// follows is how the common dialogs report a cancel.
DWORD WINAPI PrinterGoneThenCancelled() { return dialogCalls == 1 ? PRINT_DIALOG_PRINTER_NOT_FOUND : 0; }
DWORD WINAPI DefaultDifferentThenFailed() {
    return dialogCalls == 1 ? PRINT_DIALOG_DEFAULT_DIFFERENT : 0x1001;
}

TEST_F(PrintAlbumTest, APrinterThatIsGoneIsForgottenAndTheDialogShownAgain) {
    MakeFixtureAlbum(scratch.dir, 2, 80, 60);
    struct Case {
        PrintDialogErrorCall error;
        UINT command;
        int calls;
        ErrorCode result;
    };
    // Print Album retries on 4107 only; Print Image and Printer Setup on 4108 too.
    const Case cases[] = {
        {PrinterGoneThenCancelled, IDM_PRINT_ALBUM, 2, ERR_ABORTED},
        {DefaultDifferentThenFailed, IDM_PRINT_ALBUM, 1, ERR_PRINT_DIALOG},
        {DefaultDifferentThenFailed, IDM_PRINT_IMAGE, 2, ERR_PRINT_DIALOG},
        {DefaultDifferentThenFailed, IDM_PRINTER_SETUP, 2, ERR_NONE},
    };
    for (const Case& c : cases) {
        // Plain blocks will do, as the fake dialog compares the handles and never reads them. Each
        // case needs new ones because a retry has dropped the old.
        App.printerDevMode = GlobalAlloc(GMEM_MOVEABLE, 64);
        App.printerDevNames = GlobalAlloc(GMEM_MOVEABLE, 64);
        dialogCalls = 0;
        SetPrintDialogCalls(FailOnceWithPrinterGone, c.error);
        testsupport::DialogAnswerer boxes(IDOK);
        // The command returns 0 whatever happened, so the outcome shows only in the number of
        // dialog calls and boxes.
        EXPECT_EQ(Command(c.command), 0);
        EXPECT_EQ(dialogCalls, c.calls);
        if (c.calls == 2) {
            EXPECT_EQ(App.printerDevMode, nullptr);
            EXPECT_EQ(App.printerDevNames, nullptr);
        }
        // 907 is shown, 100 is not.
        EXPECT_EQ(boxes.boxes.size(), c.result == ERR_PRINT_DIALOG ? 1u : 0u);
        // A case without a retry still holds its two blocks here; they are released before the
        // next case overwrites the handles.
        FreeSavedPrinterSettings();
    }
}

}  // namespace
