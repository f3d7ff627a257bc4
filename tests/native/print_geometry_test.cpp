// The page arithmetic of album and image printing.
#include <gtest/gtest.h>

#include <vector>

#include "thumbkp/formats/image.h"
#include "thumbkp/view/printgeometry.h"

namespace {

// Checks the arithmetic that turns page metrics and picture sizes into printed positions, from the
// album grid to the pieces of a bitmap handed to the device. Most tests walk a table of inputs
// with hand-computed results. The album grid feeds the page range, while a printed size in
// hundredths of an inch becomes a device rectangle, which is then cut into chunks band by band.
// The page shared by many cases is 2400 x 3150 pixels at 300 dpi, or 8 x 10.5 inches.
constexpr PageMetrics LETTER_300 = {2400, 3150, 300, 300};

// A cell is one inch and its gap half an inch, so the pitch is 450 pixels. The width gives 2400 /
// 450 = 5 columns. One inch comes off the height first, leaving 2850 / 450 = 6 rows. Entry 31 no
// longer fits the 30 cells and opens a second page.
TEST(PrintAlbumPage, LetterAt300DpiHoldsThirtyOneInchCells) {
    AlbumPageGeometry g;
    ASSERT_EQ(ComputeAlbumPage(LETTER_300, 31, &g), ERR_NONE);
    EXPECT_EQ(g.cellWidth, 300);
    EXPECT_EQ(g.cellHeight, 300);
    EXPECT_EQ(g.gapX, 150);
    EXPECT_EQ(g.gapY, 150);
    EXPECT_EQ(g.columns, 5);
    EXPECT_EQ(g.rows, 6);
    EXPECT_EQ(g.cellsPerPage, 30u);
    EXPECT_EQ(g.pages, 2u);
    const POINT first = AlbumCellCorner(g, 0, 0);
    const POINT last = AlbumCellCorner(g, 4, 5);
    EXPECT_EQ(first.x, 150);
    EXPECT_EQ(first.y, 150);
    // The gap stands before its cell, so column 4 starts at 1950 and ends at 2250, inside the 2400
    // pixels.
    EXPECT_EQ(last.x, 4 * 450 + 150);
    EXPECT_EQ(last.y, 5 * 450 + 150);
    EXPECT_LE(last.x + g.cellWidth, LETTER_300.width);
}

TEST(PrintAlbumPage, PageCountsAndPagesWithoutRoom) {
    struct Case {
        PageMetrics page;
        DWORD count;
        ErrorCode result;
        DWORD pages;
    };
    const Case cases[] = {
        {LETTER_300, 0, ERR_NONE, 0},
        {LETTER_300, 30, ERR_NONE, 1},
        {LETTER_300, 60, ERR_NONE, 2},
        {LETTER_300, 61, ERR_NONE, 3},
        {{600, 1650, 150, 150}, 13, ERR_NONE, 2},  // 2 columns, 6 rows
        {{0, 3150, 300, 300}, 1, ERR_PRINT_NO_RESOLUTION, 0},
        {{2400, 3150, 0, 300}, 1, ERR_PRINT_NO_RESOLUTION, 0},
        {{2400, 3150, 300, 0}, 1, ERR_PRINT_NO_RESOLUTION, 0},
        {{400, 3150, 300, 300}, 1, ERR_PRINT_NO_RESOLUTION, 0},  // narrower than a cell and its gap
        {{2400, 500, 300, 300}, 1, ERR_PRINT_NO_RESOLUTION, 0},  // no row below the header
    };
    for (const Case& c : cases) {
        AlbumPageGeometry g;
        const ErrorCode result = ComputeAlbumPage(c.page, c.count, &g);
        EXPECT_EQ(result, c.result) << c.page.width << "x" << c.page.height << " count " << c.count;
        // Refused pages must not reach the divisions below: a resolution of 0 makes the pitch 0,
        // and a page too narrow or too low makes perPage 0.
        if (result != ERR_NONE) continue;
        // Works the grid out a second time from the metrics. At 150 dpi the pitch is 225, so 600 x
        // 1650 gives 2 columns and 1500 / 225 = 6 rows, 12 cells.
        const DWORD perPage = (DWORD)(c.page.width / (c.page.dpiX * 3 / 2)) *
                              (DWORD)((c.page.height - c.page.dpiY) / (c.page.dpiY * 3 / 2));
        EXPECT_EQ(g.cellsPerPage, perPage);
        // Rounds up: 60 entries give 89 / 30 = 2 pages, 61 give 90 / 30 = 3, and none give 29 / 30
        // = 0.
        EXPECT_EQ(g.pages, (c.count + perPage - 1) / perPage);
    }
}

// Pages count from 1 and entries from 0, so page n starts at entry (n - 1) * 30. Of 95 entries,
// pages 2 to 3 hold 60 starting at entry 30, and page 4 holds the remaining 5.
TEST(PrintAlbumRange, PagesToEntries) {
    struct Case {
        DWORD count, from, to;
        ErrorCode result;
        DWORD firstPage, lastPage, firstEntry, entryCount;
    };
    const Case cases[] = {
        {31, 0, 0, ERR_NONE, 1, 2, 0, 31},       // no range: all
        {31, 1, 1, ERR_NONE, 1, 1, 0, 30},
        {31, 2, 9999, ERR_NONE, 2, 2, 30, 1},    // To cut to the last page
        {31, 1, 9999, ERR_NONE, 1, 2, 0, 31},
        {31, 3, 9, ERR_ABORTED, 0, 0, 0, 0},     // starts after the last page
        {31, 2, 1, ERR_ABORTED, 0, 0, 0, 0},
        {95, 2, 3, ERR_NONE, 2, 3, 30, 60},
        {95, 4, 4, ERR_NONE, 4, 4, 90, 5},
    };
    for (const Case& c : cases) {
        AlbumPageGeometry g;
        ASSERT_EQ(ComputeAlbumPage(LETTER_300, c.count, &g), ERR_NONE);
        AlbumPrintRange r;
        EXPECT_EQ(ComputeAlbumPrintRange(g, c.count, c.from, c.to, &r), c.result) << c.from << ".." << c.to;
        // These checks also run for ERR_ABORTED, because a refused range has to come back as
        // zeros.
        EXPECT_EQ(r.firstPage, c.firstPage);
        EXPECT_EQ(r.lastPage, c.lastPage);
        EXPECT_EQ(r.firstEntry, c.firstEntry);
        EXPECT_EQ(r.entryCount, c.entryCount);
    }
}

// Both placements keep the proportions and centre the result with truncated halves: 80 x 60
// becomes 300 x 225 with (300 - 225) / 2 = 37 above it. Thumbnails are enlarged to reach the cell
// edge, but images are only ever reduced, so 200 x 100 keeps its size.
TEST(PrintAlbumCells, ThumbnailsSpanTheCellAndImagesKeepTheirPixels) {
    struct Case {
        bool thumbnail;
        LONG width, height;
        CellPlacement expected;
    };
    const Case cases[] = {
        {true, 80, 60, {0, 37, 300, 225}},
        {true, 80, 80, {0, 0, 300, 300}},
        {true, 1, 80, {148, 0, 3, 300}},    // trunc(1 / 80 * 300) = 3
        {true, 45, 80, {66, 0, 168, 300}},  // trunc(168.75)
        {false, 200, 100, {50, 100, 200, 100}},
        {false, 300, 300, {0, 0, 300, 300}},
        {false, 600, 300, {0, 75, 300, 150}},
        {false, 400, 1200, {100, 0, 100, 300}},  // wider, then still higher
        {false, 900, 1200, {37, 0, 225, 300}},   // 900 -> 300 x 400 -> 225 x 300
        {false, 30000, 1, {0, 149, 300, 1}},     // never thinner than a pixel
    };
    for (const Case& c : cases) {
        const CellPlacement p = c.thumbnail ? PlaceThumbnail(c.width, c.height, 300, 300)
                                            : PlaceCellImage(c.width, c.height, 300, 300);
        EXPECT_EQ(p.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(p.top, c.expected.top) << c.width << "x" << c.height;
        EXPECT_EQ(p.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(p.height, c.expected.height) << c.width << "x" << c.height;
    }
}

TEST(PrintImageSize, SixHundredFortyPixelsSpanThePage) {
    struct Case {
        LONG width, height;
        PageMetrics page;
        float wf, hf;
        LONG hundredthsWide, hundredthsHigh;
    };
    const Case cases[] = {
        {640, 480, LETTER_300, 1.0f, 0.5714286f, 800, 600},
        {1280, 960, LETTER_300, 1.0f, 0.5714286f, 800, 600},
        {320, 1200, LETTER_300, 0.35f, 1.0f, 280, 1050},
        {320, 240, LETTER_300, 0.5f, 0.2857143f, 400, 300},
        {640, 480, {600, 780, 72, 72}, 1.0f, 0.5769231f, 833, 625},
    };
    for (const Case& c : cases) {
        const PrintedSize s = ComputePrintedSize(c.width, c.height, c.page);
        EXPECT_NEAR(s.widthShare, c.wf, 1e-5) << c.width << "x" << c.height;
        EXPECT_NEAR(s.heightShare, c.hf, 1e-5) << c.width << "x" << c.height;
        // Sizes are whole hundredths of an inch, so one unit either way is left for rounding.
        EXPECT_NEAR(s.width, c.hundredthsWide, 1) << c.width << "x" << c.height;
        EXPECT_NEAR(s.height, c.hundredthsHigh, 1) << c.width << "x" << c.height;
    }
}

TEST(PrintImageSize, StaysOnThePageAtEveryResolution) {
    // Whole pixels per hundredth of an inch would divide by zero below 100
    // dpi and print 20 per cent beyond the page at 360 dpi.
    const PageMetrics pages[] = {LETTER_300, {576, 756, 72, 72}, {2880, 3780, 360, 360}, {5760, 7560, 720, 720},
                                 {2880, 3780, 360, 180}, {960, 1260, 120, 120}, {599, 777, 75, 75}};
    const LONG images[][2] = {{640, 480}, {4000, 100}, {100, 4000}, {641, 1}, {1, 1}, {2000, 2000}};
    for (const PageMetrics& page : pages) {
        for (const auto& image : images) {
            const PrintedSize s = ComputePrintedSize(image[0], image[1], page);
            DeviceRectangle device;
            // Goes through the device conversion as well, since rounding in either step could push
            // the image over the page edge.
            ASSERT_EQ(ToDeviceRectangle(0, 0, s.width, s.height, page.dpiX, page.dpiY, &device), ERR_NONE);
            EXPECT_LE(device.width, page.width) << page.dpiX << " dpi, " << image[0] << "x" << image[1];
            EXPECT_LE(device.height, page.height) << page.dpiX << " dpi, " << image[0] << "x" << image[1];
            EXPECT_LE(s.widthShare, 1.0f);
            EXPECT_LE(s.heightShare, 1.0f);
            // Only images at least 640 wide and no higher than wide must fill the width, as the
            // page height never limits them here. The slack of dpiX / 50 is two hundredths of an
            // inch, 6 pixels at 300 dpi.
            if (image[0] >= 640 && image[0] >= image[1]) {
                EXPECT_GE(device.width, page.width - page.dpiX / 50);  // the full width
            }
        }
    }
    // Without a resolution the size is zero instead of a division by zero.
    const PrintedSize none = ComputePrintedSize(640, 480, {2400, 3150, 0, 0});
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
}

TEST(PrintDibChunks, AboutSixtyFourThousandBytesAndNeverMore) {
    struct Case {
        int bits;
        LONG bandWidth;
        LONG rows;
    };
    const Case cases[] = {
        {1, 2400, 213},   // 300 bytes a row
        {8, 2400, 26},    // trunc(26.67)
        {24, 2400, 8},    // 7200 bytes a row
        {4, 800, 160},
        {1, 2401, 210},   // 304 bytes a row with its padding: 213 would be 64752 bytes
        {24, 30000, 1},   // one row is more than a chunk: still one row
        {8, 1, 16000},
    };
    for (const Case& c : cases) {
        const LONG rows = ChunkRows(c.bits, c.bandWidth);
        EXPECT_EQ(rows, c.rows) << c.bits << " bits, " << c.bandWidth;
        // A single row above the limit cannot be split further, so the byte check leaves it out.
        if (RowStride64(c.bandWidth, c.bits) <= 64000) {
            EXPECT_LE(rows * RowStride64(c.bandWidth, c.bits), 64000u);
        }
    }
}

// Walks every band of a page and checks that each device row of the image
// rectangle is drawn exactly once, each chunk within bounds and in 64000 bytes.
void CheckBands(const DeviceRectangle& device, LONG imageWidth, LONG imageHeight, int bits,
                const std::vector<BandRectangle>& bands) {
    // One counter for each device row, indexed from the top of the image rectangle.
    std::vector<int> drawn((size_t)device.height * 1, 0);
    for (const BandRectangle& band : bands) {
        BandChunks chunks(device, imageWidth, imageHeight, bits, band);
        BandChunk c;
        int guard = 0;
        while (chunks.Next(&c)) {
            // Ends the walk if Next stops advancing, which would otherwise hang the test.
            ASSERT_LT(++guard, 100000);
            EXPECT_GE(c.imageLeft, 0);
            EXPECT_GE(c.imageBottom, 0);
            // When enlarging, a chunk can cover less than one image row and must still take a
            // whole one. With 3 rows spread over 1800, a chunk of 8 device rows is far below the
            // 600 that one image row fills.
            EXPECT_GE(c.imageWidth, 1);
            EXPECT_GE(c.imageHeight, 1);
            EXPECT_LE(c.imageLeft + c.imageWidth, imageWidth);
            EXPECT_LE(c.imageBottom + c.imageHeight, imageHeight);
            // The limit applies to the stretched bitmap, so it is measured with the device width.
            EXPECT_LE(RowStride64(c.deviceWidth, bits) * c.deviceHeight, 64000u);
            EXPECT_GE(c.deviceTop, device.top);
            EXPECT_LE(c.deviceTop + c.deviceHeight, device.top + device.height);
            EXPECT_GE(c.deviceTop, band.top);
            EXPECT_LE(c.deviceTop + c.deviceHeight, band.bottom);
            for (LONG y = c.deviceTop; y < c.deviceTop + c.deviceHeight; ++y) ++drawn[y - device.top];
        }
    }
    // 0 means a gap between chunks or bands, 2 an overlap. The bands passed in must therefore
    // cover the rectangle without overlapping.
    for (size_t y = 0; y < drawn.size(); ++y) ASSERT_EQ(drawn[y], 1) << "device row " << y;
}

// Cuts the page into full-width bands whose bottom is exclusive. The last one is shortened to the
// page: strips of 100 on 3150 rows end with 3100 to 3150. The strip height must be positive or the
// loop never ends.
std::vector<BandRectangle> Strips(LONG width, LONG height, LONG strip) {
    std::vector<BandRectangle> bands;
    for (LONG top = 0; top < height; top += strip) bands.push_back({0, top, width, std::min(top + strip, height)});
    return bands;
}

TEST(PrintDibChunks, EveryDeviceRowOnceWhateverTheBands) {
    const DeviceRectangle page = {0, 0, 2400, 1800};
    CheckBands(page, 640, 480, 8, {{0, 0, 2400, 3150}});
    CheckBands(page, 640, 480, 24, Strips(2400, 3150, 100));
    CheckBands(page, 640, 480, 1, Strips(2400, 3150, 333));
    CheckBands(page, 64, 3, 24, Strips(2400, 3150, 512));      // enlarged 600 times
    CheckBands(page, 5000, 4000, 4, Strips(2400, 3150, 97));   // reduced
    // The first strip, rows 0 to 250, ends above the image at row 300 and adds nothing.
    CheckBands({75, 300, 1200, 900}, 320, 240, 8, Strips(2400, 3150, 250));  // placed away from the corner
}

// Edges are exclusive: a band starting at row 900 or column 1200 only touches the 1200 x 900
// image. The last band is empty.
TEST(PrintDibChunks, ABandBesideOrOutsideTheImageDrawsNothing) {
    const DeviceRectangle device = {0, 0, 1200, 900};
    for (const BandRectangle band : {BandRectangle{0, 900, 2400, 3150}, BandRectangle{1200, 0, 2400, 900}, BandRectangle{0, 0, 0, 0}}) {
        BandChunks chunks(device, 640, 480, 8, band);
        BandChunk c;
        EXPECT_FALSE(chunks.Next(&c));
    }
}

TEST(PrintDib, DeviceRectangleFromHundredths) {
    DeviceRectangle d;
    ASSERT_EQ(ToDeviceRectangle(0, 0, 800, 600, 300, 300, &d), ERR_NONE);
    EXPECT_EQ(d.width, 2400);
    EXPECT_EQ(d.height, 1800);
    // The first argument is the top and the second the left. Unequal resolutions show it: left is
    // 50 * 360 / 100 = 180 and top is 100 * 180 / 100 = 180.
    ASSERT_EQ(ToDeviceRectangle(100, 50, 200, 100, 360, 180, &d), ERR_NONE);
    EXPECT_EQ(d.left, 180);
    EXPECT_EQ(d.top, 180);
    EXPECT_EQ(d.width, 720);
    EXPECT_EQ(d.height, 180);
    // The width still held 720 from the call before, so the 0 shows that a refused call clears the
    // result.
    EXPECT_EQ(ToDeviceRectangle(0, 0, -1, 100, 300, 300, &d), ERR_BAD_ARGUMENT);
    EXPECT_EQ(d.width, 0);
}

}  // namespace
