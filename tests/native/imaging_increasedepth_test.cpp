// Depth increase, grey copies, the standard grey order, the display palette
// and the black-and-white canvases.
#include <algorithm>

#include "support/imagefixtures.h"
#include "thumbkp/imaging/canvas.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/increasedepth.h"

using namespace imagingtest;

namespace {

// Builds small images from a colour table and a pixel function, runs one depth, grey, palette or
// canvas operation on them and reads the result back through ImageView. An operation may hand back
// a new handle, which goes through Keep, or work in place, as NormalizeGreyImage does. Where a
// source must stay untouched, its view is taken before the call and the blocks are compared
// afterwards. Rows in a view count from the bottom, which decides where the border and page tests
// expect the picture.
class IncreaseDepthTest : public ImagingTest {};

// Distinct, recognisable colours for a table of `count` entries.
std::vector<RGBQUAD> Colourful(DWORD count) {
    std::vector<RGBQUAD> colors;
    // Entry 0 is (1, 255, 0) and entry 1 is (8, 254, 3). Green falls by one per entry, so no two
    // of up to 256 entries are equal and a swapped index shows up as a wrong colour.
    for (DWORD i = 0; i < count; ++i) colors.push_back(Quad(BYTE(i * 7 + 1), BYTE(255 - i), BYTE(i * 3)));
    return colors;
}

// The modulus keeps the index inside the table: at 4 bits, pixel (2, 3) gives 6 + 15 = 21, so
// index 5. At 1 bit both factors are odd, which makes a checkerboard.
DWORD IndexPattern(DWORD bits, DWORD x, DWORD y) { return (x * 3 + y * 5) % (1u << bits); }

TEST_F(IncreaseDepthTest, EveryPixelKeepsItsColourAtEachPromotion) {
    for (DWORD bits : {1u, 4u, 8u}) {
        for (int target : {4, 8, 24}) {
            // Leaves the six real promotions, 1 to 4, 8 and 24, 4 to 8 and 24, and 8 to 24. For
            // the skipped pairs the function returns the source itself, which would fail the
            // inequality below.
            if (DWORD(target) <= bits) continue;
            SCOPED_TRACE(testing::Message() << bits << " to " << target << " bits");
            const std::vector<RGBQUAD> colors = Colourful(1u << bits);
            // Eleven pixels fill no whole number of 4-byte units at the three target depths (6, 11
            // and 33 bytes), so the padding check has bytes to look at.
            ImageHandle source = Make(11, 6, bits, colors, [&](DWORD x, DWORD y) { return IndexPattern(bits, x, y); });
            const ImageView before = View(source);
            ImageHandle promoted = Keep(IncreaseColorDepth(nullptr, source, target));
            ASSERT_NE(promoted, nullptr);
            ASSERT_NE(promoted, source);
            EXPECT_EQ(View(source).block, before.block);
            EXPECT_EQ(MemLockCount(promoted), 0);
            const ImageView out = View(promoted);
            EXPECT_EQ(out.bits(), DWORD(target));
            EXPECT_EQ(out.header().biSizeImage, out.stride() * 6);
            EXPECT_EQ(out.header().biClrUsed, target == 24 ? 0u : (1u << target));
            EXPECT_EQ(out.header().biClrImportant, out.header().biClrUsed);
            EXPECT_TRUE(out.paddingIsZero());
            if (target != 24) {
                // The old entries first, the rest black.
                for (DWORD i = 0; i < (1u << target); ++i) {
                    const RGBQUAD expected = i < colors.size() ? colors[i] : Quad(0, 0, 0);
                    // Compares four bytes, so the reserved byte of an entry has to match as well.
                    EXPECT_EQ(std::memcmp(&out.color(i), &expected, 4), 0) << "entry " << i;
                }
            }
            for (DWORD y = 0; y < 6; ++y)
                for (DWORD x = 0; x < 11; ++x) {
                    ASSERT_EQ(out.shown(x, y), before.shown(x, y)) << x << "," << y;
                    // A 24-bit pixel holds a colour and not an index, so raw values can only be
                    // compared between palette images.
                    if (target != 24) {
                        ASSERT_EQ(out.pixel(x, y), before.pixel(x, y));
                    }
                }
        }
    }
}

TEST_F(IncreaseDepthTest, SameOrGreaterDepthHandsBackTheImageAndBadTargetsFail) {
    ImageHandle eight = Make(4, 4, 8, GreyColors(256), [](DWORD x, DWORD) { return x; });
    ImageHandle full = Make(4, 4, 24, {}, [](DWORD x, DWORD) { return x; });
    // Read after both images exist, so that their own allocations are not counted against the six
    // calls below.
    const uint64_t calls = HeapAllocationCalls();
    EXPECT_EQ(IncreaseColorDepth(nullptr, eight, 8), eight);
    EXPECT_EQ(IncreaseColorDepth(nullptr, eight, 4), eight);
    EXPECT_EQ(IncreaseColorDepth(nullptr, full, 24), full);
    // 1 is below the image's 8 bits just as 4 is, yet it fails instead of returning the image: a
    // target must be 4, 8 or 24 before the depths are compared.
    EXPECT_EQ(IncreaseColorDepth(nullptr, eight, 1), nullptr);
    EXPECT_EQ(IncreaseColorDepth(nullptr, eight, 16), nullptr);
    EXPECT_EQ(IncreaseColorDepth(nullptr, nullptr, 24), nullptr);
    EXPECT_EQ(HeapAllocationCalls(), calls);
    EXPECT_EQ(MemLockCount(eight), 0);
}

TEST_F(IncreaseDepthTest, ReportsTopDownAndAbortsHalfwayLeavingNothing) {
    ImageHandle source = Make(9, 4, 4, Colourful(16), [](DWORD x, DWORD y) { return x + y; });
    {
        ProgressRecorder progress;
        ASSERT_NE(Keep(IncreaseColorDepth(progress.window, source, 24)), nullptr);
        // Four rows give steps of 25, with one report before the first row.
        EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 25, 50, 75, 100}));
    }
    ProgressRecorder progress;
    // The third report is the one answered with an abort, so 0, 25 and 50 are seen and 75 is not.
    progress.abortAt = 3;
    EXPECT_EQ(IncreaseColorDepth(progress.window, source, 24), nullptr);
    EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 25, 50}));
    EXPECT_EQ(MemLockCount(source), 0);
    ExpectNothingLeaked(owned.size());
}

