// Bitmaps as current programs write them, built byte by byte: every info
// header size read by its declared size, 16- and 32-bit pixels with and
// without channel masks (alpha over white), rows stored top row first, and
// the headers, masks and compressions that are refused.
#include <gtest/gtest.h>
#include <cstring>

#include "platform/posix/testhooks.h"
#include "shared/bmpfiles.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

using bmpfiles::BmpSpec;
using bmpfiles::BuildBmp;
using bmpfiles::Dword;
using bmpfiles::Word;
typedef std::vector<uint8_t> Bytes;

// The expected bytes are red, green, blue for each pixel, top row first and without row padding,
// so a 3 by 2 picture takes 18.
RgbPicture Picture(int width, int height, const std::vector<uint8_t>& rgb) {
    RgbPicture picture;
    picture.width = width, picture.height = height, picture.rgb = rgb;
    return picture;
}

// ReadBack is for files that must yield an image and goes through ReadImage; ReadError calls
// ReadBmp directly and hands back its code together with whether an image came out.
class BmpModernTest : public ManagedHandleTest {
protected:
    // The file read with ReadImage (so normalised); a failure is a test failure.
    RgbPicture ReadBack(const Bytes& file, int* bitCount = nullptr) {
        const std::string path = ScratchPath("modern.bmp");
        WriteFileBytes(path, file);
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_BMP, nullptr, 0, FALSE), ERR_NONE);
        // The fatal ASSERT macros need a void function, so the failure is added by hand and an
        // empty picture returned, which then differs from what the caller expects.
        if (!image) {
            ADD_FAILURE() << "no image";
            return RgbPicture();
        }
        // This is the depth of the image in memory, which can differ from the file's: 16- and
        // 32-bit files come out as 24.
        if (bitCount) {
            BITMAPINFOHEADER header;
            GetImageHeader(image, &header);
            *bitCount = header.biBitCount;
        }
        RgbPicture picture = ImageToRgb(image);
        MemFree(image);
        return picture;
    }
    ErrorCode ReadError(const Bytes& file, bool* gotImage) {
        const std::string path = ScratchPath("refused.bmp");
        WriteFileBytes(path, file);
        // Starts out non-null, so gotImage is false only when ReadBmp itself cleared the pointer.
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        const ErrorCode code = ReadBmp(nullptr, path.c_str(), &image);
        *gotImage = image != nullptr;
        if (image) MemFree(image);
        return code;
    }
};

// A 4-bit picture 3 wide and 2 high: top row 1 2 3, bottom row 4 5 6.
BmpSpec FourBitPicture(uint32_t headerSize) {
    BmpSpec spec;
    spec.headerSize = headerSize;
    spec.width = 3, spec.bits = 4;
    // Entry i is red 16 * i, green 7 * i, blue i; entry 5 is 0x50, 0x23, 0x05. Even entry 15
    // (0xF0, 0x69, 0x0F) does not carry from one channel into the next.
    for (uint32_t i = 0; i < 16; ++i) spec.colors.push_back(i * 0x100701u);
    // The bottom row comes first, two pixels to a byte with the left one in the high half. Three
    // pixels need 12 bits, so the low half of 0x60 is unused and two zero bytes fill the row to 4.
    spec.rows = {0x45, 0x60, 0, 0, 0x12, 0x30, 0, 0};
    return spec;
}
const RgbPicture kFourBitPicture = Picture(3, 2, {0x10, 0x07, 0x01, 0x20, 0x0E, 0x02, 0x30, 0x15, 0x03,
                                                  0x40, 0x1C, 0x04, 0x50, 0x23, 0x05, 0x60, 0x2A, 0x06});

