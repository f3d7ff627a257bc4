// Colour-depth reduction: the fixed tables, the nearest-colour search, ordered
// dithering onto the cube and error diffusion, with the colour lookup file
// that the build writes.
#include <filesystem>
#include <fstream>

#include "support/imagefixtures.h"
#include "thumbkp/imaging/dithertables.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/imaging/reducedepth.h"

using namespace imagingtest;

namespace {

// These tests pin down the reduction of an image to 4 or 8 bits per pixel. The first groups check
// the parts on their own: the dither tables, the fixed palettes, the cached nearest-colour search
// and the lookup file. The rest run ReduceColorDepth on small pictures, many of them in one colour
// from MakeUniform, and compare pixel indices, palettes, error codes, progress reports and
// remaining memory locks. Results go to Keep, so that the fixture owns them and
// ExpectNothingLeaked(owned.size()) can tell them from leaks. Image rows are numbered from the
// bottom as stored, so expectations listed from the top are flipped before they are compared.
class ReduceDepthTest : public ImagingTest {};

// The threshold table as the dithering is defined: the 4 x 4 matrix nested
// in itself, scaled to 0..50.
int Threshold(int i, int j) {
    static const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The remainders pick the main step and the quotients add up to 15/16 of a step. For i = 0, j
    // = 5 this is (8 + 8 / 16.0) * 3.125 + 0.5 = 27.06, cut to 27; the largest entry, (15 + 15 /
    // 16.0) * 3.125 + 0.5 = 50.3, becomes 50. Both i and j must lie in 0..15, because i / 4 and j
    // / 4 index the matrix directly.
    return int((matrix[i % 4][j % 4] + matrix[i / 4][j / 4] / 16.0) * 3.125 + 0.5);
}

TEST(DitherTables, ThresholdsLevelsAndErrorSplits) {
    DitherTables tables;
    BuildDitherTables(tables);
    // Written out as literals, so that the table is also held against numbers that do not come
    // from the Threshold function above.
    const int row0[8] = {0, 25, 6, 31, 2, 27, 8, 33};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(tables.threshold[0][j], row0[j]) << j;
    int lowest = 255, highest = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            EXPECT_EQ(tables.threshold[i][j], Threshold(i, j));
            lowest = std::min<int>(lowest, tables.threshold[i][j]);
            highest = std::max<int>(highest, tables.threshold[i][j]);
        }
    // The range matters for the comparison with rest, which is 0 to 50: a rest of 0 is above no
    // threshold, while a rest of 50 is above all but the highest.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 50);

    // A component is split into steps of 51: 128 = 2 * 51 + 26, and 255 = 5 * 51 + 0. 50 is still
    // short of the first step, so it stays whole in rest.
    EXPECT_EQ(tables.level[128], 2);
    EXPECT_EQ(tables.rest[128], 26);
    EXPECT_EQ(tables.level[255], 5);
    EXPECT_EQ(tables.rest[255], 0);
    EXPECT_EQ(tables.level[50], 0);
    EXPECT_EQ(tables.rest[50], 50);

