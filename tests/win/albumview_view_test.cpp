// The album view in the real main window: its grid, hit testing, painting
// from the thumbnail store, the cache, dragging, scrolling and the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/shell/mainwindow.h"

namespace {

class AlbumViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(shell.window, nullptr);
    }
    void SizeView(int width, int height) { SizeAlbumView(width, height); }
    void Album(int count) {
        MakeFixtureAlbum(scratch.dir, count);
        RefreshAlbumView();
    }
    static LPARAM CellPoint(int pageIndex, int dx = 50, int dy = 50) {
        const int columns = AlbumViewColumns();
        return MAKELPARAM((pageIndex % columns) * CELL_WIDTH + CELL_MARGIN + dx,
                          (pageIndex / columns) * CELL_HEIGHT + CELL_MARGIN + dy);
    }
    // A click: the release waits in the queue for the drag loop.
    void Click(LPARAM point) {
        PostMessageA(shell.window, WM_LBUTTONUP, 0, point);
        SendMessageA(App.albumView, WM_LBUTTONDOWN, MK_LBUTTON, point);
        PumpAll();
    }
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(AlbumViewTest, GridOfClientAreaAndGapsThatSelectNothing) {
    EXPECT_EQ(ColumnsForWidth(640), 6);
    EXPECT_EQ(RowsForHeight(400), 3);
    Album(20);
    SizeView(640, 400);
    ASSERT_EQ(AlbumViewColumns(), 6);
    ASSERT_EQ(AlbumViewRows(), 3);
    struct Case {
        int x, y, expected;
    } cases[] = {
        {4, 50, -1},                   // left margin
        {50, 4, -1},                   // top margin
        {5, 5, 0},                     // first pixel of the first cell
        {105, 110, 0},                 // its last pixel (x + 100, y + 105)
        {106, 50, -1},                 // the gap between two columns
        {109, 50, -1},
        {110, 50, 1},                  // second column
        {50, 111, -1},                 // the gap between two rows
        {50, 115, 6},                  // second row
        {6 * 105 + 5 + 2, 50, -1},     // the margin right of the last column
        {50, 3 * 110 + 5 + 10, -1},    // below the last row of the page
    };
    for (const Case& c : cases) EXPECT_EQ(HitTest(c.x, c.y), c.expected) << c.x << "," << c.y;

    theAlbum.current = 3;
    Click(MAKELPARAM(107, 50));
    Click(MAKELPARAM(50, 112));
    EXPECT_EQ(theAlbum.current, 3u);
    Click(CellPoint(7));
    EXPECT_EQ(theAlbum.current, 8u);
    EXPECT_EQ(theAlbum.changed, 0);  // a click without a move changes nothing
}

TEST_F(AlbumViewTest, FewerImagesThanCellsGiveAnEmptyScrollRange) {
    Album(5);
    SizeView(640, 400);
    EXPECT_EQ(theAlbum.scrollMaximum, 0);
    EXPECT_EQ(theAlbum.scrollPosition, 0);
    EXPECT_EQ(theAlbum.top, 1u);
    EXPECT_EQ(HitTest(CELL_MARGIN + 5 * CELL_WIDTH + 10, 20), -1);  // cell 6 holds no image
}