TEST_F(BmpModernTest, EveryInfoHeaderSizeIsReadByItsDeclaredSize) {
    for (uint32_t size : {40u, 52u, 56u, 64u, 108u, 124u}) {
        SCOPED_TRACE(size);
        BmpSpec spec = FourBitPicture(size);
        EXPECT_EQ(ReadBack(BuildBmp(spec)), kFourBitPicture);
        // The bits lie where the file header says, whatever comes between.
        spec.gap = 13;
        // A gap of 13 bytes also puts the bits at an offset that is not a multiple of 4.
        EXPECT_EQ(ReadBack(BuildBmp(spec)), kFourBitPicture);
        // An offset that points into the header or the table is not followed:
        // the bits follow the table.
        spec.gap = 0;
        Bytes file = BuildBmp(spec);
        // Byte 10 of the file holds the offset of the bits, and 20 lies 6 bytes into the info
        // header. With a 40-byte header the bits must instead be found behind the 16 entries of 4
        // bytes, at 14 + 40 + 64 = 118.
        PutLe32(file, 10, 20);
        EXPECT_EQ(ReadBack(file), kFourBitPicture);
    }
    // The colour count of a large header is honoured as in a small one.
    BmpSpec shortTable = FourBitPicture(124);
    // Only entries 0 to 4 are left, while the pixels still use indexes up to 6.
    shortTable.colors.resize(5);
    RgbPicture expected = kFourBitPicture;
    // The first four pixels, indexes 1 to 4, take 12 bytes and keep their colours.
    std::fill(expected.rgb.begin() + 12, expected.rgb.end(), 0);  // indexes 5 and 6: black
    EXPECT_EQ(ReadBack(BuildBmp(shortTable)), expected);
}

// A channel of fewer than 8 bits is scaled to 255 and rounded: 16 of 31 gives 132, 32 of 63 gives
// 130, 1 of 3 gives 85. Alpha then lays the colour over white: 0x8000FF00 is green with alpha 128,
// so red and blue become 255 - 128 = 127 and green stays 255.
TEST_F(BmpModernTest, MaskedPixelsBecomeTwentyFourBitPixels) {
    // Each picture is 2 by 2; rows bottom first as stored.
    struct Case {
        const char* what;
        uint32_t headerSize;
        uint16_t bits;
        // With 3 the masks decide where the channels lie; with 0 the layout is fixed by the depth,
        // and masks present in the header have no effect.
        uint32_t compression;
        // In the order red, green, blue, alpha. An alpha mask counts only if some pixel has a bit
        // set in it; otherwise the picture is taken as opaque.
        std::vector<uint32_t> masks;
        std::vector<uint32_t> pixels;  // bottom left, bottom right, top left, top right
        // The last two pixels come first here. In the first 5-6-5 case the top row is 0x001F, pure
        // blue, then 0x0820, whose red 1 of 31 and green 1 of 63 become 8 and 4.
        std::vector<uint8_t> rgb;      // top row first
    } cases[] = {
        {"5-5-5 without masks, the top bit ignored", 40, 16, 0, {},
         {0x7C00, 0x83E0, 0x001F, 0x4210}, {0, 0, 255, 132, 132, 132, 255, 0, 0, 0, 255, 0}},
        {"5-5-5 in a large header: its masks are not looked at", 124, 16, 0, {0xF, 0xF0, 0xF00, 0xF000},
         {0x7C00, 0x03E0, 0x001F, 0x0421}, {0, 0, 255, 8, 8, 8, 255, 0, 0, 0, 255, 0}},
        {"5-6-5 masks behind a 40-byte header", 40, 16, 3, {0xF800, 0x07E0, 0x001F},
         {0xF800, 0x07E0, 0x001F, 0x0820}, {0, 0, 255, 8, 4, 0, 255, 0, 0, 0, 255, 0}},
        {"5-6-5 masks in a 52-byte header", 52, 16, 3, {0xF800, 0x07E0, 0x001F},
         {0xFFFF, 0x0000, 0x8410, 0x07E0}, {132, 130, 132, 0, 255, 0, 255, 255, 255, 0, 0, 0}},
        {"4-4-4-4 with alpha in a 124-byte header", 124, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000},
         {0xFF00, 0x0F00, 0x80F0, 0x7000}, {119, 255, 119, 136, 136, 136, 255, 0, 0, 255, 255, 255}},
        {"1-5-5-5 with alpha in a 56-byte header", 56, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000},
         {0xFC00, 0x7C00, 0x801F, 0x001F}, {0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 255}},
        {"32-bit BGRX: the fourth byte is not alpha", 40, 32, 0, {},
         {0x00FF0000, 0xAA00FF00, 0x000000FF, 0xFF123456}, {0, 0, 255, 0x12, 0x34, 0x56, 255, 0, 0, 0, 255, 0}},
        {"32-bit masks behind a 40-byte header", 40, 32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000},
         {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00563412}, {0, 0, 255, 0x12, 0x34, 0x56, 255, 0, 0, 0, 255, 0}},
        {"32-bit with alpha in a 108-byte header", 108, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x40204060}, {255, 255, 255, 199, 207, 215, 255, 0, 0, 127, 255, 127}},
        {"32-bit with an alpha mask that every pixel leaves 0: opaque", 124, 32, 3,
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456}, {0, 0, 255, 0x12, 0x34, 0x56, 255, 0, 0, 0, 255, 0}},
        {"32-bit with 2-bit channels", 56, 32, 3, {0x3, 0xC, 0x30, 0},
         {0x03, 0x0C, 0x30, 0x15}, {0, 0, 255, 85, 85, 85, 255, 0, 0, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpSpec spec;
        spec.headerSize = c.headerSize, spec.bits = c.bits, spec.compression = c.compression, spec.masks = c.masks;
        for (size_t i = 0; i < 4; ++i) {
            // Two pixels of 16 bits fill 4 bytes and two of 32 bits fill 8, so these rows need no
            // padding.
            if (c.bits == 16) Word(spec.rows, (uint16_t)c.pixels[i]);
            else Dword(spec.rows, c.pixels[i]);
        }
        int bitCount = 0;
        EXPECT_EQ(ReadBack(BuildBmp(spec), &bitCount), Picture(2, 2, c.rgb));
        EXPECT_EQ(bitCount, 24);
    }
}