TEST_F(IncreaseDepthTest, OutOfMemoryAtEachAllocation) {
    // A 1-bit source makes all three targets real promotions; with a deeper one some calls would
    // return the source without allocating.
    ImageHandle source = Make(9, 4, 1, GreyColors(2), [](DWORD x, DWORD y) { return (x + y) & 1; });
    for (int target : {4, 8, 24}) {
        const int failures = FailEachAllocation([&](bool& failed) {
            ImageHandle promoted = IncreaseColorDepth(nullptr, source, target);
            failed = promoted == nullptr;
            return promoted;
        });
        EXPECT_GE(failures, 2);  // the result and the work row
    }
}

TEST_F(IncreaseDepthTest, GreyCopiesAtEveryDepth) {
    // 24 bits: index (11 blue + 59 green + 30 red) / 100 over the grey ramp.
    const DWORD colours[] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 255, 255), Rgb(10, 20, 30)};
    // The division truncates: red is 30 * 255 / 100 = 76.5, so 76, and the last colour is (300 +
    // 1180 + 330) / 100 = 18.1, so 18.
    const DWORD levels[] = {76, 150, 28, 255, 18};
    ImageHandle full = Make(5, 2, 24, {}, [&](DWORD x, DWORD) { return colours[x]; });
    ImageHandle grey = Keep(ConvertToGreyscale(full));
    ASSERT_NE(grey, nullptr);
    ImageView out = View(grey);
    EXPECT_EQ(out.bits(), 8u);
    EXPECT_EQ(out.header().biClrUsed, 256u);
    // Five 8-bit pixels round up to a row of 8 bytes, and there are two rows.
    EXPECT_EQ(out.header().biSizeImage, 16u);
    for (DWORD i = 0; i < 256; ++i) {
        EXPECT_EQ(out.color(i).rgbRed, i);
        EXPECT_EQ(out.color(i).rgbGreen, i);
        EXPECT_EQ(out.color(i).rgbBlue, i);
    }
    for (DWORD x = 0; x < 5; ++x) {
        EXPECT_EQ(out.pixel(x, 0), levels[x]) << x;
        EXPECT_EQ(out.pixel(x, 1), levels[x]) << x;
    }
    EXPECT_TRUE(out.paddingIsZero());

    // Palette images keep their pixels; their colours turn grey.
    for (DWORD bits : {1u, 4u, 8u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        std::vector<RGBQUAD> colors = Colourful(1u << bits);
        // The first two entries become pure red and pure blue so that the fixed levels 76 and 28
        // can be checked at each depth, even with the two-entry table of a 1-bit image.
        colors[0] = Quad(255, 0, 0);
        colors[1] = Quad(0, 0, 255);
        ImageHandle source = Make(7, 3, bits, colors, [&](DWORD x, DWORD y) { return IndexPattern(bits, x, y); });
        const ImageView before = View(source);
        ImageHandle copy = Keep(ConvertToGreyscale(source));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(View(source).block, before.block);
        out = View(copy);
        // One comparison covers the three rows with their padding, since the rows lie one after
        // another from row 0.
        EXPECT_EQ(std::memcmp(out.row(0), before.row(0), before.stride() * 3), 0);
        EXPECT_EQ(out.color(0).rgbRed, 76);
        EXPECT_EQ(out.color(1).rgbGreen, 28);
        for (DWORD i = 0; i < colors.size(); ++i) {
            const RGBQUAD& c = colors[i];
            // The same weights and truncation as for 24-bit pixels: entry 2 is (15, 253, 6), so
            // (450 + 14927 + 66) / 100 gives 154.
            const BYTE level = BYTE((30 * c.rgbRed + 59 * c.rgbGreen + 11 * c.rgbBlue) / 100);
            EXPECT_EQ(out.color(i).rgbRed, level);
            EXPECT_EQ(out.color(i).rgbGreen, level);
            EXPECT_EQ(out.color(i).rgbBlue, level);
        }
    }
    const int failures = FailEachAllocation([&](bool& failed) {
        ImageHandle copy = ConvertToGreyscale(full);
        failed = copy == nullptr;
        return copy;
    });
    // The result is the single allocation of a 24-bit conversion; a work buffer added there would
    // change this count.
    EXPECT_EQ(failures, 1);
}