    // Errors run from -255 to 255, so the tables are indexed with an offset of 255: e = -255 reads
    // entry 0 and e = 255 reads entry 510.
    auto split = [&](int e) {
        return std::vector<int>{tables.split1[e + 255], tables.split3[e + 255], tables.split5[e + 255],
                                tables.split7[e + 255]};
    };
    EXPECT_EQ(split(160), (std::vector<int>{10, 30, 50, 70}));
    // Negative errors are not the mirror image of positive ones: 160 gives 10 and 30 where -160
    // gives -9 and -29. The rounding has to stay as it is, since the hand-worked diffusion results
    // below depend on it.
    EXPECT_EQ(split(-160), (std::vector<int>{-9, -29, -50, -72}));
    EXPECT_EQ(split(0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(split(255), (std::vector<int>{16, 48, 80, 111}));
    EXPECT_EQ(split(-255), (std::vector<int>{-15, -47, -79, -114}));
    for (int e = -255; e <= 255; ++e) {
        const std::vector<int> parts = split(e);
        // The shares are rounded, yet no unit of error may be lost or invented: for 255 they are
        // 16 + 48 + 80 + 111 = 255. Otherwise the brightness of a picture would drift as errors
        // are passed on.
        EXPECT_EQ(parts[0] + parts[1] + parts[2] + parts[3], e) << e;
    }
}

TEST(Palettes, CubeAndSixteenColours) {
    const RGBQUAD* cube = ColorCubePalette();
    auto rgb = [](const RGBQUAD& q) { return Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue); };
    EXPECT_EQ(rgb(cube[0]), 0u);
    // Red varies fastest: the index is red + 6 * green + 36 * blue, with levels 0 to 5 that are 51
    // apart. Ordered dithering computes indices by this formula, so the order of the entries is
    // part of the contract.
    EXPECT_EQ(rgb(cube[1]), Rgb(51, 0, 0));
    EXPECT_EQ(rgb(cube[6]), Rgb(0, 51, 0));
    EXPECT_EQ(rgb(cube[36]), Rgb(0, 0, 51));
    EXPECT_EQ(rgb(cube[86]), Rgb(102, 102, 102));
    EXPECT_EQ(rgb(cube[129]), Rgb(153, 153, 153));
    EXPECT_EQ(rgb(cube[215]), Rgb(255, 255, 255));
    EXPECT_EQ(rgb(cube[5 * 36 + 2 * 6 + 4]), Rgb(204, 102, 255));
    // Six levels for three components fill 216 entries; the remaining 40 are black. They duplicate
    // entry 0, which decides which index a nearest-colour search returns for black.
    for (int n = 216; n < 256; ++n) EXPECT_EQ(rgb(cube[n]), 0u) << n;
    EXPECT_EQ(rgb(SixteenColorOutputPalette()[1]), Rgb(191, 0, 0));
    EXPECT_EQ(rgb(SixteenColorOutputPalette()[7]), Rgb(192, 192, 192));
    EXPECT_EQ(rgb(SixteenColorOutputPalette()[14]), Rgb(0, 255, 255));
    // The matching palette differs from the output palette at the same index: entry 1 is (170, 0,
    // 0) here and (191, 0, 0) there. Swapping the two would change either the indices chosen or
    // the colours shown.
    EXPECT_EQ(rgb(SixteenColorMatchingPalette()[1]), Rgb(170, 0, 0));
    EXPECT_EQ(rgb(SixteenColorMatchingPalette()[9]), Rgb(255, 53, 53));
    EXPECT_EQ(rgb(SixteenColorMatchingPalette()[12]), Rgb(53, 53, 255));
}

TEST(FindNearestColor, HighestIndexWinsTiesAndTheFirstColourOfAKeyFixesTheAnswer) {
    // Each 15-bit key has one slot, which must start as NEAREST_COLOR_UNKNOWN; any other value
    // would be taken for an answer already found.
    std::vector<WORD> cache(COLOR_KEY_COUNT, NEAREST_COLOR_UNKNOWN);
    RGBQUAD palette[16] = {};
    palette[2] = Quad(100, 0, 0);
    palette[5] = Quad(0, 100, 0);
    palette[9] = Quad(200, 200, 200);
    NearestColorSearch search = {palette, 16, cache.data()};
    // (60, 60, 0) is 5200 from entries 2 and 5 and 7200 from black.
    EXPECT_EQ(FindNearestColor(search, 60, 60, 0), 5);
    // Pure black: entries 0, 1, 3, 4, 6, 7, 8 and 10 to 15 are all black; the last wins.
    EXPECT_EQ(FindNearestColor(search, 0, 0, 0), 15);
    // (200, 200, 200) and (207, 207, 207) share the 15-bit key (25, 25, 25): the
    // answer found for the first stays, even though the palette changed since.
    EXPECT_EQ(FindNearestColor(search, 200, 200, 200), 9);
    // A fresh search could no longer choose entry 9 for a light grey, so the next expectation
    // passes only if the answer comes from the cache. A cache therefore belongs to one palette and
    // needs refilling when the palette changes.
    palette[9] = Quad(0, 0, 0);
    EXPECT_EQ(FindNearestColor(search, 207, 207, 207), 9);
    // The cube: pure black is nearest to the last of its black entries.
    std::vector<WORD> cubeCache(COLOR_KEY_COUNT, NEAREST_COLOR_UNKNOWN);
    // A second cache is needed here, since the first one already holds answers for the small
    // palette under the keys of black and of (200, 200, 200).
    NearestColorSearch cube = {ColorCubePalette(), 256, cubeCache.data()};
    EXPECT_EQ(FindNearestColor(cube, 0, 0, 0), 255);
    EXPECT_EQ(FindNearestColor(cube, 255, 255, 255), 215);
    // The levels nearest to 110, 60 and 20 are 102, 51 and 0, that is 2, 1 and 0, which gives
    // index 8.
    EXPECT_EQ(FindNearestColor(cube, 110, 60, 20), 2 + 6 * 1 + 36 * 0);
}

std::vector<BYTE> ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are. If the file cannot be opened the result is an empty
    // vector, which the size assertion in the caller then reports.
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ColorLookupFile, TheBuildWritesItBesideThePrograms) {
    const std::filesystem::path path = ColorLookupFilePath();
    EXPECT_EQ(path.filename(), "thumbkp.dat");
    EXPECT_EQ(path.parent_path(), std::filesystem::path(THUMBKP_BINARY_DIR) / "bin");
    const std::vector<BYTE> data = ReadFile(path);
    // This has to be an assertion that stops the test: the lookups below read up to index 31 *
    // 1024 + 31 * 32 + 31 = 32767 without a check of their own.
    ASSERT_GE(data.size(), 32768u);
    auto at = [&](int red, int green, int blue) { return data[(red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3)]; };
    EXPECT_EQ(at(0, 0, 0), 0);
    EXPECT_EQ(at(255, 255, 255), 15);
    EXPECT_EQ(at(128, 128, 128), 8);
    EXPECT_EQ(at(192, 192, 192), 7);
    // Key (31, 0, 0) stands for (248, 0, 0): 5667 from (255, 53, 53), 6084 from (170, 0, 0).
    EXPECT_EQ(at(255, 0, 0), 9);
    // 168 is 21 * 8, so the key loses nothing here, and the colour is only 2 away from (170, 0,
    // 0).
    EXPECT_EQ(at(168, 0, 0), 1);
    EXPECT_EQ(at(0, 0, 96), 4);
    for (BYTE index : std::vector<BYTE>(data.begin(), data.begin() + 32768)) ASSERT_LT(index, 16);
    std::vector<BYTE> table(32768);
    BuildColorLookupTable(table.data());
    // Only the first 32768 bytes are compared; the file may be longer. A mismatch means that the
    // file on disk was built with other tables than the ones linked into this test.
    EXPECT_TRUE(std::equal(table.begin(), table.end(), data.begin()));
}