TEST_F(BmpModernTest, TopDownRowsAreTurnedOver) {
    // 24 bits, 3 by 2 stored top row first: red green blue over white grey black.
    BmpSpec spec;
    // The negative height is what marks the rows as stored top row first; the picture is still 2
    // high.
    spec.headerSize = 124, spec.width = 3, spec.height = -2;
    // Pixels are stored blue, green, red, so 0, 0, 255 is red. Each row is 9 bytes of pixels and 3
    // of padding.
    spec.rows = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 128, 128, 128, 0, 0, 0, 0, 0, 0};
    const RgbPicture expected = Picture(3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 0, 0, 0});
    int bitCount = 0;
    EXPECT_EQ(ReadBack(BuildBmp(spec), &bitCount), expected);
    EXPECT_EQ(bitCount, 24);

    // An indexed picture keeps its depth.
    BmpSpec four = FourBitPicture(40);
    four.height = -2;
    // Swaps the two 4-byte rows, so that with the negative height the file describes the same
    // picture as before.
    std::swap_ranges(four.rows.begin(), four.rows.begin() + 4, four.rows.begin() + 4);
    EXPECT_EQ(ReadBack(BuildBmp(four), &bitCount), kFourBitPicture);
    EXPECT_EQ(bitCount, 4);

    // Masked pixels top row first; a file cut short loses its bottom rows.
    BmpSpec masked;
    masked.headerSize = 40, masked.width = 1, masked.height = -3, masked.bits = 16;
    // The second Word pads the 2-byte row to 4. Only two of the three rows are supplied, so the
    // third, at the bottom, is expected black.
    for (uint16_t pixel : {0x7C00, 0x03E0}) Word(masked.rows, pixel), Word(masked.rows, 0);
    EXPECT_EQ(ReadBack(BuildBmp(masked)), Picture(1, 3, {255, 0, 0, 0, 255, 0, 0, 0, 0}));
    Bytes cut = BuildBmp(spec);
    // Of 24 bytes of pixels 7 remain: red and green whole, and the first byte of the third pixel.
    // That byte is its blue, 255, so the pixel still comes out blue.
    cut.resize(cut.size() - 12 - 5);  // the bottom row and 5 bytes of the top one
    // The last pixel read keeps the one byte of it that came.
    EXPECT_EQ(ReadBack(cut), Picture(3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BmpModernTest, AFileCutShortInItsPixelsKeepsWhatItHeld) {
    // 32-bit with alpha: the pixels never read stay black, not white.
    BmpSpec spec;
    spec.headerSize = 124, spec.width = 2, spec.height = 2, spec.bits = 32, spec.compression = 3;
    spec.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // Stored bottom row first: opaque blue and a fully transparent pixel, then half transparent
    // red and opaque green on top.
    for (uint32_t pixel : {0xFF0000FFu, 0x00000000u, 0x80FF0000u, 0xFF00FF00u}) Dword(spec.rows, pixel);
    Bytes file = BuildBmp(spec);
    // Ten of 16 bytes remain. The bottom row is whole, so its transparent pixel turns white. The
    // top left pixel has only two zero bytes; blended as if complete it would have alpha 0 and
    // turn white too, but it must stay black.
    file.resize(file.size() - 6);  // the last pixel and half of the one before
    EXPECT_EQ(ReadBack(file), Picture(2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255}));
}