TEST_F(AlbumViewTest, CellsShowTheStoredThumbnailsFramedWithTheirCaptionArea) {
    Album(8);
    SizeView(640, 400);
    theAlbum.current = 2;
    InvalidateRect(App.albumView, nullptr, TRUE);
    UpdateWindow(App.albumView);
    int width = 0, height = 0;
    const std::vector<COLORREF> colors = ReadViewColors(App.albumView, &width, &height);
    auto at = [&](int x, int y) { return colors[(size_t)y * width + x]; };
    for (int k = 0; k < 8; ++k) {
        BYTE slot[THUMBNAIL_SLOT_SIZE];
        ASSERT_EQ(CopyThumbnail(slot, k), ERR_NONE);
        const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(slot);
        const int w = header->biWidth, h = header->biHeight;
        const int stride = (w + 3) & ~3;
        const int x = (k % 6) * 105 + 5, y = (k / 6) * 110 + 5;
        const int tx = x + 10 + (80 - w) / 2, ty = y + 5 + (80 - h) / 2;
        int mismatches = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column) {
                const BYTE value = slot[40 + (h - 1 - row) * stride + column];
                const RGBQUAD cube = ColorCubePalette()[value];
                if (at(tx + column, ty + row) != RGB(cube.rgbRed, cube.rgbGreen, cube.rgbBlue)) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << "cell " << k;
        EXPECT_EQ(at(x, y), RGB(0, 0, 0)) << "outline";
        EXPECT_EQ(at(x + 100, y + 105), RGB(0, 0, 0));
        EXPECT_EQ(at(x + 1, y + 1), RGB(255, 255, 255)) << "bevel";
        EXPECT_EQ(at(x + 99, y + 104), RGB(128, 128, 128));
        const COLORREF interior = k == 1 ? RGB(0, 0, 255) : RGB(192, 192, 192);
        EXPECT_EQ(at(x + 4, y + 4), interior) << "cell " << k;
        EXPECT_EQ(at(x + 97, y + 102), interior) << "cell " << k;
    }
    // Every visible cell has its bitmap, and the ninth page index none.
    for (int k = 0; k < 8; ++k) EXPECT_NE(CachedBitmap(k), nullptr);
    EXPECT_EQ(CachedBitmap(8), nullptr);
}

