// GIF files: our writer's files read back at every depth, version and row
// order, their layout and code streams; files built by hand for the reader's
// choices (depth, tables, extensions, MacBinary, interlace, masking) and its
// failures (damaged headers, data cut short); progress, aborts, failed writes
// and memory.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <random>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/giffiles.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/gif.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

using giftest::Bytes;
using giftest::GifParts;

// Tests WriteGif, ReadGif and ReadImage on two kinds of file: those WriteGif makes from generated
// pictures, and those BuildGif assembles from GifParts. For the second kind HandMade fills in a
// consistent file and the test then changes the parts it is about, before the bytes are built.
// Results are compared as RGB pictures, as single indices or as raw bytes. Failures are provoked
// by damaged files, limits on memory and file size, and aborts through ProgressRecorder. Images
// that come back belong to the test, which has to release its locks before it frees them.
uint32_t TestPalette(int i) {
    return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (uint32_t)((i * 197) % 256);
}

// The index mixes slow and fast changes: at 4 bits, x = 7 and y = 2 give 2 + 10 + 14 = 26, hence
// 10. The modulus keeps indices inside the palette at the depths GIF can store.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) -> uint32_t { return (uint32_t)((x / 3 + y * 5 + x * y) % (1 << bits)); },
                         TestPalette);
}

// The index of the pixel at (x, y from the top) of an image.
uint32_t PixelAt(ImageHandle image, int x, int y) {
    // The guard gives the lock back on return, so a test may free the image straight after the
    // call.
    MemLockGuard lock(image);
    return PixelValue(lock.get(), x, y);
}

BITMAPINFOHEADER HeaderOf(ImageHandle image) {
    // Zeroed first, so fields that are not filled in read as 0 and not as stray memory.
    BITMAPINFOHEADER header = {};
    GetImageHeader(image, &header);
    return header;
}

class GifTest : public ManagedHandleTest {
protected:
    // Reads with ReadImage (so normalised) and expects `code`.
    ImageHandle Read(const std::string& path, ErrorCode code = ERR_NONE, HWND progress = nullptr) {
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_GIF, progress, 0, FALSE), code) << path;
        return image;
    }
    ImageHandle ReadBytes(const Bytes& file, ErrorCode code = ERR_NONE) {
        // One scratch name for all calls: each call replaces the file of the one before. The
        // returned image is the caller's to free.
        const std::string path = ScratchPath("made.gif");
        WriteFileBytes(path, file);
        return Read(path, code);
    }
};

TEST_F(GifTest, EveryDepthVersionAndRowOrderReadsBackToTheSamePixels) {
    for (int bits : {1, 4, 8}) {
        for (int version : {0, 1}) {
            for (int interlace : {0, 1}) {
                for (int width : {1, 10, 61}) {
                    SCOPED_TRACE(testing::Message() << bits << " bits, version " << version << ", interlace "
                                                    << interlace << ", width " << width);
                    // Widths 1, 10 and 61 end rows inside a byte at 1 bit, and 1 and 61 do so at 4
                    // bits, so the padding of rows is covered too.
                    ImageHandle image = Picture(width, 21, bits);
                    const std::string path = ScratchPath("round.gif");
                    ProgressRecorder progress;
                    ASSERT_EQ(WriteGif(progress.window(), path.c_str(), image, version, interlace), ERR_NONE);
                    EXPECT_EQ(progress.percents().front(), 0);
                    EXPECT_EQ(progress.percents().back(), 100);
                    // The writer has to give back each lock it took on the caller's image.
                    EXPECT_EQ(MemLockCount(image), 0);
                    ImageHandle back = Read(path);
                    ASSERT_NE(back, nullptr);
                    EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
                    // Equal colours would not show a change of depth, so the depth is compared
                    // separately.
                    EXPECT_EQ(HeaderOf(back).biBitCount, bits);
                    MemFree(back);
                    MemFree(image);
                }
            }
        }
    }
}