// A uniform picture of one colour at the given depth (palette images put the
// colour at index 3 of a table that is otherwise a grey ramp).
ImageHandle MakeUniform(ImagingTest& test, DWORD width, DWORD height, DWORD bits, BYTE red, BYTE green, BYTE blue,
                        std::function<ImageHandle(DWORD, DWORD, DWORD, const std::vector<RGBQUAD>&, const PixelFunction&)> make) {
    // The lambda refers to the parameters of this function, so make has to call it before
    // returning.
    if (bits == 24) return make(width, height, 24, {}, [&](DWORD, DWORD) { return Rgb(red, green, blue); });
    // At 1 bit the table still gets four entries, because the next line writes colors[3]; with two
    // entries that write would run past the end of the vector.
    std::vector<RGBQUAD> colors = GreyColors(bits == 1 ? 4 : 1u << bits);
    colors[3] = Quad(red, green, blue);
    return make(width, height, bits, colors, [](DWORD, DWORD) { return 3u; });
}

// The lambda captures this, so the macro works only inside a fixture's test body, where Make is a
// member.
#define MAKER [this](DWORD w, DWORD h, DWORD b, const std::vector<RGBQUAD>& c, const PixelFunction& p) { return Make(w, h, b, c, p); }

TEST_F(ReduceDepthTest, OrderedDitheringOntoTheCubeAtEveryDepth) {
    struct Case {
        BYTE red, green, blue;
        // index where the threshold is below the rest (26 for 128), and elsewhere
        DWORD above, below;
    };
    // Indices follow red + 6 * green + 36 * blue. Grey 128 is level 2 with rest 26, so it becomes
    // 3 + 18 + 108 = 129 or 2 + 12 + 72 = 86. For (128, 0, 255) only red alternates: green and
    // blue have rest 0, which no threshold is below.
    const Case cases[] = {
        {255, 255, 255, 215, 215},
        {0, 0, 0, 0, 0},
        {128, 128, 128, 129, 86},
        {128, 0, 255, 3 + 0 + 180, 2 + 0 + 180},
    };
    for (DWORD bits : {1u, 4u, 8u, 24u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bits << " bits, colour " << int(c.red) << "," << int(c.green) << ","
                                            << int(c.blue));
            // 35 x 19 is more than 16 both ways, so the pattern must repeat in each direction. The
            // odd width also ends a 4-bit source row in the middle of a byte and leaves padding in
            // the 8-bit result.
            ImageHandle source = MakeUniform(*this, 35, 19, bits, c.red, c.green, c.blue, MAKER);
            const ImageView before = View(source);
            ImageHandle reduced = nullptr;
            const ErrorCode code = ReduceColorDepth(nullptr, source, &reduced, 8, nullptr, DITHER_ORDERED, nullptr);
            if (bits == 1) {
                EXPECT_EQ(code, ERR_BAD_ARGUMENT);
                EXPECT_EQ(reduced, nullptr);
                continue;
            }
            ASSERT_EQ(code, ERR_NONE);
            Keep(reduced);
            EXPECT_EQ(View(source).block, before.block);
            const ImageView out = View(reduced);
            EXPECT_EQ(out.bits(), 8u);
            EXPECT_EQ(out.header().biClrUsed, 256u);
            EXPECT_EQ(out.header().biClrImportant, 256u);
            EXPECT_EQ(out.header().biSizeImage, out.stride() * 19);
            // 1024 bytes are the 256 palette entries of 4 bytes each.
            EXPECT_EQ(0, std::memcmp(&out.color(0), ColorCubePalette(), 1024));
            EXPECT_TRUE(out.paddingIsZero());
            for (DWORD y = 0; y < 19; ++y)
                for (DWORD x = 0; x < 35; ++x)
                    ASSERT_EQ(out.pixel(x, y), Threshold(x % 16, y % 16) < 26 ? c.above : c.below)
                        << "pixel " << x << "," << y;
        }
    }
}