TEST_F(IncreaseDepthTest, NormalizeGreyImagePutsGreysInTheirOwnIndex) {
    // A reversed grey ramp: white first.
    std::vector<RGBQUAD> reversed;
    // Entry i holds grey 255 - i, so putting the table in order means that pixels must be remapped
    // with it to keep their shade.
    for (int i = 255; i >= 0; --i) reversed.push_back(Quad(BYTE(i), BYTE(i), BYTE(i)));
    ImageHandle image = Make(5, 3, 8, reversed, [](DWORD x, DWORD y) { return x * 40 + y; });
    EXPECT_EQ(NormalizeGreyImage(image), 1);
    const ImageView out = View(image);
    for (DWORD i = 0; i < 256; ++i) ASSERT_EQ(out.color(i).rgbBlue, i);
    // Pixel (1, 1) held index 41, which was grey 214, and must now hold index 214.
    for (DWORD y = 0; y < 3; ++y)
        for (DWORD x = 0; x < 5; ++x) EXPECT_EQ(out.pixel(x, y), 255 - (x * 40 + y));
    EXPECT_TRUE(out.paddingIsZero());  // the row padding is not mapped
    // A second call finds the table in order and must change nothing; a pixel mapping that ran
    // again with the old table would undo the first.
    EXPECT_EQ(NormalizeGreyImage(image), 1);
    EXPECT_EQ(View(image).block, out.block);

    std::vector<RGBQUAD> coloured = GreyColors(256);
    // No pixel uses entry 200, as the indexes stop at 4. The answer therefore depends on the whole
    // table and not on the colours in use.
    coloured[200] = Quad(1, 2, 3);
    ImageHandle notGrey = Make(5, 3, 8, coloured, [](DWORD x, DWORD) { return x; });
    const ImageView before = View(notGrey);
    EXPECT_EQ(NormalizeGreyImage(notGrey), 0);
    EXPECT_EQ(View(notGrey).block, before.block);

    std::vector<RGBQUAD> grey16 = GreyColors(16);
    std::reverse(grey16.begin(), grey16.end());
    ImageHandle four = Make(5, 3, 4, grey16, [](DWORD x, DWORD) { return x; });
    const ImageView fourBefore = View(four);
    // A 4-bit grey table is reported as grey, but its reversed order stays as it is; the
    // reordering seen above is for 8 bits.
    EXPECT_EQ(NormalizeGreyImage(four), 1);
    EXPECT_EQ(View(four).block, fourBefore.block);

    // The 1-bit and 24-bit images hold only greys and still answer 0, so the result 1 also implies
    // a depth of 4 or 8 bits.
    EXPECT_EQ(NormalizeGreyImage(Make(5, 3, 1, GreyColors(2), [](DWORD x, DWORD) { return x & 1; })), 0);
    EXPECT_EQ(NormalizeGreyImage(Make(5, 3, 24, {}, [](DWORD, DWORD) { return Rgb(9, 9, 9); })), 0);
    EXPECT_EQ(NormalizeGreyImage(nullptr), 0);
}