TEST_F(GifTest, TheWrittenLayoutIsFixedByTheDepth) {
    struct Case {
        int bits;
        uint8_t screenFlags;
        // The flags are 0x80 for a global table, then depth minus one twice, as resolution in bits
        // 4 to 6 and as table size in bits 0 to 2: 4 bits give 0x80 | 0x30 | 0x03 = 0xB3. The
        // minimum code size is 2 for 1-bit pictures because GIF does not allow 1.
        uint8_t minimumCodeSize;
    } cases[] = {{1, 0x80, 2}, {4, 0xB3, 4}, {8, 0xF7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ImageHandle image = Picture(300, 40, c.bits);
        const std::string path = ScratchPath("layout.gif");
        ASSERT_EQ(WriteGif(nullptr, path.c_str(), image, 0, 1), ERR_NONE);
        const Bytes file = ReadFileBytes(path);
        MemFree(image);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
        // Sizes are stored low byte first: 300 is 44 + 1 * 256, the 44, 1 that appears again in
        // the descriptor below.
        EXPECT_EQ(file[6] | file[7] << 8, 300);
        EXPECT_EQ(file[8] | file[9] << 8, 40);
        EXPECT_EQ(file[10], c.screenFlags);
        EXPECT_EQ(file[11], 0);
        EXPECT_EQ(file[12], 0);
        // The descriptor follows the colour table, at 19, 61 or 781 for 1, 4 or 8 bits.
        const size_t descriptor = 13 + 3 * ((size_t)1 << c.bits);
        // The table in red, green, blue order.
        EXPECT_EQ(file[13 + 3 * 1], (TestPalette(1) >> 16) & 255);
        EXPECT_EQ(file[13 + 3 * 1 + 2], TestPalette(1) & 255);
        // Separator 0x2C, left and top 0, width 300, height 40, then flags with the interlace bit
        // and no local table.
        EXPECT_EQ(Bytes(file.begin() + (long)descriptor, file.begin() + (long)descriptor + 10),
                  (Bytes{0x2C, 0, 0, 0, 0, 44, 1, 40, 0, 0x40}));
        EXPECT_EQ(file[descriptor + 10], c.minimumCodeSize);
        std::vector<size_t> blocks;
        giftest::ImageData(file, &blocks);
        ASSERT_FALSE(blocks.empty());
        // Blocks before the last must be full at 254 bytes. Adding 1 to the index avoids
        // subtracting from an unsigned size.
        for (size_t index = 0; index + 1 < blocks.size(); ++index) EXPECT_EQ(blocks[index], 254u) << index;
        EXPECT_GT(blocks.back(), 0u);
        EXPECT_LE(blocks.back(), 254u);
        // A sub-block of length zero ends the data, and 0x3B is the trailer that ends the file.
        EXPECT_EQ(file[file.size() - 2], 0);
        EXPECT_EQ(file[file.size() - 1], 0x3B);
    }
    ImageHandle image = Picture(5, 5, 8);
    const std::string path = ScratchPath("version.gif");
    // Version 7 shows that 89a is not tied to the value 1.
    ASSERT_EQ(WriteGif(nullptr, path.c_str(), image, 7, 0), ERR_NONE);
    const Bytes file = ReadFileBytes(path);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_EQ(file[13 + 768 + 9], 0);  // not interlaced
    MemFree(image);
}

// Small 1- and 4-bit pictures end their streams in the middle of a byte; the
// end code must be whole however the widths fall.
TEST_F(GifTest, EverySmallPictureEndsWithAWholeEndCode) {
    for (int bits : {1, 4}) {
        for (int width = 1; width <= 24; ++width) {
            for (int height = 1; height <= 3; ++height) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " x " << height);
                ImageHandle image = Picture(width, height, bits);
                const std::string path = ScratchPath("small.gif");
                ASSERT_EQ(WriteGif(nullptr, path.c_str(), image, 0, 1), ERR_NONE);
                // The walk must start from the code size the file was written with, which is 2 and
                // not 1 for 1-bit pictures.
                const giftest::CodeWalk walk = giftest::WalkCodes(giftest::ImageData(ReadFileBytes(path)),
                                                                  bits == 1 ? 2 : 4);
                EXPECT_TRUE(walk.ended);
                // The end code must lie wholly inside the stored bytes. A clear code, one pixel
                // and an end code of 3 bits each make 9 bits, so a second byte is needed for the
                // last bit.
                EXPECT_LE(walk.bitsAfterEnd, walk.dataBits);
                ImageHandle back = Read(path);
                EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
                MemFree(back);
                MemFree(image);
            }
        }
    }
}