// Malformed headers and masks give an error code, while a compression that is not supported gives
// ERR_NONE with a null image. A caller of ReadBmp therefore has to check the image as well as the
// code.
TEST_F(BmpModernTest, RefusedHeadersAndMasksAndUnknownCompressions) {
    BmpSpec masked;
    // The cases below start from this valid 5-6-5 bitmap, from the 32-bit one after it or from
    // FourBitPicture, and spoil a copy. Where one change would bring in a second fault, that is
    // removed: the 9-bit red mask 0x1FF0000 would touch the alpha mask, so alpha is set to 0.
    masked.headerSize = 40, masked.bits = 16, masked.compression = 3, masked.masks = {0xF800, 0x07E0, 0x001F};
    masked.rows.assign(8, 0);
    BmpSpec wide = masked;
    wide.headerSize = 124, wide.bits = 32, wide.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    wide.rows.assign(16, 0);
    struct Case {
        const char* what;
        // Builds the file when its case runs. Cutting to 100 bytes ends inside a 124-byte header,
        // which reaches to 14 + 124 = 138; cutting to 60 ends inside the masks, which lie from 54
        // to 66 behind a 40-byte header.
        std::function<Bytes()> file;
        ErrorCode code;
        bool image;
    } cases[] = {
        {"a header of 41 bytes", [] { return BuildBmp(FourBitPicture(41)); }, ERR_BAD_BMP, false},
        {"a header of 200 bytes", [] { return BuildBmp(FourBitPicture(200)); }, ERR_BAD_BMP, false},
        {"a 124-byte header cut short", [] { Bytes f = BuildBmp(FourBitPicture(124)); f.resize(100); return f; },
         ERR_READ_FILE, false},
        {"masks cut short behind a 40-byte header", [&] { Bytes f = BuildBmp(masked); f.resize(60); return f; },
         ERR_READ_FILE, false},
        {"red and green overlap", [&] { BmpSpec s = masked; s.masks[1] = 0x0FE0; return BuildBmp(s); }, ERR_BAD_BMP, false},
        {"alpha overlaps blue", [&] { BmpSpec s = wide; s.masks[3] = 0x000000F0; return BuildBmp(s); }, ERR_BAD_BMP, false},
        {"a mask in two pieces", [&] { BmpSpec s = masked; s.masks[2] = 0x0011; return BuildBmp(s); }, ERR_BAD_BMP, false},
        {"a mask of 9 bits", [&] { BmpSpec s = wide; s.masks[0] = 0x1FF0000; s.masks[3] = 0; return BuildBmp(s); },
         ERR_BAD_BMP, false},
        {"a mask beyond 16 bits", [&] { BmpSpec s = masked; s.masks[0] = 0x1F0000; return BuildBmp(s); }, ERR_BAD_BMP, false},
        {"top-down RLE rows", [] { BmpSpec s = FourBitPicture(40); s.height = -2, s.compression = 2; return BuildBmp(s); },
         ERR_BAD_BMP, false},
        {"the lowest height", [] { BmpSpec s = FourBitPicture(124); s.height = INT32_MIN; return BuildBmp(s); },
         ERR_BAD_BMP, false},
        {"a 16-bit RLE8 file", [&] { BmpSpec s = masked; s.compression = 1; s.masks.clear(); return BuildBmp(s); },
         ERR_NONE, false},
        {"an embedded JPEG picture", [] { BmpSpec s = FourBitPicture(124); s.bits = 0, s.compression = 4; return BuildBmp(s); },
         ERR_NONE, false},
        {"an embedded PNG picture", [] { BmpSpec s = FourBitPicture(124); s.bits = 0, s.compression = 5; return BuildBmp(s); },
         ERR_NONE, false},
        {"OS/2 2.x Huffman coding", [] { BmpSpec s = FourBitPicture(64); s.bits = 1, s.compression = 3; return BuildBmp(s); },
         ERR_NONE, false},
        {"alpha masks of Windows CE", [&] { BmpSpec s = wide; s.compression = 6; return BuildBmp(s); }, ERR_NONE, false},
    };
    for (const Case& c : cases) {
        bool image = true;
        EXPECT_EQ(ReadError(c.file(), &image), c.code) << c.what;
        EXPECT_EQ(image, c.image) << c.what;
    }
}