TEST_F(ReduceDepthTest, OrderedPatternFollowsTheStorageRow) {
    // The pattern is anchored at the bottom row: the top row of a 16-row and
    // of a 17-row grey picture are dithered with different rows of the table.
    ImageHandle sixteen = MakeUniform(*this, 16, 16, 24, 128, 128, 128, MAKER);
    ImageHandle seventeen = MakeUniform(*this, 16, 17, 24, 128, 128, 128, MAKER);
    ImageHandle a = nullptr, b = nullptr;
    ASSERT_EQ(ReduceColorDepth(nullptr, sixteen, &a, 8, nullptr, DITHER_ORDERED, nullptr), ERR_NONE);
    ASSERT_EQ(ReduceColorDepth(nullptr, seventeen, &b, 8, nullptr, DITHER_ORDERED, nullptr), ERR_NONE);
    Keep(a);
    Keep(b);
    const ImageView top16 = View(a), top17 = View(b);
    // The top row is storage row 15 in one picture and storage row 16 in the other. The latter
    // wraps round to table index 0, which is why it equals the bottom row in the next check.
    // Sixteen pixels cover one full period of the pattern.
    EXPECT_NE(std::vector<BYTE>(top16.row(15), top16.row(15) + 16), std::vector<BYTE>(top17.row(16), top17.row(16) + 16));
    EXPECT_EQ(std::vector<BYTE>(top16.row(0), top16.row(0) + 16), std::vector<BYTE>(top17.row(16), top17.row(16) + 16));
}