TEST_F(GifTest, AFullTableIsClearedAtItsLastCodeAndDecodesTheSame) {
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(5);
    ImageHandle noise = MakeTestImage(
        300, 100, 8, [&random](int, int) { return (uint32_t)(random() % 256); }, TestPalette);
    const std::string path = ScratchPath("noise.gif");
    ASSERT_EQ(WriteGif(nullptr, path.c_str(), noise, 0, 0), ERR_NONE);
    const giftest::CodeWalk walk = giftest::WalkCodes(giftest::ImageData(ReadFileBytes(path)), 8);
    EXPECT_TRUE(walk.ended);
    // Noise seldom repeats, so nearly every code adds an entry. An 8-bit table has room for 4096 -
    // 258 = 3838 new entries, and 30000 pixels fill it several times over.
    ASSERT_GE(walk.clearsAt.size(), 3u);
    // The encoder clears when its next free code reaches 4096; the decoder's
    // table is one entry behind.
    for (unsigned nextFree : walk.clearsAt) EXPECT_EQ(nextFree, 4095u);
    ImageHandle back = Read(path);
    EXPECT_EQ(ImageToRgb(back), ImageToRgb(noise));
    MemFree(back);
    MemFree(noise);
}

// A hand-made file of `height` rows of `width` pixels from value(x, y).
GifParts HandMade(int width, int height, int rootCodeSize, const std::function<uint8_t(int, int)>& value,
                  bool interlaced = false) {
    GifParts parts;
    parts.screenWidth = (uint16_t)width;
    parts.screenHeight = (uint16_t)height;
    parts.width = (uint16_t)width;
    parts.height = (uint16_t)height;
    // Resolution and table size are both stored as the code size minus one: 4 gives 0xB3. A test
    // that wants the two to disagree overwrites the flags afterwards.
    parts.screenFlags = (uint8_t)(0x80 | ((rootCodeSize - 1) << 4) | (rootCodeSize - 1));
    parts.globalTable = giftest::TestTable(1 << rootCodeSize);
    parts.minimumCodeSize = (uint8_t)rootCodeSize;
    parts.descriptorFlags = interlaced ? 0x40 : 0;
    Bytes pixels;
    // The pixels are laid down in stored order while value() is asked about the real row, so a
    // reader that ignores the interlace bit puts rows in the wrong place.
    const std::vector<int> order = interlaced ? giftest::InterlacedRowOrder(height) : [height] {
        std::vector<int> rows;
        for (int row = 0; row < height; ++row) rows.push_back(row);
        return rows;
    }();
    for (int row : order)
        for (int x = 0; x < width; ++x) pixels.push_back(value(x, row));
    // The stream must be coded with the same size that went into minimumCodeSize, or its codes
    // would be split at the wrong bits.
    parts.data = giftest::LiteralStream(pixels, rootCodeSize);
    return parts;
}

// Neighbouring rows start 3 apart, and 3 has no common factor with 16, so sixteen rows in a row
// begin with different values and a misplaced row shows up.
uint8_t Diagonal(int x, int y) { return (uint8_t)((x + 3 * y) % 16); }

TEST_F(GifTest, InterlacedFilesOfOneToNineRowsFillEveryRow) {
    // Interlacing stores rows 0, 8, ... first, then 4, 12, ..., then 2, 6, ..., then the odd ones.
    // Up to height 4 the second pass is empty, height 1 has just the first pass, and height 9 is
    // the first to give that pass a second row.
    for (int height = 1; height <= 9; ++height) {
        SCOPED_TRACE(height);
        ImageHandle image = ReadBytes(giftest::BuildGif(HandMade(3, height, 4, Diagonal, true)));
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(image, x, y), Diagonal(x, y)) << x << "," << y;
        MemFree(image);

        // Our writer stores the same order.
        ImageHandle written = Picture(3, height, 4);
        const std::string path = ScratchPath("interlaced.gif");
        ASSERT_EQ(WriteGif(nullptr, path.c_str(), written, 0, 1), ERR_NONE);
        ImageHandle back = Read(path);
        EXPECT_EQ(ImageToRgb(back), ImageToRgb(written));
        MemFree(back);
        MemFree(written);
    }
}

