// Resizing by point sampling: the scale factors, the sampled columns and rows
// at every depth, the cut-out rectangle, and clean failure.
#include "support/imagefixtures.h"
#include "thumbkp/imaging/resize.h"

using namespace imagingtest;

namespace {

// Checks ResizeImage and ResizeImageRect by rebuilding each expected pixel from arithmetic.
// Sources are painted with a formula of column and row, so an output pixel shows which source
// pixel it was read from. Sampled turns an output index back into a source index through the
// truncated scale, and Pattern gives the value that must be found there. The failure tests use the
// fixture's heap counters, lock counts and allocation failures to show that a refused, aborted or
// starved resize leaves nothing behind.
class ResizeTest : public ImagingTest {};

// A source pixel value that tells columns and rows apart at every depth.
DWORD Pattern(DWORD bits, DWORD x, DWORD y) {
    // Values stay within the depth: the comparison gives 0 or 1 at 1 bit, and the remainders give
    // 0 to 15 and 0 to 255. At 4 bits a step of one column changes the value by 5 and one row by
    // 3, modulo 16, so a sample that is off by one shows up.
    switch (bits) {
    case 1: return ((x * 7 + y * 3) % 5) < 2;
    case 4: return (x * 5 + y * 3) % 16;
    case 8: return (x + 37 * y) % 256;
    default: return Rgb(x % 256, y % 256, (x * 3 + y) % 256);
    }
}

// The column (or row) that output index i samples, as the scale in 1/10000
// says: i x 10000 / scale.
DWORD Sampled(DWORD i, DWORD scale) { return i * 10000 / scale; }

TEST(ResizeScale, RatioInTenThousandthsTruncated) {
    // New size x 10000 / old size in whole numbers: 800000 / 300 is 2666.67 and is kept as 2666.
    EXPECT_EQ(ResizeScale(80, 640), 1250u);
    EXPECT_EQ(ResizeScale(80, 300), 2666u);
    EXPECT_EQ(ResizeScale(1, 3), 3333u);
    EXPECT_EQ(ResizeScale(3, 1), 30000u);
    EXPECT_EQ(ResizeScale(53, 53), 10000u);
    // 790000 / 2666 is 296.3, so the last of 80 columns reads column 296 of 300.
    EXPECT_EQ(Sampled(79, 2666), 296u);
    EXPECT_EQ(Sampled(79, 1250), 632u);
}

struct ResizeCase {
    DWORD width, height, newWidth, newHeight;
    // Kept as literals rather than taken from ResizeScale, so an error there cannot cancel itself
    // out in the expected pixels.
    DWORD horizontalScale, verticalScale;  // worked out by hand
};

// In the enlarging case the five rows sample 0, 0, 0, 1, 1. From 7 to 5 columns the scale 7142
// samples 0, 1, 2, 4, 5, so column 3 is skipped.
const ResizeCase RESIZE_CASES[] = {
    {640, 4, 80, 2, 1250, 5000},     // every 8th column, every other row
    {300, 5, 80, 3, 2666, 6000},     // the last column samples 296
    {3, 3, 1, 1, 3333, 3333},
    {1, 2, 3, 5, 30000, 25000},      // enlarging repeats columns and rows
    {13, 7, 11, 7, 8461, 10000},     // partial bytes at 1 and 4 bits
    {7, 3, 5, 4, 7142, 13333},       // odd width at 4 bits
    {9, 9, 9, 9, 10000, 10000},      // same size
};

TEST_F(ResizeTest, SamplesTheColumnsAndRowsTheScalesGiveAtEveryDepth) {
    for (DWORD bits : {1u, 4u, 8u, 24u}) {
        for (const ResizeCase& c : RESIZE_CASES) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << c.width << "x" << c.height << " to "
                                            << c.newWidth << "x" << c.newHeight);
            // A 24-bit image gets no colour table; the other depths get a full one of 2, 16 or 256
            // entries.
            ImageHandle source = Make(c.width, c.height, bits, GreyColors(bits == 24 ? 0 : 1u << bits),
                                      [&](DWORD x, DWORD y) { return Pattern(bits, x, y); });
            const ImageView before = View(source);
            ImageHandle resized = nullptr;
            ASSERT_EQ(ResizeImage(nullptr, source, &resized, SHORT(c.newWidth), SHORT(c.newHeight)), ERR_NONE);
            Keep(resized);
            EXPECT_EQ(View(source).block, before.block);  // the source is left alone
            // Both handles must come back unlocked, so each lock taken during the resize needs its
            // unlock.
            EXPECT_EQ(MemLockCount(source), 0);
            EXPECT_EQ(MemLockCount(resized), 0);

            const ImageView out = View(resized);
            EXPECT_EQ(out.width(), c.newWidth);
            EXPECT_EQ(out.height(), c.newHeight);
            EXPECT_EQ(out.bits(), bits);
            EXPECT_EQ(out.header().biSizeImage, out.stride() * c.newHeight);
            EXPECT_EQ(out.header().biClrUsed, before.header().biClrUsed);
            // The colour table follows the 40-byte header with 4 bytes an entry and must be
            // carried over unchanged; with no entries the comparison covers no bytes.
            EXPECT_EQ(0, std::memcmp(out.block.data() + 40, before.block.data() + 40, 4 * before.header().biClrUsed));
            // Rows are filled up to a multiple of 4 bytes. Eleven pixels at 1 bit leave 21 spare
            // bits, some of them in the last byte that holds pixels.
            EXPECT_TRUE(out.paddingIsZero());
            for (DWORD y = 0; y < c.newHeight; ++y)
                for (DWORD x = 0; x < c.newWidth; ++x)
                    ASSERT_EQ(out.pixel(x, y),
                              Pattern(bits, Sampled(x, c.horizontalScale), Sampled(y, c.verticalScale)))
                        << "pixel " << x << "," << y;
        }
    }
}