TEST_F(AlbumViewTest, ScrollingShiftsTheCacheInsteadOfRebuildingIt) {
    Album(40);
    SizeView(640, 400);
    UpdateWindow(App.albumView);
    HBITMAP secondRow = CachedBitmap(6);
    ASSERT_NE(secondRow, nullptr);
    SendMessageA(App.albumView, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(theAlbum.top, 7u);
    EXPECT_EQ(theAlbum.scrollPosition, 1);
    EXPECT_EQ(CachedBitmap(0), secondRow);
    // Page down stops at the last row: m = ceil((40 - 18) / 6) = 4.
    SendMessageA(App.albumView, WM_VSCROLL, SB_PAGEDOWN, 0);
    SendMessageA(App.albumView, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(theAlbum.scrollMaximum, 4);
    EXPECT_EQ(theAlbum.scrollPosition, 4);
    EXPECT_EQ(theAlbum.top, 25u);
    SendMessageA(App.albumView, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 0);
    EXPECT_EQ(theAlbum.top, 13u);
    SendMessageA(App.albumView, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 9), 0);  // out of range
    EXPECT_EQ(theAlbum.top, 13u);

    // A deleted image takes its bitmap along; the later ones move up.
    UpdateWindow(App.albumView);
    HBITMAP third = CachedBitmap(2);
    DropCachedBitmap(theAlbum.top + 1);
    EXPECT_EQ(CachedBitmap(1), third);
    FlushCache();
    EXPECT_EQ(CachedBitmap(1), nullptr);
}

TEST_F(AlbumViewTest, DraggingImageTwoOntoFiveShiftsTheOthers) {
    Album(7);
    SizeView(640, 400);
    const LPARAM target = CellPoint(4);
    PostMessageA(shell.window, WM_MOUSEMOVE, MK_LBUTTON, CellPoint(2));
    PostMessageA(shell.window, WM_MOUSEMOVE, MK_LBUTTON, target);
    PostMessageA(shell.window, WM_LBUTTONUP, 0, target);
    SendMessageA(App.albumView, WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(1));
    PumpAll();
    const std::vector<std::string> expected = {"image001.bmp", "image003.bmp", "image004.bmp", "image005.bmp",
                                               "image002.bmp", "image006.bmp", "image007.bmp"};
    EXPECT_EQ(AlbumFileNames(), expected);
    EXPECT_EQ(theAlbum.current, 5u);
    EXPECT_EQ(theAlbum.changed, 1);
    EXPECT_EQ(GetCapture(), nullptr);

    // A drop on a gap moves nothing.
    theAlbum.changed = 0;
    PostMessageA(shell.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(107, 50));
    PostMessageA(shell.window, WM_LBUTTONUP, 0, MAKELPARAM(107, 50));
    SendMessageA(App.albumView, WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(0));
    PumpAll();
    EXPECT_EQ(AlbumFileNames(), expected);
    EXPECT_EQ(theAlbum.changed, 0);
}

// True when the cells of the page show the thumbnails of images top, top + 1,
// ... at their centres (the cells fully inside the view's client area).
::testing::AssertionResult PageShowsTheAlbum(HWND view) {
    int width = 0, height = 0;
    const std::vector<COLORREF> colors = ReadViewColors(view, &width, &height);
    const int columns = AlbumViewColumns(), rows = AlbumViewRows();
    for (int k = 0; k < columns * rows && theAlbum.top + k <= theAlbum.count; ++k) {
        BYTE slot[THUMBNAIL_SLOT_SIZE];
        if (CopyThumbnail(slot, theAlbum.top + k - 1) != ERR_NONE) return ::testing::AssertionFailure() << "store";
        const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(slot);
        const int w = header->biWidth, h = header->biHeight, stride = (w + 3) & ~3;
        const int x = (k % columns) * CELL_WIDTH + CELL_MARGIN, y = (k / columns) * CELL_HEIGHT + CELL_MARGIN;
        const int tx = x + 10 + (80 - w) / 2 + w / 2, ty = y + 5 + (80 - h) / 2 + h / 2;
        if (tx >= width || ty >= height) continue;
        const RGBQUAD cube = ColorCubePalette()[slot[40 + (h - 1 - h / 2) * stride + w / 2]];
        const COLORREF shown = colors[(size_t)ty * width + tx];
        if (shown != RGB(cube.rgbRed, cube.rgbGreen, cube.rgbBlue))
            return ::testing::AssertionFailure() << "cell " << k << " does not show image " << theAlbum.top + k;
    }
    return ::testing::AssertionSuccess();
}

// Moving past the bottom or the top of the grid while dragging scrolls a page
// per mouse move; the drop goes to the cell under the last move, on the page
// shown then, and a last move on no cell drops nothing.
TEST_F(AlbumViewTest, DraggingPastTheEdgesScrollsByPagesAndDropsOnTheNewPage) {
    Album(40);
    // A main window large enough that no part of the view is clipped.
    SetWindowPos(shell.window, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOMOVE);
    SizeView(640, 400);  // 6 x 3 cells, scroll maximum ceil((40 - 18) / 6) = 4
    ASSERT_EQ(AlbumViewRows(), 3);
    ASSERT_EQ(theAlbum.scrollMaximum, 4);
    std::vector<std::string> order = AlbumFileNames();
    const LPARAM below = MAKELPARAM(200, 3 * CELL_HEIGHT + 30);  // under the last row (y > 330)
    const LPARAM above = MAKELPARAM(200, 2);                     // over the first row (y < 5)
    const LPARAM gap = MAKELPARAM(107, 50);                      // between two columns
    const LPARAM margin = MAKELPARAM(6 * CELL_WIDTH + CELL_MARGIN + 2, 50);  // right of the last column
    struct Drag {
        const char* what;
        int pressed;                // page index pressed
        std::vector<LPARAM> moves;  // the last one is where the button goes up
        DWORD top;                  // the page afterwards
        LONG position;
        int from, to;               // album indices of the move, or -1
    };
    const Drag drags[] = {
        // Gaps and margins scroll nothing; one move below is one page down;
        // the release below the grid drops nothing.
        {"down one page, no drop", 1, {gap, margin, below}, 19, 3, -1, -1},
        // The page only goes as far as the last row, then stays; the drop on
        // the first cell of that page puts image 23 at place 25.
        {"down to the end, drop", 4, {below, below, CellPoint(0)}, 25, 4, 22, 24},
        // A full page up, and the drop on the second cell of the page shown then.
        {"up one page, drop", 0, {above, CellPoint(1)}, 7, 1, 24, 7},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.what);
        theAlbum.changed = 0;
        for (LPARAM point : drag.moves) PostMessageA(shell.window, WM_MOUSEMOVE, MK_LBUTTON, point);
        PostMessageA(shell.window, WM_LBUTTONUP, 0, drag.moves.back());
        const DWORD pressedImage = theAlbum.top + drag.pressed;
        SendMessageA(App.albumView, WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(drag.pressed));
        PumpAll();
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(theAlbum.top, drag.top);
        EXPECT_EQ(theAlbum.scrollPosition, drag.position);
        EXPECT_EQ(GetScrollPos(App.albumView, SB_VERT), drag.position);
        if (drag.from >= 0) {
            ASSERT_EQ((DWORD)drag.from, pressedImage - 1);
            const std::string moved = order[drag.from];
            order.erase(order.begin() + drag.from);
            order.insert(order.begin() + drag.to, moved);
            EXPECT_EQ(theAlbum.current, (DWORD)drag.to + 1);
            EXPECT_EQ(theAlbum.changed, 1);
        } else {
            EXPECT_EQ(theAlbum.current, pressedImage);  // the press still selects
            EXPECT_EQ(theAlbum.changed, 0);
        }
        EXPECT_EQ(AlbumFileNames(), order);
        EXPECT_TRUE(PageShowsTheAlbum(App.albumView));
    }
}