// A palette of black at index 0 and white everywhere else (white ties go to 15).
std::vector<RGBQUAD> BlackAndWhitePalette() {
    std::vector<RGBQUAD> palette(16, Quad(255, 255, 255));
    palette[0] = Quad(0, 0, 0);
    return palette;
}

TEST_F(ReduceDepthTest, ErrorDiffusionOntoACallerPaletteAtEveryDepth) {
    // Worked by hand for a 3 x 2 picture of grey 100, top row first:
    //  top:    100 -> black (error 100: 6, 19, 31, 44); 100 + (3 x 44) >> 2 = 133 -> white
    //          (error -122: -7, -22, -38, -55); 100 + (3 x -55) >> 2 = 58 -> black.
    //  bottom: cells 9, -21, 11 from the row above: 106 -> black, 118 -> black, 147 -> white.
    const std::vector<RGBQUAD> palette = BlackAndWhitePalette();
    for (DWORD bits : {1u, 4u, 8u, 24u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        // The 1-bit picture gets a plain two-entry table with index 1, as MakeUniform would put
        // its colour at index 3.
        ImageHandle source = bits == 1 ? Make(3, 2, 1, GreyColors(2), [](DWORD, DWORD) { return 1u; })
                                       : MakeUniform(*this, 3, 2, bits, 100, 100, 100, MAKER);
        ImageHandle reduced = nullptr;
        const ErrorCode code =
            ReduceColorDepth(nullptr, source, &reduced, 4, palette.data(), DITHER_ERROR_DIFFUSION, nullptr);
        if (bits == 1) {
            EXPECT_EQ(code, ERR_BAD_ARGUMENT);
            continue;
        }
        ASSERT_EQ(code, ERR_NONE);
        Keep(reduced);
        const ImageView out = View(reduced);
        EXPECT_EQ(out.bits(), 4u);
        EXPECT_EQ(out.header().biClrUsed, 16u);
        EXPECT_EQ(0, std::memcmp(&out.color(0), palette.data(), 64));
        // Row 1 is the top row. The left pixel of each pair sits in the high nibble, so black then
        // white, indices 0 and 15, makes 0x0F.
        EXPECT_EQ(out.row(1)[0], 0x0F);
        EXPECT_EQ(out.row(1)[1], 0x00);  // odd width: the low nibble stays zero
        EXPECT_EQ(out.row(0)[0], 0x00);
        EXPECT_EQ(out.row(0)[1], 0xF0);
        EXPECT_TRUE(out.paddingIsZero());
    }
}

TEST_F(ReduceDepthTest, ErrorsCarryDownThroughTheRows) {
    // Grey 100 over black and white, the indices of each row from the top.
    // One column (worked by hand): only cell 1 carries down, and it starts
    // every row afresh: 100, 123, 128 (white), 70, 116, 127, 130 (white), 70.
    // Four columns: cell x + 2 is set by pixel x, never added to.
    struct Case {
        DWORD width, height;
        std::vector<std::vector<DWORD>> rows;
    };
    // In the one-column case the first error of 100 passes 31 down, and 100 + (3 x 31) >> 2 = 123
    // is still black; its error passes 38 down, and 100 + (3 x 38) >> 2 = 128 is just nearer to
    // white. The first two rows of the 3 x 3 case are the picture worked out in the test before.
    const Case cases[] = {
        {1, 8, {{0}, {0}, {15}, {0}, {0}, {0}, {15}, {0}}},
        {4, 4, {{0, 15, 0, 0}, {0, 0, 15, 0}, {15, 0, 0, 15}, {0, 15, 0, 0}}},
        {3, 3, {{0, 15, 0}, {0, 0, 15}, {15, 0, 0}}},
    };
    const std::vector<RGBQUAD> palette = BlackAndWhitePalette();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ImageHandle source = MakeUniform(*this, c.width, c.height, 24, 100, 100, 100, MAKER);
        ImageHandle reduced = nullptr;
        ASSERT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, palette.data(), DITHER_ERROR_DIFFUSION, nullptr),
                  ERR_NONE);
        Keep(reduced);
        const ImageView out = View(reduced);
        for (DWORD row = 0; row < c.height; ++row)
            for (DWORD x = 0; x < c.width; ++x)
                EXPECT_EQ(out.pixel(x, c.height - 1 - row), c.rows[row][x]) << "row " << row << " from the top, x " << x;
    }
}