TEST_F(BmpModernTest, ConvertedRowsFailCleanlyOnMemoryAndAbort) {
    // 32-bit pixels stored top row first need both steps, the conversion to 24 bits and the
    // turning over of rows, and 160000 bytes of them are enough to be read in several pieces.
    BmpSpec spec;
    spec.headerSize = 124, spec.width = 200, spec.height = -200, spec.bits = 32;
    spec.rows.assign(200 * 200 * 4, 0x80);
    const std::string path = ScratchPath("converted.bmp");
    WriteFileBytes(path, BuildBmp(spec));
    // The image, the file's rows and the work buffer of the pieces.
    for (long successes = 0; successes < 3; ++successes) {
        // Lets the given number of allocations succeed and fails the next, so 0, 1 and 2 make each
        // of the three fail in turn.
        HeapFailAfter(successes);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadBmp(nullptr, path.c_str(), &read), ERR_OUT_OF_MEMORY) << successes;
        EXPECT_EQ(read, nullptr);
        // Lifted before the next round and before the reads below, which need a working heap. The
        // checks above are not fatal, so this line is reached even when they fail.
        HeapClearLimits();
    }
    ProgressRecorder progress;
    progress.AbortAfter(4);
    // Non-null again, so the null expected below shows that the aborted read cleared the pointer.
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadImage(path.c_str(), &read, READTYPE_BMP, progress.window(), 0, FALSE), ERR_ABORTED);
    EXPECT_EQ(read, nullptr);
    // Read in pieces, with the progress of each.
    ProgressRecorder whole;
    ASSERT_EQ(ReadImage(path.c_str(), &read, READTYPE_BMP, whole.window(), 0, FALSE), ERR_NONE);
    // More than ten reports show that progress is given along the way and not just at the end, and
    // the last one must be exactly 100.
    EXPECT_GT(whole.percents().size(), 10u);
    EXPECT_EQ(whole.percents().back(), 100);
    MemFree(read);
}

}  // namespace