TEST_F(GifTest, TheDepthComesFromTheScreenFlags) {
    // In these cases the depth follows the larger of resolution and table size, rounded up to 1, 4
    // or 8. 0x97 has 2 bits of resolution but 256 entries and gives 8, while 0xF0 has 2 entries
    // but 8 bits of resolution and gives 8 as well.
    struct Case {
        uint8_t flags;
        int tableEntries;
        int rootCodeSize;
        WORD depth;
    } cases[] = {
        {0xC4, 32, 5, 8},  // 5 bits of resolution, 32 entries
        {0x91, 4, 2, 4},   // 2 bits: 4 entries
        {0x80, 2, 2, 1},
        {0xB3, 16, 4, 4},
        {0xF0, 2, 2, 8},   // 8 bits of resolution, 2 entries
        {0x97, 256, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.flags);
        // Indices stay below the number of table entries, so 0xF0 with its 2 entries uses 0 and 1
        // although the depth is 8. HandMade's own flags and table are replaced just below.
        GifParts parts = HandMade(7, 3, c.rootCodeSize, [&c](int x, int y) {
            return (uint8_t)((x + y) % std::min(c.tableEntries, 1 << c.depth));
        });
        parts.screenFlags = c.flags;
        parts.globalTable = giftest::TestTable(c.tableEntries);
        ImageHandle image = ReadBytes(giftest::BuildGif(parts));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(HeaderOf(image).biBitCount, c.depth);
        MemLockGuard lock(image);
        const RGBQUAD* colors = ImageColors(lock.get());
        const int kept = std::min(c.tableEntries, 1 << c.depth);
        for (int index = 0; index < (1 << c.depth); ++index) {
            // RGBQUAD lists blue, green, red, so the factors run opposite to the file's order.
            // Entry 2 is blue 0x63, green 0x42, red 0x21. Entries the file does not supply have to
            // be zero.
            const RGBQUAD expected = index < kept ? RGBQUAD{(BYTE)(0x30 * index + 3), (BYTE)(0x20 * index + 2),
                                                            (BYTE)(0x10 * index + 1), 0}
                                                  : RGBQUAD{0, 0, 0, 0};
            EXPECT_EQ(std::memcmp(&colors[index], &expected, 4), 0) << index;
        }
        for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelValue(lock.get(), x, 1), (uint32_t)((x + 1) % kept));
        // The guard would otherwise unlock at the end of the scope, after the handle has been
        // freed.
        lock.Release();
        MemFree(image);
    }
}

TEST_F(GifTest, ALocalTableReplacesTheGlobalOneButNotTheDepth) {
    GifParts parts = HandMade(4, 2, 4, Diagonal);
    // The low three bits of the flags hold the table size as a power of two less one, so 0 means 2
    // entries, or 6 bytes.
    parts.descriptorFlags = 0x80 | 0;  // 2 local entries
    parts.localTable = {200, 100, 50, 1, 2, 3};
    ImageHandle image = ReadBytes(giftest::BuildGif(parts));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(HeaderOf(image).biBitCount, 4);
    MemLockGuard lock(image);
    EXPECT_EQ(ImageColors(lock.get())[0].rgbRed, 200);
    EXPECT_EQ(ImageColors(lock.get())[0].rgbBlue, 50);
    EXPECT_EQ(ImageColors(lock.get())[1].rgbBlue, 3);
    // The global table is not used to fill the rest: its entry 2 would have had red 0x21 and green
    // 0x42.
    EXPECT_EQ(ImageColors(lock.get())[2].rgbRed | ImageColors(lock.get())[2].rgbGreen, 0);
    lock.Release();
    MemFree(image);
}