TEST_F(ReduceDepthTest, ErrorDiffusionToEightBitsOntoTheCube) {
    // Without a palette, 8 bits diffuse onto the cube; pure black meets its
    // last black entry and white is exact.
    ImageHandle black = MakeUniform(*this, 5, 3, 24, 0, 0, 0, MAKER);
    ImageHandle white = MakeUniform(*this, 5, 3, 8, 255, 255, 255, MAKER);
    ImageHandle a = nullptr, b = nullptr;
    ASSERT_EQ(ReduceColorDepth(nullptr, black, &a, 8, nullptr, DITHER_ERROR_DIFFUSION, nullptr), ERR_NONE);
    ASSERT_EQ(ReduceColorDepth(nullptr, white, &b, 8, nullptr, DITHER_ERROR_DIFFUSION, nullptr), ERR_NONE);
    Keep(a);
    Keep(b);
    for (DWORD y = 0; y < 3; ++y)
        for (DWORD x = 0; x < 5; ++x) {
            // Entries 0 and 216 to 255 are all black and the highest index wins a tie, so
            // diffusion stores 255 where ordered dithering stores 0. Neither colour leaves an
            // error, so the whole picture stays uniform.
            EXPECT_EQ(View(a).pixel(x, y), 255u);
            EXPECT_EQ(View(b).pixel(x, y), 215u);
        }
}

TEST_F(ReduceDepthTest, SixteenColoursThroughTheLookupFile) {
    // Uniform colours that are exact in the matching palette stay exact; the
    // output palette is what the result carries.
    struct Case {
        BYTE red, green, blue;
        BYTE index;
    };
    // 170 falls under key 21, which stands for 168, and the lookup still lands on the entry with
    // 170. The error is then zero, so no neighbouring pixel is pushed to another index.
    const Case cases[] = {{255, 255, 255, 15}, {0, 0, 0, 0}, {128, 128, 128, 8}, {192, 192, 192, 7}, {170, 0, 170, 5}};
    for (const Case& c : cases) {
        ImageHandle source = MakeUniform(*this, 7, 4, 24, c.red, c.green, c.blue, MAKER);
        ImageHandle reduced = nullptr;
        ASSERT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION,
                                   ColorLookupFilePath()),
                  ERR_NONE);
        Keep(reduced);
        const ImageView out = View(reduced);
        EXPECT_EQ(0, std::memcmp(&out.color(0), SixteenColorOutputPalette(), 64));
        for (DWORD y = 0; y < 4; ++y)
            for (DWORD x = 0; x < 7; ++x) ASSERT_EQ(out.pixel(x, y), c.index) << x << "," << y;
        EXPECT_TRUE(out.paddingIsZero());
    }
    // Grey 60: the first pixel is black (key 7, 7, 7 stands for 56); its error
    // of 60 leaves 26 to the right, and 60 + (3 x 26) >> 2 = 79 is nearest to grey 128.
    ImageHandle grey = MakeUniform(*this, 2, 1, 24, 60, 60, 60, MAKER);
    ImageHandle reduced = nullptr;
    ASSERT_EQ(ReduceColorDepth(nullptr, grey, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION, ColorLookupFilePath()),
              ERR_NONE);
    Keep(reduced);
    // Both pixels share one byte: black, index 0, in the high nibble and grey, index 8, in the low
    // one.
    EXPECT_EQ(View(reduced).row(0)[0], 0x08);
}