TEST_F(ResizeTest, ThreeHundredToEightyNeverSamplesTheRightmostColumns) {
    ImageHandle source = Make(300, 1, 8, GreyColors(256), [](DWORD x, DWORD) { return x % 256; });
    ImageHandle resized = nullptr;
    ASSERT_EQ(ResizeImage(nullptr, source, &resized, 80, 1), ERR_NONE);
    Keep(resized);
    const ImageView out = View(resized);
    // Column 296 holds 296 % 256 = 40; columns 297 to 299 are not read at all.
    EXPECT_EQ(out.pixel(79, 0), 296u % 256);
    EXPECT_EQ(out.pixel(1, 0), 3u);  // 10000 / 2666
}

TEST_F(ResizeTest, ShrinkingKeepsTheBottomRow) {
    // Values start at 1, so storage row 0 cannot be confused with a row left at zero.
    ImageHandle source = Make(4, 10, 8, GreyColors(256), [](DWORD, DWORD y) { return y + 1; });
    ImageHandle resized = nullptr;
    ASSERT_EQ(ResizeImage(nullptr, source, &resized, 4, 3), ERR_NONE);
    Keep(resized);
    const ImageView out = View(resized);
    // Scale 3000: rows 0, 3 and 6 of storage; the top rows 7 to 9 are dropped.
    EXPECT_EQ(out.pixel(0, 0), 1u);
    EXPECT_EQ(out.pixel(0, 1), 4u);
    EXPECT_EQ(out.pixel(0, 2), 7u);
}

TEST_F(ResizeTest, ScaleBelowOneTenThousandthAndWideSourcesStayInsideTheImage) {
    // 20000 -> 1: the scale truncates to 0. 20001 -> 20000: scale 9999, and the
    // last column computes to 20001, one past the width; both are clamped.
    ImageHandle wide = Make(20001, 1, 8, GreyColors(256), [](DWORD x, DWORD) { return x % 251; });
    ImageHandle one = nullptr;
    ASSERT_EQ(ResizeImage(nullptr, wide, &one, 1, 1), ERR_NONE);
    Keep(one);
    // Dividing by a scale of 0 must be avoided; the single output column reads column 0.
    EXPECT_EQ(View(one).pixel(0, 0), 0u);
    ImageHandle almost = nullptr;
    ASSERT_EQ(ResizeImage(nullptr, wide, &almost, 20000, 1), ERR_NONE);
    Keep(almost);
    // The last valid column is 20000, with value 171. Stopping one column short would give 170.
    EXPECT_EQ(View(almost).pixel(19999, 0), 20000u % 251);

    // The same clamp for rows. At 24 bits the pixel can hold the row number itself, so the
    // expected value is the last row, 20000.
    ImageHandle tall = Make(1, 20001, 24, {}, [](DWORD, DWORD y) { return y; });
    ImageHandle flat = nullptr;
    ASSERT_EQ(ResizeImage(nullptr, tall, &flat, 1, 20000), ERR_NONE);
    Keep(flat);
    EXPECT_EQ(View(flat).pixel(0, 19999), 20000u);
}

TEST_F(ResizeTest, BadArguments) {
    ImageHandle source = Make(4, 4, 8, GreyColors(256), [](DWORD x, DWORD) { return x; });
    const uint64_t calls = HeapAllocationCalls();
    EXPECT_EQ(ResizeImage(nullptr, source, nullptr, 2, 2), ERR_BAD_ARGUMENT);
    // Starts out non-null, so the null seen after the call must have been written by ResizeImage
    // even though it refused.
    ImageHandle resized = source;
    EXPECT_EQ(ResizeImage(nullptr, nullptr, &resized, 2, 2), ERR_BAD_ARGUMENT);
    EXPECT_EQ(resized, nullptr);
    EXPECT_EQ(ResizeImage(nullptr, source, &resized, 0, 2), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ResizeImage(nullptr, source, &resized, 2, -1), ERR_BAD_ARGUMENT);
    // Arguments are checked before any memory is asked for, so refusals leave the allocation count
    // as it was.
    EXPECT_EQ(HeapAllocationCalls(), calls);
    EXPECT_EQ(MemLockCount(source), 0);
}