TEST_F(GifTest, ExtensionsAndAMacBinaryHeaderArePassedOver) {
    const GifParts plain = HandMade(5, 4, 4, Diagonal);
    const Bytes expected = giftest::BuildGif(plain);
    ImageHandle reference = ReadBytes(expected);
    ASSERT_NE(reference, nullptr);
    const RgbPicture picture = ImageToRgb(reference);
    MemFree(reference);

    GifParts extended = plain;
    // An extension is 0x21, a label, and sub-blocks with a leading length up to a length of 0. The
    // comment has two blocks and the others have one or more after their label, so the skipping
    // has to follow lengths and not assume one block.
    extended.beforeImage = {
        0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0,                                      // comment
        0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,  // application
        0x21, 0xF9, 4, 5, 10, 0, 2, 0,                                                     // graphic control
        0x21, 0x01, 12, 0, 0, 0, 0, 5, 0, 4, 0, 8, 8, 1, 0, 5, 'h', 'e', 'l', 'l', 'o', 0,  // plain text
    };
    ImageHandle image = ReadBytes(giftest::BuildGif(extended));
    EXPECT_EQ(ImageToRgb(image), picture);
    MemFree(image);

    // The 128 bytes in front are plain filler, so the GIF signature behind them has to be enough
    // for the reader to accept the file.
    Bytes macBinary(128 + expected.size(), 0x55);
    std::copy(expected.begin(), expected.end(), macBinary.begin() + 128);
    image = ReadBytes(macBinary);
    EXPECT_EQ(ImageToRgb(image), picture);
    MemFree(image);
}

TEST_F(GifTest, OneBitRowsArePackedFromTheHighBit) {
    // 10 pixels: the second byte holds the last two in its two high bits.
    const auto value = [](int x, int y) { return (uint8_t)((x == 8 || x == 9 || x == y) ? 1 : 0); };
    GifParts parts = HandMade(10, 2, 1, value);
    parts.screenFlags = 0x80;
    ImageHandle image = nullptr;
    const std::string path = ScratchPath("ten.gif");
    WriteFileBytes(path, giftest::BuildGif(parts));
    // ReadGif is called directly because Read goes through ReadImage, which normalises the image.
    // Here the bytes are wanted as the GIF reader packs them.
    ASSERT_EQ(ReadGif(nullptr, path.c_str(), &image), ERR_NONE);
    MemLockGuard lock(image);
    const BITMAPINFOHEADER& header = *ImageHeader(lock.get());
    EXPECT_EQ(header.biBitCount, 1);
    // Rows are numbered from the bottom, so with two rows number 1 is the top one. There x = 0
    // gives 0x80, and x = 8 and 9 give 0xC0.
    const BYTE* top = ImageRow(lock.get(), 1);
    EXPECT_EQ(top[0], 0x80);
    EXPECT_EQ(top[1], 0xC0);
    // In the lower row x = 1 is set because x equals y, which is the second bit from the top.
    EXPECT_EQ(ImageRow(lock.get(), 0)[0], 0x40);
    lock.Release();
    MemFree(image);
}

TEST_F(GifTest, PixelsWiderThanTheDepthAreMasked) {
    // 4-bit screen, 8-bit codes: 0x35 shows as 5 and leaves its neighbour alone.
    GifParts parts = HandMade(3, 1, 8, [](int x, int) { return (uint8_t)(x == 0 ? 0x35 : x == 1 ? 0xF0 : 0x0A); });
    parts.screenFlags = 0xB3;
    parts.globalTable = giftest::TestTable(16);
    ImageHandle image = ReadBytes(giftest::BuildGif(parts));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelAt(image, 0, 0), 5u);
    EXPECT_EQ(PixelAt(image, 1, 0), 0u);
    EXPECT_EQ(PixelAt(image, 2, 0), 10u);
    MemFree(image);
    // 1-bit screen.
    parts = HandMade(3, 1, 8, [](int x, int) { return (uint8_t)(x == 0 ? 2 : x == 1 ? 3 : 0xFE); });
    parts.screenFlags = 0x80;
    parts.globalTable = giftest::TestTable(2);
    image = ReadBytes(giftest::BuildGif(parts));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelAt(image, 0, 0), 0u);
    EXPECT_EQ(PixelAt(image, 1, 0), 1u);
    EXPECT_EQ(PixelAt(image, 2, 0), 0u);
    MemFree(image);
}