// Writes a file of the given size, filled with one byte value, to the temporary directory and
// removes it when the object goes out of scope, also when an assertion ends the test early.
// Objects alive at the same time need different names, or they would overwrite each other's file.
class ScratchFile {
public:
    explicit ScratchFile(const char* name, size_t size, BYTE fill)
        : path_(std::filesystem::temp_directory_path() / name) {
        // The stream is local, so it is closed at the end of the constructor and the content is
        // written out before the test opens the file by its path.
        std::ofstream out(path_, std::ios::binary);
        out << std::string(size, char(fill));
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    // Returns a temporary string: path().c_str() is valid only within the full expression that
    // uses it, as in the calls below.
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

TEST_F(ReduceDepthTest, LookupFileMissingShortOrDamaged) {
    ImageHandle source = MakeUniform(*this, 4, 4, 24, 10, 200, 30, MAKER);
    // Starts as a valid handle, so that the null check after the call proves that a failure clears
    // the output.
    ImageHandle reduced = source;
    const std::string missing = (std::filesystem::temp_directory_path() / "imaging-no-such.dat").string();
    EXPECT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION, missing.c_str()),
              ERR_DATA_FILE);
    EXPECT_EQ(reduced, nullptr);
    // One byte less than the 32768 needed. A file that opens but ends early gives ERR_READ_FILE,
    // while one that is not there gives ERR_DATA_FILE.
    ScratchFile shortFile("imaging-short.dat", 32767, 1);
    EXPECT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION, shortFile.path().c_str()),
              ERR_READ_FILE);
    EXPECT_EQ(reduced, nullptr);
    ExpectNothingLeaked(owned.size());
    // Bytes beyond the 16 colours cannot reach past the palette.
    ScratchFile damaged("imaging-damaged.dat", 32768, 0xFE);
    ASSERT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION, damaged.path().c_str()),
              ERR_NONE);
    Keep(reduced);
    // Only the low four bits of the damaged byte count: 0xFE & 15 = 14.
    EXPECT_EQ(View(reduced).pixel(0, 0), 14u);
    // A caller palette needs no lookup file.
    const std::vector<RGBQUAD> palette = BlackAndWhitePalette();
    ImageHandle other = nullptr;
    // The path names a file that does not exist, so success shows that the lookup file is left
    // alone once a palette is given.
    EXPECT_EQ(ReduceColorDepth(nullptr, source, &other, 4, palette.data(), DITHER_ERROR_DIFFUSION, missing.c_str()),
              ERR_NONE);
    Keep(other);
}

TEST_F(ReduceDepthTest, BadArgumentsAllocateNothing) {
    ImageHandle source = MakeUniform(*this, 4, 4, 8, 1, 2, 3, MAKER);
    ImageHandle oneBit = Make(4, 4, 1, GreyColors(2), [](DWORD x, DWORD) { return x & 1; });
    const std::vector<RGBQUAD> palette = BlackAndWhitePalette();
    // Taken after the pictures are made, so that only allocations by the rejected calls would
    // raise the counter. The arguments have to be checked before the result is allocated.
    const uint64_t calls = HeapAllocationCalls();
    ImageHandle reduced = nullptr;
    EXPECT_EQ(ReduceColorDepth(nullptr, source, nullptr, 8, nullptr, DITHER_ORDERED, nullptr), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReduceColorDepth(nullptr, nullptr, &reduced, 8, nullptr, DITHER_ORDERED, nullptr), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReduceColorDepth(nullptr, source, &reduced, 2, nullptr, DITHER_ERROR_DIFFUSION, nullptr),
              ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReduceColorDepth(nullptr, source, &reduced, 24, nullptr, DITHER_ERROR_DIFFUSION, nullptr),
              ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReduceColorDepth(nullptr, oneBit, &reduced, 8, nullptr, DITHER_ORDERED, nullptr), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReduceColorDepth(nullptr, source, &reduced, 8, nullptr, 3, nullptr), ERR_BAD_ARGUMENT);
    // Ordered dithering writes cube indices: only to 8 bits over the cube.
    EXPECT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ORDERED, nullptr), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, palette.data(), DITHER_ORDERED, nullptr),
              ERR_BAD_ARGUMENT);
    EXPECT_EQ(reduced, nullptr);
    EXPECT_EQ(HeapAllocationCalls(), calls);
    EXPECT_EQ(MemLockCount(source), 0);
}