TEST_F(AlbumViewTest, RightButtonSelectsAndDoubleClicksPostViewAndEdit) {
    Album(4);
    SizeView(640, 400);
    SendMessageA(App.albumView, WM_RBUTTONDOWN, MK_RBUTTON, CellPoint(3));
    EXPECT_EQ(theAlbum.current, 4u);
    SendMessageA(App.albumView, WM_LBUTTONDBLCLK, MK_LBUTTON, CellPoint(3));
    SendMessageA(App.albumView, WM_RBUTTONDBLCLK, MK_RBUTTON, CellPoint(3));
    SendMessageA(App.albumView, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));  // on no cell
    std::vector<WPARAM> posted;
    MSG message;
    while (PeekMessageA(&message, shell.window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) posted.push_back(message.wParam);
    EXPECT_EQ(posted, (std::vector<WPARAM>{IDM_VIEW_IMAGE, IDM_EDIT_USING_1}));
}

TEST_F(AlbumViewTest, KeysMoveTheCurrentImageAndEndShowsTheLastOfAHundred) {
    Album(100);
    SizeView(640, 400);
    auto key = [&](WPARAM k) { return SendMessageA(shell.window, WM_KEYDOWN, k, 0); };
    EXPECT_EQ(key(VK_RIGHT), 1);
    EXPECT_EQ(theAlbum.current, 2u);
    key(VK_DOWN);
    EXPECT_EQ(theAlbum.current, 8u);
    key(VK_LEFT);
    EXPECT_EQ(theAlbum.current, 7u);
    key(VK_NEXT);
    EXPECT_EQ(theAlbum.current, 25u);
    EXPECT_LE(theAlbum.top, 25u);
    EXPECT_GT(theAlbum.top + 18, 25u);
    key(VK_UP);
    key(VK_UP);
    key(VK_UP);
    key(VK_UP);
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(theAlbum.top, 1u);
    key(VK_END);
    EXPECT_EQ(theAlbum.current, 100u);
    EXPECT_EQ(theAlbum.top, 85u);  // the page stops at the end: 85 + 18 > 100
    EXPECT_EQ(theAlbum.scrollPosition, 14);
    EXPECT_EQ(theAlbum.scrollMaximum, 14);
    key(VK_RIGHT);
    EXPECT_EQ(theAlbum.current, 100u);
    key(VK_HOME);
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(theAlbum.top, 1u);
    EXPECT_EQ(key('Q'), 0);
    EXPECT_EQ(key(VK_RETURN), 1);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, shell.window, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(message.wParam, (WPARAM)IDM_EDIT_USING_1);
}