TEST_F(GifTest, TheScreenSizeStandsInForAZeroDescriptorSize) {
    GifParts parts = HandMade(6, 2, 4, Diagonal);
    // HandMade put the size in both places, so the screen still says 6 by 2 after the descriptor's
    // is cleared.
    parts.width = 0;
    parts.height = 0;
    ImageHandle image = ReadBytes(giftest::BuildGif(parts));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(HeaderOf(image).biWidth, 6);
    EXPECT_EQ(HeaderOf(image).biHeight, 2);
    MemFree(image);
}

TEST_F(GifTest, EmptySubBlocksAndAMissingEndCodeDoNotEndTheData) {
    GifParts parts = HandMade(8, 6, 4, Diagonal);
    // The last argument leaves out the end code, so the reader has to stop because the 48 pixels
    // are complete.
    parts.data = giftest::LiteralStream([] {
        Bytes pixels;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) pixels.push_back(Diagonal(x, y));
        return pixels;
    }(), 4, false);
    // Short sub-blocks spread the data over several of them, which gives the empty block inserted
    // below something to interrupt.
    parts.blockLength = 5;
    Bytes file = giftest::BuildGif(parts);
    // An empty block after the first one.
    const size_t firstBlock = 13 + 48 + 10 + 1;
    // firstBlock is 72, the length byte of the first sub-block. That byte and its 5 data bytes end
    // at 77, so the zero goes in at 78. It looks like the usual terminator, but more blocks follow
    // and have to be read.
    file.insert(file.begin() + (long)firstBlock + 6, 0);
    ImageHandle image = ReadBytes(file);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(image, x, y), Diagonal(x, y));
    MemFree(image);
}

TEST_F(GifTest, DataCutShortGivesTheImageSoFarWith503) {
    ImageHandle source = Picture(50, 40, 8);
    const std::string path = ScratchPath("cut.gif");
    ASSERT_EQ(WriteGif(nullptr, path.c_str(), source, 0, 0), ERR_NONE);
    Bytes file = ReadFileBytes(path);
    // 13 + 768 + 11 = 792 bytes come before the first sub-block. After them the file keeps as much
    // data as a third of its former length.
    file.resize(13 + 768 + 11 + file.size() / 3);
    WriteFileBytes(path, file);
    ProgressRecorder progress;
    ImageHandle image = Read(path, ERR_UNEXPECTED_EOF, progress.window());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(progress.percents().back(), 100);
    // The file is not interlaced, so rows arrive from the top. The first row that differs is where
    // the data ran out and may be partly right, so the zero check starts one row further down. At
    // least one row must have survived whole.
    int firstDifferent = -1;
    for (int y = 0; y < 40 && firstDifferent < 0; ++y)
        for (int x = 0; x < 50; ++x)
            if (PixelAt(image, x, y) != PixelAt(source, x, y)) {
                firstDifferent = y;
                break;
            }
    ASSERT_GT(firstDifferent, 0);
    for (int y = firstDifferent + 1; y < 40; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(PixelAt(image, x, y), 0u) << x << "," << y;
    MemFree(image);
    MemFree(source);

    // A code beyond the table ends the data as well.
    GifParts parts = HandMade(4, 2, 2, [](int, int) { return (uint8_t)1; });
    // Codes are 3 bits wide and packed from the low bit. 0xCC yields 100 and 001, and its two top
    // bits join the lowest bit of 0x01 to make 111. The pixel before the bad code is kept and the
    // rest stay 0.
    parts.data = {0xCC, 0x01};  // clear 4, pixel 1, then code 7 while 6 is the next free code
    image = ReadBytes(giftest::BuildGif(parts), ERR_UNEXPECTED_EOF);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelAt(image, 0, 0), 1u);
    EXPECT_EQ(PixelAt(image, 1, 0), 0u);
    MemFree(image);
}