TEST_F(IncreaseDepthTest, DisplayPaletteOfAnImage) {
    RGBQUAD colors[256];
    ImageHandle full = Make(2, 2, 24, {}, [](DWORD, DWORD) { return 0u; });
    ASSERT_EQ(ImagePaletteColors(full, colors), 256u);
    // The index packs red in its low three bits, green in the next three and blue in the top two,
    // in steps of 32, 32 and 64. Index 9 is red 1 and green 1, so (32, 32, 0); index 255 is (7 *
    // 32, 7 * 32, 3 * 64).
    EXPECT_EQ(Rgb(colors[9].rgbRed, colors[9].rgbGreen, colors[9].rgbBlue), Rgb(32, 32, 0));
    EXPECT_EQ(Rgb(colors[255].rgbRed, colors[255].rgbGreen, colors[255].rgbBlue), Rgb(224, 224, 192));
    EXPECT_EQ(Rgb(colors[64].rgbRed, colors[64].rgbGreen, colors[64].rgbBlue), Rgb(0, 0, 64));
    const std::vector<RGBQUAD> sixteen = Colourful(16);
    ImageHandle four = Make(2, 2, 4, sixteen, [](DWORD, DWORD) { return 0u; });
    ASSERT_EQ(ImagePaletteColors(four, colors), 16u);
    // An image with a table gives its own 16 entries of 4 bytes, in order.
    EXPECT_EQ(std::memcmp(colors, sixteen.data(), 64), 0);
}

