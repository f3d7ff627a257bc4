// PC Paint pictures: the script-made files (plain rows and packed blocks, one
// plane and four, each kind of palette) read to their pictures, the EGA
// colours, every depth through the writer and the reader, the writer's bytes,
// damaged and truncated files, aborts, memory and failed writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/pic.h"
#include "thumbkp/formats/readimage.h"

namespace {

// Runs the PIC reader and writer on fixture files, files built byte by byte and images made in
// memory, then compares pixels, file bytes, error codes and progress reports with expected values.
// Picture and TestPalette supply input for the writer, PicHeader starts a file for the reader, and
// the fixture's Read turns a path into an image that the test must free. Failure tests begin with
// a junk handle or with no file at the path, so a null handle or an absent file afterwards says
// something about the call. Heap and file size limits are lifted again before the next step that
// needs to work.
typedef std::vector<uint8_t> Bytes;

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/pic/";

// The three multipliers are odd, so over indexes 0 to 255 each component takes every value once
// and no two indexes share a colour: a wrong index shows up as a wrong colour. Index 0 is black;
// index 1 is red 53, green 101, blue 197.
uint32_t TestPalette(int i) {
    return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (uint32_t)((i * 197) % 256);
}

// Below 24 bits the callback returns palette indexes. Rows 0, 3, 6 and so on are all zero; the
// others step up every three pixels and wrap at the depth's limit. At 4 bits, row 1 holds
// 1,1,1,2,2,2 up to 15 at x = 42 to 44, then 0 again at x = 45.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) -> uint32_t {
                             if (bits == 24) return (uint32_t)(x * 4) << 16 | (uint32_t)(y * 7) << 8 | (uint32_t)x;
                             if (y % 3 == 0) return 0;  // zeros and long runs
                             return (uint32_t)((x / 3 + y) % (1 << bits));
                         },
                         TestPalette);
}

// The 17-byte header, the palette and the block count of a hand-made file.
Bytes PicHeader(int width, int height, int bits, int planes, const Bytes& palette, int blocks) {
    // The vector starts zeroed, so the fields not set below stay 0, the palette type at offset 13
    // among them.
    Bytes file(17);
    PutLe16(file, 0, 0x1234);
    PutLe16(file, 2, (uint16_t)width);
    PutLe16(file, 4, (uint16_t)height);
    // The low nibble is the bits per plane, the high nibble the number of planes less one: 8 bits
    // in one plane give 0x08, 1 bit in four planes gives 0x31.
    file[10] = (uint8_t)((planes - 1) << 4 | bits);
    file[11] = 0xFF;
    PutLe16(file, 15, (uint16_t)palette.size());
    file.insert(file.end(), palette.begin(), palette.end());
    // The block count follows the palette directly, low byte first. A count of 0 means that plain,
    // unpacked rows come next.
    file.push_back((uint8_t)blocks);
    file.push_back((uint8_t)(blocks >> 8));
    return file;
}

class PicTest : public ManagedHandleTest {
protected:
    // Goes through ReadImage with the type found from the path, so the dispatch is tested as well
    // as the reader. A failure is only recorded here and the test runs on; callers must therefore
    // check the handle for null before using it.
    ImageHandle Read(const std::string& path, HWND progress = nullptr) {
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), progress, 0, FALSE), ERR_NONE)
            << path;
        return image;
    }
};

