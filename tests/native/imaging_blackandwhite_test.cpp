// Reduction to black and white: tone curve, mid-range threshold and
// Floyd-Steinberg diffusion, worked by hand on small pictures.
#include "support/imagefixtures.h"
#include "thumbkp/imaging/blackandwhite.h"

using namespace imagingtest;

namespace {

// ImagingTest compares handle and heap block counts before and after each test, so a picture
// returned by ReduceToBlackAndWhite has to go through Keep or be freed by its taker; otherwise
// TearDown reports it.
class BlackAndWhiteTest : public ImagingTest {};

// A picture of grey 128 at the given depth (palette images: a grey ramp, so
// that the table spans curve values 1 to 254, with grey 128 at index 3).
ImageHandle MakeGrey128(ImagingTest& test, DWORD width, DWORD height, DWORD bits,
                        const std::function<ImageHandle(DWORD, DWORD, DWORD, const std::vector<RGBQUAD>&, const PixelFunction&)>& make) {
    if (bits == 24) return make(width, height, 24, {}, [](DWORD, DWORD) { return Rgb(128, 128, 128); });
    // Index 3 must exist, so a palette depth passed here has to be 4 or 8; a 1-bit table has two
    // entries. Overwriting entry 3 leaves both ends of the ramp, grey 0 and grey 255, in the
    // table.
    std::vector<RGBQUAD> colors = GreyColors(1u << bits);
    colors[3] = Quad(128, 128, 128);
    return make(width, height, bits, colors, [](DWORD, DWORD) { return 3u; });
}

// Make is a protected member that the free function MakeGrey128 cannot call. The lambda is created
// inside a test body, so it has access, and its `this` is the running test, which then owns the
// picture.
#define MAKER [this](DWORD w, DWORD h, DWORD b, const std::vector<RGBQUAD>& c, const PixelFunction& p) { return Make(w, h, b, c, p); }

// The diffusion tests below take their numbers from this table, for instance 128 giving 89. If an
// entry changes, their worked sums and expected bytes change with it.
TEST(ToneCurve, LiftsDarkAndMiddleTones) {
    EXPECT_EQ(BLACK_AND_WHITE_TONE_CURVE[0], 1);
    EXPECT_EQ(BLACK_AND_WHITE_TONE_CURVE[39], 2);
    EXPECT_EQ(BLACK_AND_WHITE_TONE_CURVE[77], 39);
    EXPECT_EQ(BLACK_AND_WHITE_TONE_CURVE[128], 89);
    EXPECT_EQ(BLACK_AND_WHITE_TONE_CURVE[159], 136);
    EXPECT_EQ(BLACK_AND_WHITE_TONE_CURVE[212], 254);
    EXPECT_EQ(BLACK_AND_WHITE_TONE_CURVE[255], 254);
    // The curve may stay level but not fall, so a lighter grey is not mapped below a darker one.
    for (int i = 1; i < 256; ++i) EXPECT_GE(BLACK_AND_WHITE_TONE_CURVE[i], BLACK_AND_WHITE_TONE_CURVE[i - 1]) << i;
}

TEST_F(BlackAndWhiteTest, DiffusionWorkedByHandAtEveryDepth) {
    // 2 x 2 of grey 128 (curve 89, threshold 127, low 1, high 254), top row first:
    //  89 -> black, error 88: right 89 + 38 = 127, below 89 + 27 = 116, below right 89 + 5 = 94;
    //  127 -> black, error 126: below 94 + 39 = 133, below left 116 + 23 = 139;
    //  bottom: 139 -> white, error -115: right 133 + (-805 >> 4 = -51) = 82 -> black.
    for (DWORD bits : {1u, 4u, 8u, 24u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        // A 1-bit source is refused with a null result, so this depth has no output to inspect.
        if (bits == 1) {
            EXPECT_EQ(ReduceToBlackAndWhite(nullptr, Make(2, 2, 1, GreyColors(2), [](DWORD, DWORD) { return 1u; })),
                      nullptr);
            continue;
        }
        ImageHandle source = MakeGrey128(*this, 2, 2, bits, MAKER);
        const ImageView before = View(source);
        ImageHandle reduced = Keep(ReduceToBlackAndWhite(nullptr, source));
        ASSERT_NE(reduced, nullptr);
        // The whole block is compared, header, table and pixels, so the reduction must work on
        // something other than its source.
        EXPECT_EQ(View(source).block, before.block);
        const ImageView out = View(reduced);
        EXPECT_EQ(out.bits(), 1u);
        EXPECT_EQ(out.header().biClrUsed, 2u);
        EXPECT_EQ(out.header().biClrImportant, 2u);
        // Two pixels at 1 bit fill one padded row of 4 bytes, and two rows make 8.
        EXPECT_EQ(out.header().biSizeImage, 8u);
        EXPECT_EQ(out.color(0).rgbRed + out.color(0).rgbGreen + out.color(0).rgbBlue, 0);
        EXPECT_EQ(out.color(1).rgbRed + out.color(1).rgbGreen + out.color(1).rgbBlue, 3 * 255);
        // Rows are stored bottom-up, so row 1 is the top one: black, black. Row 0 is the bottom
        // one: white then black, with the leftmost pixel in the highest bit, 0x80. The second top
        // pixel also shows that a value equal to the threshold, 127, turns black.
        EXPECT_EQ(out.row(1)[0], 0x00);
        EXPECT_EQ(out.row(0)[0], 0x80);
        EXPECT_TRUE(out.paddingIsZero());
    }
}

TEST_F(BlackAndWhiteTest, OneRowDiffusesOnlyToTheRight) {
    // 89 -> black (error 88, right 127); 127 -> black (error 126, right 89 + 55 = 144); 144 -> white.
    ImageHandle source = MakeGrey128(*this, 3, 1, 24, MAKER);
    ImageHandle reduced = Keep(ReduceToBlackAndWhite(nullptr, source));
    ASSERT_NE(reduced, nullptr);
    // Black, black, white from the highest bit down is 001, followed by zero padding: 0x20.
    EXPECT_EQ(View(reduced).row(0)[0], 0x20);
}

TEST_F(BlackAndWhiteTest, ThresholdLiesMidwayBetweenTheDarkestAndLightestEntry) {
    // Entries of grey 96 (curve 56) but entry 1 white (254) and entry 2 grey
    // 160 (138): threshold (56 + 254) / 2 = 155. Three pixels of 138: black
    // (error 82, right 138 + 35 = 173); white (error -81, right 138 - 36 = 102); black.
    std::vector<RGBQUAD> colors(16, Quad(96, 96, 96));
    colors[1] = Quad(255, 255, 255);
    colors[2] = Quad(160, 160, 160);
    // All three pixels use entry 2. The threshold of 155 therefore comes from the table, including
    // entries that no pixel shows; taken from the used colours alone it would be 138.
    ImageHandle source = Make(3, 1, 4, colors, [](DWORD, DWORD) { return 2u; });
    ImageHandle reduced = Keep(ReduceToBlackAndWhite(nullptr, source));
    ASSERT_NE(reduced, nullptr);
    // Black, white, black is 010 from the highest bit down: 0x40.
    EXPECT_EQ(View(reduced).row(0)[0], 0x40);
}

TEST_F(BlackAndWhiteTest, BlackAndWhitePicturesComeThroughUnchanged) {
    // Pure black and white map to 1 and 254, exactly the two output levels, so each pixel leaves
    // an error of 0 and nothing spreads to its neighbours. Any deviation from the pattern means an
    // error was carried where none arose.
    auto pattern = [](DWORD x, DWORD y) { return DWORD((x * 3 + y * 7) % 5 < 2); };
    for (DWORD bits : {4u, 8u, 24u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        // Black and white entries, the rest of the table black.
        std::vector<RGBQUAD> colors(1u << (bits == 24 ? 1 : bits), Quad(0, 0, 0));
        colors[1] = Quad(255, 255, 255);
        ImageHandle source = Make(13, 6, bits, bits == 24 ? std::vector<RGBQUAD>{} : colors, [&](DWORD x, DWORD y) {
            const DWORD white = pattern(x, y);
            return bits == 24 ? (white ? Rgb(255, 255, 255) : 0u) : white;
        });
        ImageHandle reduced = Keep(ReduceToBlackAndWhite(nullptr, source));
        ASSERT_NE(reduced, nullptr);
        const ImageView out = View(reduced);
        for (DWORD y = 0; y < 6; ++y)
            for (DWORD x = 0; x < 13; ++x) ASSERT_EQ(out.pixel(x, y), pattern(x, y)) << x << "," << y;
        // Thirteen pixels leave 19 of the 32 bits in each row unused, and these must be zero.
        EXPECT_TRUE(out.paddingIsZero());
    }
}

TEST_F(BlackAndWhiteTest, UniformGreyGivesItsShareOfWhite) {
    ImageHandle white = Make(9, 3, 24, {}, [](DWORD, DWORD) { return Rgb(255, 255, 255); });
    ImageHandle black = Make(9, 3, 24, {}, [](DWORD, DWORD) { return 0u; });
    const ImageView allWhite = View(Keep(ReduceToBlackAndWhite(nullptr, white)));
    const ImageView allBlack = View(Keep(ReduceToBlackAndWhite(nullptr, black)));
    for (DWORD y = 0; y < 3; ++y)
        for (DWORD x = 0; x < 9; ++x) {
            EXPECT_EQ(allWhite.pixel(x, y), 1u);
            EXPECT_EQ(allBlack.pixel(x, y), 0u);
        }
    // Grey 128: about (89 - 1) / (254 - 1) of the pixels are white.
    ImageHandle grey = MakeGrey128(*this, 64, 64, 24, MAKER);
    const ImageView out = View(Keep(ReduceToBlackAndWhite(nullptr, grey)));
    DWORD whites = 0;
    for (DWORD y = 0; y < 64; ++y)
        for (DWORD x = 0; x < 64; ++x) whites += out.pixel(x, y);
    // The tolerance of 0.03 allows about 123 of the 4096 pixels either way, for rounding and for
    // error lost at the edges.
    EXPECT_NEAR(whites / 4096.0, 88.0 / 253.0, 0.03);
}

TEST_F(BlackAndWhiteTest, ReportsTopDownAndAbortsHalfwayLeavingNothing) {
    for (DWORD bits : {8u, 24u}) {
        ImageHandle source = MakeGrey128(*this, 5, 4, bits, MAKER);
        {
            ProgressRecorder progress;
            ASSERT_NE(Keep(ReduceToBlackAndWhite(progress.window, source)), nullptr);
            EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 25, 50, 75, 100, 100}));
        }
        ProgressRecorder progress;
        // The abort comes at the third report, 50 percent, and the list below shows that no
        // further report follows it.
        progress.abortAt = 3;
        EXPECT_EQ(ReduceToBlackAndWhite(progress.window, source), nullptr);
        EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 25, 50}));
        EXPECT_EQ(MemLockCount(source), 0);
        // The kept images are the only ones allowed to remain: source and finished result make 2
        // after the first depth and 4 after the second.
        ExpectNothingLeaked(owned.size());
    }
}

TEST_F(BlackAndWhiteTest, OutOfMemoryAtEachAllocation) {
    for (DWORD bits : {4u, 8u, 24u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        ImageHandle source = MakeGrey128(*this, 11, 7, bits, MAKER);
        const int failures = FailEachAllocation([&](bool& failed) {
            // The result is not passed to Keep, because FailEachAllocation frees the successful
            // one itself and TearDown would free it again. The source is built beforehand, so its
            // allocation is not among those made to fail.
            ImageHandle reduced = ReduceToBlackAndWhite(nullptr, source);
            failed = reduced == nullptr;
            return reduced;
        });
        // The grey copy of a 24-bit image, the result and three work rows.
        EXPECT_GE(failures, bits == 24 ? 5 : 4);
        EXPECT_EQ(MemLockCount(source), 0);
    }
}

}  // namespace