// After any key or click exactly one cell shows the selection colour: the
// current image's. The cells are read as drawn, without a repaint first, and
// again after scrolling a line down and up (which moves drawn rows as they are).
TEST_F(AlbumViewTest, AfterEveryKeyOnlyTheCurrentCellIsHighlighted) {
    Album(200);
    SizeView(640, 400);  // 6 x 3 cells
    auto highlighted = [&]() {
        WindowPixels pixels(App.albumView);
        std::vector<DWORD> numbers;
        for (int k = 0; k < AlbumViewColumns() * AlbumViewRows(); ++k) {
            const int x = (k % AlbumViewColumns()) * CELL_WIDTH + CELL_MARGIN;
            const int y = (k / AlbumViewColumns()) * CELL_HEIGHT + CELL_MARGIN;
            if (pixels.At(x + INNER_LEFT + 1, y + INNER_TOP + 1) == RGB(0, 0, 255) ||
                pixels.At(x + INNER_RIGHT - 1, y + INNER_BOTTOM - 1) == RGB(0, 0, 255))
                numbers.push_back(theAlbum.top + k);
        }
        return numbers;
    };
    auto expectOnlyCurrent = [&](const std::string& what) {
        EXPECT_EQ(highlighted(), std::vector<DWORD>{theAlbum.current}) << what;
        // A line away and back (up and down at the end of the album).
        const bool atEnd = theAlbum.scrollPosition == theAlbum.scrollMaximum;
        SendMessageA(App.albumView, WM_VSCROLL, atEnd ? SB_LINEUP : SB_LINEDOWN, 0);
        SendMessageA(App.albumView, WM_VSCROLL, atEnd ? SB_LINEDOWN : SB_LINEUP, 0);
        PumpAll();
        EXPECT_EQ(highlighted(), std::vector<DWORD>{theAlbum.current}) << what << ", scrolled a line and back";
    };
    const struct {
        WPARAM key;
        const char* name;
    } keys[] = {{VK_LEFT, "Left"}, {VK_RIGHT, "Right"}, {VK_UP, "Up"},     {VK_DOWN, "Down"},
                {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},  {VK_HOME, "Home"}, {VK_END, "End"}};
    for (int row = 0; row < 3; ++row) {
        for (const auto& key : keys) {
            SendMessageA(App.albumView, WM_VSCROLL, SB_THUMBPOSITION | (5 << 16), 0);  // a page in the middle
            PumpAll();
            Click(CellPoint(row * 6 + 2));
            const std::string what = std::string(key.name) + " from row " + std::to_string(row + 1);
            expectOnlyCurrent("click before " + what);
            SendMessageA(shell.window, WM_KEYDOWN, key.key, 0);
            PumpAll();
            expectOnlyCurrent(what);
        }
    }
    for (int press = 0; press < 20; ++press) {
        SendMessageA(shell.window, WM_KEYDOWN, VK_NEXT, 0);
        PumpAll();
        expectOnlyCurrent("Page Down " + std::to_string(press + 1));
    }
}

// A name wider than its cell is cut at the cell's inner area, the current
// one's band too, and the current caption's text contrasts with its band.
TEST_F(AlbumViewTest, CaptionsStayInsideTheirCellsAndReadOnTheSelection) {
    EmptyAlbum();
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        const std::string path = scratch.dir + "\\a_caption_far_wider_than_its_cell_" + std::to_string(i) + ".bmp";
        WriteSolidBmp(path, 16, 12, FixtureColor(i));
        paths.push_back(path);
    }
    AddFilesToAlbum(paths);
    theAlbum.current = 2;
    SizeView(640, 400);
    InvalidateRect(App.albumView, nullptr, TRUE);
    UpdateWindow(App.albumView);
    auto check = [&](const std::string& what) {
        WindowPixels pixels(App.albumView);
        for (int k = 0; k < 3; ++k) {
            const int x = k * CELL_WIDTH + CELL_MARGIN, y = CELL_MARGIN;
            // The gap between this frame and the next stays background; the
            // frame's bevel keeps its colours beside the caption.
            for (int gapX = x + FRAME_RIGHT + 1; gapX < x + CELL_WIDTH; ++gapX)
                for (int row = y + CAPTION_TOP; row < y + CAPTION_TOP + 12; ++row)
                    ASSERT_EQ(pixels.At(gapX, row), RGB(192, 192, 192)) << what << ": gap of cell " << k << " at " << gapX;
            for (int row = y + CAPTION_TOP; row < y + CAPTION_TOP + 12; ++row) {
                ASSERT_EQ(pixels.At(x + 1, row), RGB(255, 255, 255)) << what << ": left bevel of cell " << k;
                ASSERT_EQ(pixels.At(x + FRAME_RIGHT - 1, row), RGB(128, 128, 128)) << what << ": right bevel of cell " << k;
            }
        }
        // On the dark blue band the text is white, on grey black.
        int white = 0, black = 0;
        for (int cx = CELL_WIDTH + CELL_MARGIN + INNER_LEFT; cx < CELL_WIDTH + CELL_MARGIN + INNER_RIGHT; ++cx)
            for (int row = CELL_MARGIN + CAPTION_TOP; row < CELL_MARGIN + CAPTION_TOP + 12; ++row) {
                const COLORREF color = pixels.At(cx, row);
                white += color == RGB(255, 255, 255);
                black += color == RGB(0, 0, 0);
            }
        EXPECT_GT(white, 0) << what;
        EXPECT_EQ(black, 0) << what;
    };
    check("drawn");
    SendMessageA(shell.window, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageA(shell.window, WM_KEYDOWN, VK_RIGHT, 0);
    PumpAll();
    check("after the selection moved away and back");
}