TEST_F(IncreaseDepthTest, MacPaintPageHoldsThePictureAtTheTopLeft) {
    // 575 leaves one bit of fill at the end of the row, 100 ends inside a byte, and 576 leaves no
    // fill on the right.
    for (DWORD width : {575u, 100u, 576u}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const DWORD height = 100;
        ImageHandle source = Make(width, height, 1, GreyColors(2), [](DWORD x, DWORD y) { return (x + y) % 3 == 0; });
        const ImageView before = View(source);
        ImageHandle page = Keep(PlaceOnMacPaintPage(source));
        ASSERT_NE(page, nullptr);
        const ImageView out = View(page);
        // A 40-byte header, two 4-byte table entries and 720 rows of 576 / 8 = 72 bytes: 48 +
        // 51840.
        EXPECT_EQ(out.block.size(), 51888u);
        EXPECT_EQ(out.width(), 576u);
        EXPECT_EQ(out.height(), 720u);
        EXPECT_EQ(out.header().biSizeImage, 51840u);
        EXPECT_EQ(std::memcmp(&out.color(0), &before.color(0), 8), 0);
        for (DWORD y = 0; y < 720; ++y)
            for (DWORD x = 0; x < 576; ++x) {
                // Page row 720 - height + r holds source row r.
                const bool picture = y >= 720 - height && x < width;
                // With a height of 100, page row 620 holds source row 0 and rows 0 to 619 are
                // index 1.
                ASSERT_EQ(out.pixel(x, y), picture ? before.pixel(x, y - (720 - height)) : 1u) << x << "," << y;
            }
    }
    // One pixel too wide, one row too tall, and a small picture of the wrong depth: each is
    // refused, not cut or converted.
    EXPECT_EQ(PlaceOnMacPaintPage(Make(577, 2, 1, GreyColors(2), [](DWORD, DWORD) { return 0u; })), nullptr);
    EXPECT_EQ(PlaceOnMacPaintPage(Make(8, 721, 1, GreyColors(2), [](DWORD, DWORD) { return 0u; })), nullptr);
    EXPECT_EQ(PlaceOnMacPaintPage(Make(8, 8, 4, GreyColors(16), [](DWORD, DWORD) { return 0u; })), nullptr);
}

TEST_F(IncreaseDepthTest, BorderAroundThePicture) {
    // The CompuServe canvas: 1 bit, top 0, left 0, index 0, to 256 x 192.
    ImageHandle source = Make(250, 150, 1, GreyColors(2), [](DWORD x, DWORD y) { return (x * y) % 7 == 1; });
    const ImageView before = View(source);
    // The border sizes come in the order top, bottom, right, left, followed by the fill: 150 + 42
    // rows and 250 + 6 columns.
    ImageHandle canvas = Keep(AddImageBorder(source, 0, 42, 6, 0, 0));
    ASSERT_NE(canvas, nullptr);
    ImageView out = View(canvas);
    EXPECT_EQ(out.width(), 256u);
    EXPECT_EQ(out.height(), 192u);
    EXPECT_EQ(out.header().biSizeImage, 32u * 192);
    for (DWORD y = 0; y < 192; ++y)
        for (DWORD x = 0; x < 256; ++x)
            ASSERT_EQ(out.pixel(x, y), y >= 42 && x < 250 ? before.pixel(x, y - 42) : 0u) << x << "," << y;

    // Every side, at every depth.
    for (DWORD bits : {1u, 4u, 8u, 24u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        // At 24 bits the fill value is repeated in the three channels, so 0x77 becomes 0x777777;
        // below that it is a table index.
        const DWORD fill = bits == 24 ? 0x777777u : 1u;
        ImageHandle small = Make(3, 2, bits, GreyColors(bits == 24 ? 0 : 1u << bits),
                                 [&](DWORD x, DWORD y) { return bits == 24 ? Rgb(x, y, 200) : 0u; });
        ImageHandle framed = Keep(AddImageBorder(small, 1, 2, 3, 4, bits == 24 ? 0x77 : 1));
        ASSERT_NE(framed, nullptr);
        out = View(framed);
        ASSERT_EQ(out.width(), 10u);
        ASSERT_EQ(out.height(), 5u);
        EXPECT_TRUE(out.paddingIsZero());
        for (DWORD y = 0; y < 5; ++y)
            for (DWORD x = 0; x < 10; ++x) {
                // Borders of 1, 2, 3 and 4 around 3 x 2 pixels give 10 x 5, with the picture
                // starting at column 4 (left) and row 2 (bottom).
                const bool picture = y >= 2 && y < 4 && x >= 4 && x < 7;
                ASSERT_EQ(out.pixel(x, y), picture ? (bits == 24 ? Rgb(x - 4, y - 2, 200) : 0u) : fill) << x << "," << y;
            }
    }
    // A negative border is refused and does not crop the picture.
    EXPECT_EQ(AddImageBorder(source, -1, 0, 0, 0, 0), nullptr);
}

}  // namespace