TEST_F(ResizeTest, ReportsEveryRowAndAbortsHalfwayLeavingNothing) {
    ImageHandle source = Make(40, 40, 24, {}, [](DWORD x, DWORD y) { return Rgb(x, y, 0); });
    {
        ProgressRecorder progress;
        ImageHandle resized = nullptr;
        ASSERT_EQ(ResizeImage(progress.window, source, &resized, 10, 4), ERR_NONE);
        Keep(resized);
        // One report of 0 at the start, then row x 100 / 4 before each of the four rows; 100 is
        // not reported.
        EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 0, 25, 50, 75}));
    }
    ProgressRecorder progress;
    progress.abortAt = 3;  // at 25 percent: the pump finds the abort before row 1
    // Again a stale non-null handle, to show that an abort clears the result.
    ImageHandle resized = source;
    EXPECT_EQ(ResizeImage(progress.window, source, &resized, 10, 4), ERR_ABORTED);
    EXPECT_EQ(resized, nullptr);
    EXPECT_EQ(MemLockCount(source), 0);
    // The images the fixture still owns are the allowance; the half-built result of the aborted
    // call must already be freed.
    ExpectNothingLeaked(owned.size());
}

TEST_F(ResizeTest, OutOfMemoryAtEachAllocation) {
    ImageHandle source = Make(30, 20, 4, GreyColors(16), [](DWORD x, DWORD y) { return (x + y) % 16; });
    const int failures = FailEachAllocation([&](bool& failed) {
        ImageHandle resized = nullptr;
        const ErrorCode code = ResizeImage(nullptr, source, &resized, 7, 9);
        // Tells FailEachAllocation whether this run was stopped by the forced failure; the only
        // code accepted for that is ERR_OUT_OF_MEMORY.
        failed = code != ERR_NONE;
        if (failed) {
            EXPECT_EQ(code, ERR_OUT_OF_MEMORY);
        }
        return resized;
    });
    EXPECT_GE(failures, 2);  // the result and the column step table
    EXPECT_EQ(MemLockCount(source), 0);
}

TEST_F(ResizeTest, RectangleIsCutAndScaledAtEveryDepth) {
    for (DWORD bits : {1u, 4u, 8u, 24u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        ImageHandle source = Make(20, 12, bits, GreyColors(bits == 24 ? 0 : 1u << bits),
                                  [&](DWORD x, DWORD y) { return Pattern(bits, x, y); });
        // Same size: the rectangle itself.
        ImageHandle cut = Keep(ResizeImageRect(nullptr, source, 3, 2, 9, 5, 9, 5));
        ASSERT_NE(cut, nullptr);
        ImageView out = View(cut);
        EXPECT_EQ(out.width(), 9u);
        EXPECT_EQ(out.height(), 5u);
        EXPECT_TRUE(out.paddingIsZero());
        for (DWORD y = 0; y < 5; ++y)
            for (DWORD x = 0; x < 9; ++x) ASSERT_EQ(out.pixel(x, y), Pattern(bits, 3 + x, 2 + y));
        // Halved: horizontal scale 10000 x 4 / 9 = 4444, vertical 10000 x 3 / 6 = 5000.
        ImageHandle half = Keep(ResizeImageRect(nullptr, source, 5, 1, 9, 6, 4, 3));
        ASSERT_NE(half, nullptr);
        out = View(half);
        for (DWORD y = 0; y < 3; ++y)
            for (DWORD x = 0; x < 4; ++x)
                ASSERT_EQ(out.pixel(x, y), Pattern(bits, 5 + Sampled(x, 4444), 1 + Sampled(y, 5000)));
    }
}

TEST_F(ResizeTest, RectangleWithZeroSizeOrOutsideTheImageAllocatesNothing) {
    ImageHandle source = Make(10, 10, 8, GreyColors(256), [](DWORD x, DWORD) { return x; });
    const uint64_t calls = HeapAllocationCalls();
    EXPECT_EQ(ResizeImageRect(nullptr, source, 0, 0, 0, 10, 5, 5), nullptr);
    EXPECT_EQ(ResizeImageRect(nullptr, source, 0, 0, 10, 10, 5, 0), nullptr);
    // 5 + 6 = 11 passes the width of 10 by one column; the next call does the same with rows, 9 +
    // 2 = 11. Such a rectangle is refused, not trimmed.
    EXPECT_EQ(ResizeImageRect(nullptr, source, 5, 0, 6, 10, 5, 5), nullptr);
    EXPECT_EQ(ResizeImageRect(nullptr, source, 0, 9, 10, 2, 5, 5), nullptr);
    EXPECT_EQ(HeapAllocationCalls(), calls);
    const int failures = FailEachAllocation([&](bool& failed) {
        ImageHandle cut = ResizeImageRect(nullptr, source, 1, 1, 8, 8, 3, 3);
        // There is no error code here, so a null handle is the sole sign of failure.
        failed = cut == nullptr;
        return cut;
    });
    EXPECT_GE(failures, 2);
}

}  // namespace