TEST_F(AlbumViewTest, ResizingKeepsTheCurrentImageInTheFirstRow) {
    Album(100);
    SizeView(640, 400);
    theAlbum.current = 50;
    RefreshAlbumView();
    EXPECT_EQ(theAlbum.top, 49u);
    SizeView(535, 400);  // five columns
    ASSERT_EQ(AlbumViewColumns(), 5);
    EXPECT_EQ(theAlbum.top, 46u);
    EXPECT_LT(theAlbum.current, theAlbum.top + 5);
    SizeView(640, 180);  // one row
    EXPECT_EQ(theAlbum.top, 49u);
    // Near the end the last page wins over the first row.
    theAlbum.current = 99;
    SizeView(640, 400);
    EXPECT_EQ(theAlbum.top, 85u);
}

// A 16-colour display does not exist under Wine; the view is told the
// display has 4 bits and draws through 4-bit device bitmaps.
TEST_F(AlbumViewTest, SixteenColourDisplaysGetErrorDiffusedBitmaps) {
    Album(3);
    SizeView(640, 400);
    ForceDisplayBitsPerPixel(4);
    FlushCache();
    InvalidateRect(App.albumView, nullptr, TRUE);
    UpdateWindow(App.albumView);
    WindowPixels pixels(App.albumView);
    const RGBQUAD* palette = SixteenColorOutputPalette();
    auto inPalette = [&](COLORREF color) {
        for (int i = 0; i < 16; ++i)
            if (RGB(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue) == color) return true;
        return false;
    };
    // Fixture thumbnails are 16 x 12 at (x + 42, y + 39).
    int outside = 0;
    for (int k = 0; k < 3; ++k) {
        const int x = k * 105 + 5 + 42, y = 5 + 39;
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 16; ++column)
                if (!inPalette(pixels.At(x + column, y + row))) ++outside;
        EXPECT_NE(CachedBitmap(k), nullptr);
    }
    EXPECT_EQ(outside, 0);

    // Without the colour lookup file the 4-bit bitmaps cannot be built: the
    // cells keep frame and interior but show neither picture nor caption.
    SetColorLookupFilePath((scratch.dir + "\\missing.dat").c_str());
    FlushCache();
    InvalidateRect(App.albumView, nullptr, TRUE);
    UpdateWindow(App.albumView);
    WindowPixels bare(App.albumView);
    ForceDisplayBitsPerPixel(0);
    int drawn = 0;
    for (int yy = 5 + 3; yy < 5 + 103; ++yy)
        for (int xx = 105 + 5 + 3; xx < 105 + 5 + 98; ++xx)
            if (bare.At(xx, yy) != RGB(192, 192, 192)) ++drawn;
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(bare.At(105 + 5, 5), RGB(0, 0, 0));
    EXPECT_EQ(CachedBitmap(1), nullptr);
}

}  // namespace