TEST_F(PicTest, ScriptMadeFilesReadToTheirPictures) {
    struct Case {
        const char* name;
        int bits;
    } cases[] = {
        {"plain8", 8}, {"packed8", 8}, {"mono", 1}, {"ega4", 4}, {"ega4plain", 4}, {"nibble4", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbPicture expected;
        ASSERT_TRUE(ReadPnm(kFixtures + c.name + ".ppm", &expected));
        ImageHandle image = Read(kFixtures + c.name + ".pic");
        ASSERT_NE(image, nullptr);
        BITMAPINFOHEADER header;
        GetImageHeader(image, &header);
        // The depth is that of the finished picture, not of a plane: ega4 is stored as four 1-bit
        // planes and must arrive as 4 bits.
        EXPECT_EQ(header.biBitCount, c.bits);
        EXPECT_TRUE(ImageToRgb(image) == expected);
        MemFree(image);
    }
}

TEST_F(PicTest, ASixteenBytePaletteHoldsEgaColours) {
    // Bits 0 to 2 of an entry add 0xAA to blue, green and red; bits 3 to 5 add 0x55 in the same
    // order. So 0x07 is 0xAAAAAA, 0x38 is 0x555555 and 0x3F is white. The four zeros at the end
    // only bring the palette to 16 bytes; no pixel uses them.
    const Bytes palette = {0x3F, 0x07, 0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x38, 0x15, 0x2A, 0, 0, 0, 0};
    // 0x15 = bits 0, 2, 4: blue 0xAA, red 0xAA, green 0x55; 0x2A = bits 1, 3, 5:
    // green 0xAA, blue 0x55, red 0x55.
    const uint32_t table[] = {0xFFFFFF, 0xAAAAAA, 0x000000, 0x0000AA, 0x00AA00, 0xAA0000,
                              0x000055, 0x005500, 0x550000, 0x555555, 0xAA55AA, 0x55AA55};
    Bytes file = PicHeader(12, 1, 4, 1, palette, 0);
    // Two pixels share a byte, the left one in the high nibble: x = 2 writes 0x23. Each pixel's
    // index equals its x, so the row shows table entries 0 to 11 in order.
    for (int x = 0; x < 12; x += 2) file.push_back((uint8_t)(x << 4 | (x + 1)));
    const std::string path = ScratchPath("ega.pic");
    WriteFileBytes(path, file);
    ImageHandle image = Read(path);
    ASSERT_NE(image, nullptr);
    const RgbPicture picture = ImageToRgb(image);
    MemFree(image);
    for (int x = 0; x < 12; ++x) {
        const uint32_t color = (uint32_t)picture.rgb[3 * x] << 16 | (uint32_t)picture.rgb[3 * x + 1] << 8 |
                               picture.rgb[3 * x + 2];
        EXPECT_EQ(color, table[x]) << x;
    }
}

TEST_F(PicTest, EveryDepthReadsBackWithItsColoursInSixBits) {
    for (int bits : {1, 4, 8}) {
        // Odd widths leave the last byte of a row partly filled at 1 and 4 bits. At 8 bits, the
        // zero rows of width 300 are runs too long for a one-byte count.
        for (int width : {1, 7, 13, 300}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            ImageHandle image = Picture(width, 9, bits);
            const std::string path = ScratchPath("round.pic");
            ProgressRecorder progress;
            ASSERT_EQ(WritePic(progress.window(), path.c_str(), image), ERR_NONE);
            // One report at the start, one per row as row * 100 / 9, and 100 at the end. The
            // second 0 is row 0.
            EXPECT_EQ(progress.percents(), (std::vector<int>{0, 0, 11, 22, 33, 44, 55, 66, 77, 88, 100}));
            EXPECT_EQ(MemLockCount(image), 0);
            ImageHandle back = Read(path);
            ASSERT_NE(back, nullptr);
            BITMAPINFOHEADER header;
            GetImageHeader(back, &header);
            EXPECT_EQ(header.biBitCount, bits);
            // Colours keep their upper six bits; a 1-bit file has no palette and
            // is black and white.
            RgbPicture expected = ImageToRgb(image);
            if (bits == 1) {
                MemLockGuard lock(image);
                for (size_t pixel = 0; pixel < expected.rgb.size() / 3; ++pixel) {
                    const uint8_t value = PixelValue(lock.get(), (int)(pixel % width), (int)(pixel / width)) ? 255 : 0;
                    for (int c = 0; c < 3; ++c) expected.rgb[3 * pixel + c] = value;
                }
            } else {
                // Dividing by 4 for the file and multiplying back drops the low two bits: 197 is
                // stored as 49 and returns as 196.
                for (uint8_t& component : expected.rgb) component = (uint8_t)(component & 0xFC);
            }
            EXPECT_TRUE(ImageToRgb(back) == expected);
            MemFree(back);
            MemFree(image);
        }
    }
}

TEST_F(PicTest, TheWrittenFileFollowsTheLayout) {
    // 8 bits, 300 wide, 2 high. Bottom row: 0, 5, 5, 7, then 296 nines; top row:
    // 300 zeros.
    ImageHandle image = MakeTestImage(
        300, 2, 8,
        [](int x, int y) -> uint32_t {
            if (y == 0) return 0;
            const uint32_t start[] = {0, 5, 5, 7};
            return x < 4 ? start[x] : 9;
        },
        TestPalette);
    const std::string path = ScratchPath("layout.pic");
    ASSERT_EQ(WritePic(nullptr, path.c_str(), image), ERR_NONE);
    MemFree(image);
    const Bytes file = ReadFileBytes(path);
    const Bytes header(file.begin(), file.begin() + 17);
    // Width 300 is 0x2C, 0x01 and the palette size 768 is 0x00, 0x03, both low byte first.
    EXPECT_EQ(header, (Bytes{0x34, 0x12, 0x2C, 0x01, 2, 0, 0, 0, 0, 0, 8, 0xFF, 'L', 4, 0, 0x00, 0x03}));
    // The palette: red, green, blue divided by 4.
    for (int index : {0, 1, 100, 255}) {
        const uint32_t color = TestPalette(index);
        // For index 100 the colour is 180, 116, 244, so the file must hold 45, 29, 61.
        EXPECT_EQ(file[17 + 3 * index], (color >> 16) / 4) << index;
        EXPECT_EQ(file[17 + 3 * index + 1], ((color >> 8) & 255) / 4) << index;
        EXPECT_EQ(file[17 + 3 * index + 2], (color & 255) / 4) << index;
    }
    size_t at = 17 + 768;
    // The field has 16 bits; the mask drops the two bytes after it that GetLe32 also reads.
    EXPECT_EQ(GetLe32(file, at) & 0xFFFF, 2u);  // one block per row
    at += 2;
    // The bottom row: a single 0 as a run, a single 5 pair as a run of 2, 7 as
    // itself, 296 nines with a 16-bit count.
    const Bytes bottom = {0, 1, 0, 0, 2, 5, 7, 0, 0, 0x28, 0x01, 9};
    // A block begins with its size, its unpacked length and the marker, 2 + 2 + 1 bytes. The size
    // includes these five: 5 + 12 = 17.
    EXPECT_EQ(GetLe32(file, at) & 0xFFFF, 5u + bottom.size());
    EXPECT_EQ(GetLe32(file, at + 2) & 0xFFFF, 300u);
    EXPECT_EQ(file[at + 4], 0);
    EXPECT_EQ(Bytes(file.begin() + at + 5, file.begin() + at + 5 + bottom.size()), bottom);
    at += 5 + bottom.size();
    const Bytes top = {0, 0, 0x2C, 0x01, 0};
    EXPECT_EQ(GetLe32(file, at) & 0xFFFF, 5u + top.size());
    // Comparing up to the end of the file also proves that nothing follows the last block.
    EXPECT_EQ(Bytes(file.begin() + at + 5, file.end()), top);

    // 1 bit: no palette, palette type 0.
    ImageHandle two = Picture(9, 2, 1);
    ASSERT_EQ(WritePic(nullptr, path.c_str(), two), ERR_NONE);
    MemFree(two);
    const Bytes mono = ReadFileBytes(path);
    // With no palette the block count sits at offset 17 and the first block at 19, so its unpacked
    // length is at 21.
    EXPECT_EQ(Bytes(mono.begin() + 10, mono.begin() + 19), (Bytes{1, 0xFF, 'L', 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(GetLe32(mono, 19 + 2) & 0xFFFF, 2u);  // unpacked: (9 + 7) / 8 bytes
}

TEST_F(PicTest, ProgressOfFourPlanesRunsThroughThePlanesThenTheCombining) {
    ProgressRecorder progress;
    ImageHandle image = Read(kFixtures + "ega4plain.pic", progress.window());
    ASSERT_NE(image, nullptr);
    MemFree(image);
    // 6 rows: (row * 100 / 6) / 4 + 25 per finished plane, then the combining
    // from 25 to 100.
    std::vector<int> expected = {0};
    // Row 5 of the last plane reports 83 / 4 + 75 = 95, then the combining starts over at 25. The
    // percentage does go backwards, and the list expects it to.
    for (int plane = 0; plane < 4; ++plane)
        for (int row = 0; row < 6; ++row) expected.push_back(row * 100 / 6 / 4 + plane * 25);
    for (int row = 0; row < 6; ++row) expected.push_back(row * 75 / 6 + 25);
    expected.push_back(100);
    EXPECT_EQ(progress.percents(), expected);
}

TEST_F(PicTest, DamagedFilesGetTheirErrorCodes) {
    const Bytes file = ReadFileBytes(kFixtures + "plain8.pic");
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        ErrorCode code;
    } cases[] = {
        {"short header", [](Bytes& f) { f.resize(16); }, ERR_READ_FILE},
        {"not 0x1234", [](Bytes& f) { f[0] = 0x35; }, ERR_BAD_PIC},
        {"2 bits", [](Bytes& f) { f[10] = 0x02; }, ERR_BAD_PIC},
        {"8 bits in two planes", [](Bytes& f) { f[10] = 0x18; }, ERR_BAD_PIC},
        {"1 bit in three planes", [](Bytes& f) { f[10] = 0x21; }, ERR_BAD_PIC},
        {"4 bits in four planes", [](Bytes& f) { f[10] = 0x34; }, ERR_BAD_PIC},
        {"zero width", [](Bytes& f) { PutLe16(f, 2, 0); }, ERR_BAD_PIC},
        {"zero height", [](Bytes& f) { PutLe16(f, 4, 0); }, ERR_BAD_PIC},
        {"palette over 768 bytes", [](Bytes& f) { PutLe16(f, 15, 771); }, ERR_READ_FILE},
        {"palette cut short", [](Bytes& f) { f.resize(17 + 500); }, ERR_READ_FILE},
        {"no block count", [](Bytes& f) { f.resize(17 + 768 + 1); }, ERR_READ_FILE},
    };
    const std::string path = ScratchPath("damaged.pic");
    for (const Case& c : cases) {
        Bytes damaged = file;
        c.damage(damaged);
        WriteFileBytes(path, damaged);
        // A non-null junk value, so that the check below proves the reader itself cleared the
        // handle on failure.
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadPic(nullptr, path.c_str(), &read), c.code) << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadPic(nullptr, ScratchPath("absent.pic").c_str(), &read), ERR_OPEN_FILE);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(ReadPic(nullptr, "", &read), ERR_BAD_ARGUMENT);
    // The path names a file that exists, so only the null result pointer can cause this error.
    EXPECT_EQ(ReadPic(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(PicTest, AFileCutShortKeepsTheRowsItHolds) {
    // Plain rows and packed blocks: the rows decoded before the end are kept,
    // the rest stays index 0. packed8 is 100 wide with blocks of 500 bytes.
    struct Case {
        // A keep of 0 is not a length but a sign to take the first block's size from the file;
        // that entry's wholeRows is then replaced by 5 further down.
        const char* name;
        size_t keep;       // bytes of picture data kept, behind header, palette and block count
        int wholeRows;     // bottom rows expected intact
        int width;
    } cases[] = {{"plain8", 37 * 4, 4, 37}, {"packed8", 0, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = ReadFileBytes(kFixtures + std::string(c.name) + ".pic");
        ImageHandle whole = Read(kFixtures + std::string(c.name) + ".pic");
        ASSERT_NE(whole, nullptr);
        const size_t data = 17 + 768 + 2;
        // packed8: the first block's header and its codes up to part of row 5.
        size_t keep = c.keep;
        // The size counts from the block's own start, so keeping that many bytes ends the file
        // exactly behind the block: 500 pixels, five rows of 100.
        if (c.keep == 0) keep = GetLe32(file, data) & 0xFFFF;  // the whole first block: rows 0 to 4
        file.resize(data + keep);
        const std::string path = ScratchPath("short.pic");
        WriteFileBytes(path, file);
        ImageHandle image = Read(path);
        ASSERT_NE(image, nullptr);
        {
            MemLockGuard got(image), all(whole);
            const int wholeRows = c.keep == 0 ? 5 : c.wholeRows;
            const int height = ImageHeader(got.get())->biHeight;
            for (int y = 0; y < height; ++y) {
                // Rows are stored from the bottom up while y counts from the top, so height - 1 -
                // y is a row's place in the file. With four rows kept, the bottom row is 0 and
                // passes; the fifth from the bottom is 4 and must be all zero.
                const bool kept = height - 1 - y < wholeRows;
                for (int x = 0; x < c.width; ++x)
                    ASSERT_EQ(PixelValue(got.get(), x, y), kept ? PixelValue(all.get(), x, y) : 0u)
                        << x << "," << y;
            }
        }
        MemFree(image);
        MemFree(whole);
    }
}

TEST_F(PicTest, AbortWhileReadingOrWritingLeavesNothing) {
    for (const char* name : {"packed8", "ega4", "plain8"}) {
        for (int after : {2, 8, 30}) {
            ProgressRecorder progress;
            progress.AbortAfter(after);
            ImageHandle read = reinterpret_cast<ImageHandle>(1);
            const ErrorCode code =
                ReadImage((kFixtures + name + ".pic").c_str(), &read, READTYPE_PIC, progress.window(), 0, FALSE);
            // A small file may finish before the abort is due. Then the read has to succeed, and
            // its image must be freed here.
            if ((int)progress.percents().size() < after) {
                EXPECT_EQ(code, ERR_NONE) << name << " " << after;  // fewer reports than that
                MemFree(read);
                continue;
            }
            EXPECT_EQ(code, ERR_ABORTED) << name << " " << after;
            EXPECT_EQ(read, nullptr);
        }
    }
    ImageHandle image = Picture(50, 40, 8);
    const std::string path = ScratchPath("abort.pic");
    // Removes what an earlier run may have left, or the check for an absent file could fail for
    // the wrong reason.
    std::remove(path.c_str());
    ProgressRecorder progress;
    progress.AbortAfter(10);
    EXPECT_EQ(WritePic(progress.window(), path.c_str(), image), ERR_ABORTED);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

TEST_F(PicTest, FailedAllocationsAndWritesLeaveNothing) {
    // The image and the read buffer; four planes also their own buffer.
    struct Case {
        const char* name;
        long allocations;
    } cases[] = {{"packed8", 2}, {"ega4", 3}};
    for (const Case& c : cases) {
        // Lets 0, 1, 2 allocations succeed in turn, so each one the reader makes is the failing
        // one once, and whatever came before it has to be released.
        for (long successes = 0; successes < c.allocations; ++successes) {
            HeapFailAfter(successes);
            ImageHandle read = reinterpret_cast<ImageHandle>(1);
            EXPECT_EQ(ReadPic(nullptr, (kFixtures + c.name + ".pic").c_str(), &read), ERR_OUT_OF_MEMORY)
                << c.name << " " << successes;
            EXPECT_EQ(read, nullptr);
            HeapClearLimits();
        }
    }
    // Forty of the 60 rows hold 100 runs of three, about 305 bytes each when packed. The file
    // would thus pass 5000 bytes, while header and palette take only 787: the limit strikes within
    // the rows.
    ImageHandle image = Picture(300, 60, 8);
    const std::string path = ScratchPath("failed.pic");
    std::remove(path.c_str());
    HeapFailAfter(0);  // the writer's buffer
    EXPECT_EQ(WritePic(nullptr, path.c_str(), image), ERR_OUT_OF_MEMORY);
    HeapClearLimits();
    EXPECT_FALSE(FileExists(path));
    {
        FileSizeLimit limit(5000);  // the disk fills up in the rows
        EXPECT_EQ(WritePic(nullptr, path.c_str(), image), ERR_WRITE_FILE);
    }
    EXPECT_FALSE(FileExists(path));
    // The directory is missing, so creating the file fails before any write is tried, which has
    // its own code.
    EXPECT_EQ(WritePic(nullptr, ScratchPath("no/such/dir.pic").c_str(), image), ERR_CREATE_FILE);
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

TEST_F(PicTest, TheWriterRefusesBeforeAnyFileExists) {
    const std::string path = ScratchPath("refused.pic");
    std::remove(path.c_str());
    // In the last case every second pixel is a 0: 16383 zeros at three bytes and 16383 ones at one
    // byte make 65532, plus 5 for the block header 65537. The size field ends at 65535. A width of
    // 65536 exceeds the header's 16-bit field in the same way.
    struct Case {
        const char* what;
        int width;
        int bits;
        std::function<uint32_t(int, int)> value;
    } cases[] = {
        {"24 bits", 4, 24, [](int, int) { return 0u; }},
        {"wider than 65535", 65536, 1, [](int, int) { return 0u; }},
        // Single zeros cost three bytes each: this row's block is 65537 bytes.
        {"a block longer than 16 bits", 32766, 8, [](int x, int) { return (uint32_t)x % 2; }},
    };
    for (const Case& c : cases) {
        ImageHandle image = MakeTestImage(c.width, 1, c.bits, c.value, TestPalette);
        EXPECT_EQ(WritePic(nullptr, path.c_str(), image), ERR_BAD_ARGUMENT) << c.what;
        // An error code alone would not do: the image must be checked in full before the file is
        // created, including the packed size of its rows.
        EXPECT_FALSE(FileExists(path)) << c.what;
        EXPECT_EQ(MemLockCount(image), 0);
        MemFree(image);
    }
    // Two pixels fewer and the block is 65533 bytes: it is written.
    ImageHandle fits = MakeTestImage(
        32764, 1, 8, [](int x, int) -> uint32_t { return (uint32_t)x % 2; }, TestPalette);
    EXPECT_EQ(WritePic(nullptr, path.c_str(), fits), ERR_NONE);
    MemFree(fits);
    ImageHandle image = Picture(2, 2, 8);
    EXPECT_EQ(WritePic(nullptr, "", image), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WritePic(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
    MemFree(image);
}

}  // namespace