TEST_F(GifTest, DamagedFilesGetTheirErrorCodes) {
    // Long enough for a MacBinary header's place to be looked at.
    const GifParts good = HandMade(20, 8, 4, Diagonal);
    const size_t tableEnd = 13 + 48;
    // Each case changes the parts of the file or the bytes built from them.
    typedef std::function<void(GifParts&)> PartsDamage;
    typedef std::function<void(Bytes&)> BytesDamage;
    struct Case {
        // A case normally sets one of the two functions and leaves the other null; an empty
        // std::function tests as false and is passed over.
        const char* what;
        PartsDamage parts;
        BytesDamage bytes;
        ErrorCode code;
    } cases[] = {
        {"short screen", nullptr, [](Bytes& f) { f.resize(12); }, ERR_READ_FILE},
        {"short table", nullptr, [](Bytes& f) { f.resize(40); }, ERR_READ_FILE},
        {"short descriptor", nullptr, [=](Bytes& f) { f.resize(tableEnd + 9); }, ERR_READ_FILE},
        {"no minimum code size", nullptr, [=](Bytes& f) { f.resize(tableEnd + 10); }, ERR_READ_FILE},
        {"not GIF", nullptr, [](Bytes& f) { f[0] = 'J'; }, ERR_BAD_GIF},
        {"version 97a", nullptr, [](Bytes& f) { f[3] = '9'; }, ERR_BAD_GIF},
        {"version 87b", nullptr, [](Bytes& f) { f[5] = 'b'; }, ERR_BAD_GIF},
        {"not GIF, too short for MacBinary", nullptr, [](Bytes& f) { f[0] = 'J', f.resize(140); }, ERR_READ_FILE},
        {"trailer before the image", [](GifParts& p) { p.beforeImage = Bytes(10, 0x3B); }, nullptr, ERR_BAD_GIF},
        {"unknown extension", [](GifParts& p) { p.beforeImage = {0x21, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}; }, nullptr,
         ERR_BAD_GIF},
        {"comment cut short", [](GifParts& p) { p.beforeImage = {0x21, 0xFE, 200, 1, 2}; }, nullptr, ERR_READ_FILE},
        {"minimum code size 0", [](GifParts& p) { p.minimumCodeSize = 0; }, nullptr, ERR_BAD_GIF},
        {"minimum code size 9", [](GifParts& p) { p.minimumCodeSize = 9; }, nullptr, ERR_BAD_GIF},
        {"no width anywhere", [](GifParts& p) { p.width = p.screenWidth = 0; }, nullptr, ERR_BAD_GIF},
        {"no height anywhere", [](GifParts& p) { p.height = p.screenHeight = 0; }, nullptr, ERR_BAD_GIF},
    };
    const std::string path = ScratchPath("damaged.gif");
    for (const Case& c : cases) {
        GifParts parts = good;
        if (c.parts) c.parts(parts);
        Bytes file = giftest::BuildGif(parts);
        if (c.bytes) c.bytes(file);
        WriteFileBytes(path, file);
        // Starts as a non-null value that is not a real handle, so the null check proves that
        // ReadGif clears its result on failure.
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadGif(nullptr, path.c_str(), &read), c.code) << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
    ImageHandle read = nullptr;
    // A missing file, an empty path and a null result pointer have to be told apart from damaged
    // contents.
    EXPECT_EQ(ReadGif(nullptr, ScratchPath("absent.gif").c_str(), &read), ERR_OPEN_FILE);
    EXPECT_EQ(ReadGif(nullptr, "", &read), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadGif(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(GifTest, ReadingReportsEachSubBlockAndStopsOnEscape) {
    ImageHandle source = Picture(400, 300, 8);
    const std::string path = ScratchPath("large.gif");
    ASSERT_EQ(WriteGif(nullptr, path.c_str(), source, 0, 0), ERR_NONE);
    MemFree(source);
    std::vector<size_t> blocks;
    giftest::ImageData(ReadFileBytes(path), &blocks);
    {
        ProgressRecorder progress;
        ImageHandle image = Read(path, ERR_NONE, progress.window());
        MemFree(image);
        const std::vector<int> percents = progress.percents();
        EXPECT_EQ(percents.front(), 0);
        EXPECT_EQ(percents.back(), 100);
        // The first report, one before each sub-block the decoder needed, the last.
        EXPECT_GE(percents.size() + 1, blocks.size() + 2);
        // One report less than the full count is allowed, because the picture may be complete
        // before the last sub-block is needed.
        EXPECT_LE(percents.size(), blocks.size() + 2);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    }
    ProgressRecorder progress;
    // The abort comes while blocks are still being read. Unlike data cut short, it must leave no
    // partial image behind.
    progress.AbortAfter(20);
    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_GIF, progress.window(), 0, FALSE), ERR_ABORTED);
    EXPECT_EQ(image, nullptr);
}

TEST_F(GifTest, ReadingFailsCleanlyWhenMemoryRunsOut) {
    ImageHandle source = Picture(30, 30, 8);
    const std::string path = ScratchPath("memory.gif");
    ASSERT_EQ(WriteGif(nullptr, path.c_str(), source, 0, 1), ERR_NONE);
    MemFree(source);
    // The work buffer, the image, the decoder's tables and the read buffer.
    for (long successes = 0; successes < 4; ++successes) {
        // Allows this many allocations and fails the next, so the loop hits each of the four in
        // turn. The limit is lifted before the test goes on, or its own allocations could fail as
        // well.
        HeapFailAfter(successes);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadGif(nullptr, path.c_str(), &read), ERR_OUT_OF_MEMORY) << successes;
        EXPECT_EQ(read, nullptr);
        HeapClearLimits();
    }
    // Four allowed allocations are enough for success, which together with the loop fixes the
    // number at exactly four. Another allocation in ReadGif means changing both numbers here.
    HeapFailAfter(4);
    ImageHandle read = nullptr;
    EXPECT_EQ(ReadGif(nullptr, path.c_str(), &read), ERR_NONE);
    HeapClearLimits();
    MemFree(read);
}