TEST_F(ReduceDepthTest, ReportsTopDownAndAbortsHalfwayLeavingNothing) {
    ImageHandle source = MakeUniform(*this, 8, 4, 24, 90, 90, 90, MAKER);
    {
        ProgressRecorder progress;
        ImageHandle reduced = nullptr;
        ASSERT_EQ(ReduceColorDepth(progress.window, source, &reduced, 8, nullptr, DITHER_ORDERED, nullptr), ERR_NONE);
        Keep(reduced);
        // Four rows move the progress in steps of 25, and the end of the run reports 100 once
        // more.
        EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 25, 50, 75, 100, 100}));
    }
    for (int method : {DITHER_ORDERED, DITHER_ERROR_DIFFUSION}) {
        ProgressRecorder progress;
        progress.abortAt = 3;  // after 50 percent the pump before the third row finds it
        // Again a valid handle at first, so that the null check shows that an abort clears the
        // output.
        ImageHandle reduced = source;
        EXPECT_EQ(ReduceColorDepth(progress.window, source, &reduced, 8, nullptr, method, nullptr), ERR_ABORTED);
        EXPECT_EQ(reduced, nullptr);
        EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 25, 50}));
        EXPECT_EQ(MemLockCount(source), 0);
        ExpectNothingLeaked(owned.size());
    }
}

TEST_F(ReduceDepthTest, OutOfMemoryAtEachAllocation) {
    ImageHandle source = MakeUniform(*this, 9, 5, 24, 30, 140, 250, MAKER);
    const std::vector<RGBQUAD> palette = BlackAndWhitePalette();
    struct Variant {
        int bits;
        const RGBQUAD* palette;
        int method;
        const char* file;
        // A lower bound for the failures seen. Ordered dithering computes its index directly and
        // needs neither lookup buffer nor cache, hence 5 instead of 6.
        int allocations;  // result, lookup buffer or cache, two error rows, source row, result row
    };
    const Variant variants[] = {
        {8, nullptr, DITHER_ORDERED, nullptr, 5},
        {4, nullptr, DITHER_ERROR_DIFFUSION, ColorLookupFilePath(), 6},
        {4, palette.data(), DITHER_ERROR_DIFFUSION, nullptr, 6},
        {8, nullptr, DITHER_ERROR_DIFFUSION, nullptr, 6},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(testing::Message() << v.bits << " bits, method " << v.method);
        // FailEachAllocation learns through failed whether a run broke off. The handle is returned
        // rather than given to Keep, since it is null on each failed run.
        const int failures = FailEachAllocation([&](bool& failed) {
            ImageHandle reduced = nullptr;
            const ErrorCode code = ReduceColorDepth(nullptr, source, &reduced, v.bits, v.palette, v.method, v.file);
            failed = code != ERR_NONE;
            if (failed) {
                // Running out of memory must keep its own code, also in the variant that reads the
                // lookup file, where a data file error could otherwise hide it.
                EXPECT_EQ(code, ERR_OUT_OF_MEMORY);
            }
            return reduced;
        });
        EXPECT_GE(failures, v.allocations);
        // The source has to be unlocked on the failing paths too, whichever allocation was the one
        // that failed.
        EXPECT_EQ(MemLockCount(source), 0);
    }
}

}  // namespace