TEST_F(GifTest, AFailedOrRefusedWriteLeavesNoFile) {
    std::mt19937 random(9);
    // Noise hardly compresses, so 90000 pixels give a file well beyond the 30000 bytes allowed
    // below.
    ImageHandle image = MakeTestImage(
        300, 300, 8, [&random](int, int) { return (uint32_t)(random() % 256); }, TestPalette);
    const std::string path = ScratchPath("failed.gif");
    {
        FileSizeLimit limit(30000);  // the disk fills up in the middle of the data
        EXPECT_EQ(WriteGif(nullptr, path.c_str(), image, 0, 1), ERR_WRITE_FILE);
    }
    // A write that fails halfway has to remove what it has already stored and give back its lock
    // on the image.
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(MemLockCount(image), 0);
    {
        ProgressRecorder progress;
        // Fifty reports let the writer get into the data, so the file exists by then and has to be
        // deleted.
        progress.AbortAfter(50);
        EXPECT_EQ(WriteGif(progress.window(), path.c_str(), image, 0, 1), ERR_ABORTED);
    }
    EXPECT_FALSE(FileExists(path));
    // The output buffer, then the encoder's tables.
    for (long successes = 0; successes < 2; ++successes) {
        HeapFailAfter(successes);
        EXPECT_EQ(WriteGif(nullptr, path.c_str(), image, 0, 1), ERR_OUT_OF_MEMORY);
        HeapClearLimits();
        EXPECT_FALSE(FileExists(path));
    }
    // The folder does not exist, so creation itself fails, which has a code of its own apart from
    // a failed write.
    EXPECT_EQ(WriteGif(nullptr, ScratchPath("no/such/dir.gif").c_str(), image, 0, 1), ERR_CREATE_FILE);
    EXPECT_EQ(WriteGif(nullptr, path.c_str(), nullptr, 0, 1), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WriteGif(nullptr, "", image, 0, 1), ERR_BAD_ARGUMENT);
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);

    ImageHandle rgb = Picture(4, 4, 24);
    // A 24-bit image has no palette for GIF to store, so the writer refuses it as a bad argument
    // instead of reducing its colours.
    EXPECT_EQ(WriteGif(nullptr, path.c_str(), rgb, 0, 1), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(path));
    MemFree(rgb);
}

}  // namespace
