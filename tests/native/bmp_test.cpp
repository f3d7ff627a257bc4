// Windows and OS/2 bitmaps: every depth and subtype through the writer and the
// reader, the file layouts, the reader's pieces and progress, truncated and
// damaged files, aborts and failed writes.
#include <gtest/gtest.h>
#include <cstring>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

// Checks the bitmap writer and reader against each other and against files assembled byte by byte.
// Many tests write a generated picture to a scratch file, read it back whole, cut short or
// altered, and compare pixels, header fields or error codes. A picture belongs to the test that
// made or read it and is freed with MemFree once its locks are gone. Heap and file size limits act
// on whatever runs next, so they are set just before the call under test and lifted right after
// it. Progress windows record the reported percentages and can also ask for an abort.
typedef std::vector<uint8_t> Bytes;

// The three multipliers are odd, so over 256 entries each channel takes every value once and no
// two entries share a colour; a wrong index therefore shows up when colours are compared. Entry 0
// is 0, and entry 1 gives 53, 101 and 197, which is 0x3565C5.
uint32_t TestPalette(int i) { return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256; }

ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) -> uint32_t {
                             // The value is the colour itself, with a different formula in each
                             // channel so that swapped channels or swapped axes do not compare
                             // equal.
                             if (bits == 24) return (uint32_t)(x * 4) << 16 | (uint32_t)(y * 7) << 8 | (x ^ y);
                             // The value is a palette index: runs of three equal pixels that move
                             // on by one with each row, wrapped to the depth. At 4 bits, pixel
                             // (50, 2) gets 16 + 2 = 18, which wraps to index 2.
                             return (uint32_t)((x / 3 + y) % (1 << bits));
                         },
                         TestPalette);
}

class BmpTest : public ManagedHandleTest {
protected:
    // Reads with ReadImage (so normalised) and expects success.
    ImageHandle Read(const std::string& path, HWND progress = nullptr) {
        ImageHandle image = nullptr;
        // EXPECT rather than ASSERT, because ASSERT leaves with a plain return and does not
        // compile in a function that returns a handle. Callers therefore check the result for null
        // themselves, and they free it.
        EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), progress, 0, FALSE), ERR_NONE)
            << path;
        return image;
    }
};

TEST_F(BmpTest, EverySubtypeAndDepthReadsBackToTheSamePixels) {
    for (int bits : {1, 4, 8, 24}) {
        for (int subtype : {BMP_SUBTYPE_OS2, BMP_SUBTYPE_WINDOWS, BMP_SUBTYPE_WINDOWS_RLE}) {
            // Run-length coding exists for 4 and 8 bits; the writer answers ERR_BAD_ARGUMENT when
            // asked for it at 24.
            if (subtype == BMP_SUBTYPE_WINDOWS_RLE && (bits == 1 || bits == 24)) continue;
            // Odd widths need row padding at most depths: 61 pixels take 31 bytes at 4 bits,
            // padded to 32, and 183 at 24 bits, padded to 184. They also leave the last byte of a
            // 4-bit row half used.
            for (int width : {1, 7, 61}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, subtype " << subtype << ", width " << width);
                ImageHandle image = Picture(width, 5, bits);
                const std::string path = ScratchPath("round.dib");
                ProgressRecorder progress;
                ASSERT_EQ(WriteBmp(progress.window(), path.c_str(), image, subtype), ERR_NONE);
                EXPECT_EQ(progress.percents().front(), 0);
                EXPECT_EQ(progress.percents().back(), 100);
                // The writer has to undo its own locks, since the image stays in use here and is
                // freed further down.
                EXPECT_EQ(MemLockCount(image), 0);
                ImageHandle back = Read(path);
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
                BITMAPINFOHEADER header;
                GetImageHeader(back, &header);
                EXPECT_EQ(header.biBitCount, bits);
                // This holds for the RLE files too: the reader expands them and returns plain
                // rows, with the header changed to match.
                EXPECT_EQ(header.biCompression, (DWORD)BI_RGB);
                MemFree(back);
                MemFree(image);
            }
        }
    }
}

TEST_F(BmpTest, FileLayoutOfEachSubtype) {
    ImageHandle four = Picture(61, 37, 4);
    const std::string os2 = ScratchPath("os2.bmp");
    ASSERT_EQ(WriteBmp(nullptr, os2.c_str(), four, BMP_SUBTYPE_OS2), ERR_NONE);
    Bytes file = ReadFileBytes(os2);
    EXPECT_EQ(GetLe32(file, 10), 74u);           // 14 + 12 + 16 * 3
    EXPECT_EQ(GetLe32(file, 14), 12u);
    // A row of 61 pixels at 4 bits needs 31 bytes, padded to 32; 37 rows make 1184 bytes of bits
    // and a file of 1258.
    EXPECT_EQ(GetLe32(file, 2), 74u + 32 * 37);  // bfSize
    EXPECT_EQ(file.size(), 74u + 32 * 37);

    // Read back and written again with subtype 0: the same bytes.
    ImageHandle back = Read(os2);
    const std::string again = ScratchPath("os2-again.bmp");
    ASSERT_EQ(WriteBmp(nullptr, again.c_str(), back, BMP_SUBTYPE_OS2), ERR_NONE);
    // Equal bytes also show that the three-byte colour entries survive the trip through the
    // four-byte entries of the image in memory.
    EXPECT_EQ(ReadFileBytes(again), file);
    MemFree(back);
    MemFree(four);

    ImageHandle rgb = Picture(5, 3, 24);
    const std::string windows = ScratchPath("rgb.bmp");
    ASSERT_EQ(WriteBmp(nullptr, windows.c_str(), rgb, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    file = ReadFileBytes(windows);
    // A 24-bit file has no colour table, so the bits follow the 14 + 40 header bytes directly.
    // Each row is 5 * 3 = 15 bytes, padded to 16.
    EXPECT_EQ(GetLe32(file, 10), 54u);
    EXPECT_EQ(GetLe32(file, 2), 54u + 16 * 3);
    EXPECT_EQ(GetLe32(file, 14), 40u);
    MemFree(rgb);

    // A row of 300 pixels is longer than the 255 that the count byte of one RLE8 run can hold.
    ImageHandle eight = Picture(300, 2, 8);
    const std::string rle = ScratchPath("rle.bmp");
    ASSERT_EQ(WriteBmp(nullptr, rle.c_str(), eight, BMP_SUBTYPE_WINDOWS_RLE), ERR_NONE);
    file = ReadFileBytes(rle);
    // The table is written in full, 256 entries of 4 bytes.
    EXPECT_EQ(GetLe32(file, 10), 54u + 1024);
    EXPECT_EQ(GetLe32(file, 14 + 16), (uint32_t)BI_RLE8);
    EXPECT_EQ(GetLe32(file, 14 + 20), file.size() - 54 - 1024);  // biSizeImage: the stream
    EXPECT_EQ(GetLe32(file, 2), file.size());
    // The stream closes with the end-of-bitmap escape, a 0 followed by a 1.
    EXPECT_EQ(file[file.size() - 2], 0);
    EXPECT_EQ(file[file.size() - 1], 1);
    MemFree(eight);
}

// A Windows bitmap built by hand: `colors` entries in the file, `gap` bytes
// between the table and the bits.
Bytes HandMadeBmp(int width, int height, int bits, uint32_t clrUsed, uint32_t colors, size_t gap,
                  const Bytes& data, uint32_t compression = 0) {
    // Zero-filled, so header fields not set below stay 0, biSizeImage among them. The caller
    // supplies data with its rows already padded to 4 bytes, bottom row first.
    Bytes file(54 + 4 * colors + gap);
    file[0] = 'B', file[1] = 'M';
    // At this point the size equals the offset of the bits, because the data is not appended yet.
    // The total size at offset 2 has to wait until after the insert.
    PutLe32(file, 10, (uint32_t)file.size());
    PutLe32(file, 14, 40);
    PutLe32(file, 18, (uint32_t)width);
    PutLe32(file, 22, (uint32_t)height);
    PutLe16(file, 26, 1);
    PutLe16(file, 28, (uint16_t)bits);
    PutLe32(file, 30, compression);
    PutLe32(file, 46, clrUsed);
    for (uint32_t i = 0; i < colors; ++i) {
        file[54 + 4 * i] = (uint8_t)(10 + i);
        file[54 + 4 * i + 1] = (uint8_t)(20 + i);
        file[54 + 4 * i + 2] = (uint8_t)(30 + i);
        // A nonzero reserved byte lets a test see that the reader clears it.
        file[54 + 4 * i + 3] = 0xAA;
    }
    // The filler differs from the small pixel values used as data, so bits taken from directly
    // behind the table would be noticed.
    for (size_t i = 0; i < gap; ++i) file[54 + 4 * colors + i] = 0xEE;
    file.insert(file.end(), data.begin(), data.end());
    PutLe32(file, 2, (uint32_t)file.size());
    return file;
}

TEST_F(BmpTest, AShortColourTableIsFilledWithBlackAndTheBitsComeFromTheirOffset) {
    const Bytes data = {0, 1, 2, 15, 3, 4, 5, 6};  // 4 wide, 2 high
    const std::string path = ScratchPath("short-table.bmp");
    // Four pixels fill a row without padding. The table ends at 54 + 64 = 118, and the gap moves
    // the bits to 155.
    WriteFileBytes(path, HandMadeBmp(4, 2, 8, 16, 16, 37, data));
    ImageHandle image = Read(path);
    ASSERT_NE(image, nullptr);
    MemLockGuard lock(image);
    const BYTE* block = lock.as<BYTE>();
    // The table in memory has all 256 entries whatever the file stored, so a pixel index above 15
    // still finds a colour.
    EXPECT_EQ(ImageHeader(block)->biClrUsed, 256u);
    const RGBQUAD* colors = ImageColors(block);
    // Entry 15 was stored as blue 10 + 15 and red 30 + 15, with 0xAA in the reserved byte.
    EXPECT_EQ(colors[15].rgbBlue, 25);
    EXPECT_EQ(colors[15].rgbRed, 45);
    EXPECT_EQ(colors[15].rgbReserved, 0);
    EXPECT_EQ(colors[16].rgbBlue | colors[16].rgbGreen | colors[16].rgbRed, 0);
    EXPECT_EQ(Bytes(ImageBits(block), ImageBits(block) + 8), data);
    // The guard would otherwise hold its lock until the end of the test, after the block is freed.
    // The pointers block and colors must not be used from here on.
    lock.Release();
    MemFree(image);
}

TEST_F(BmpTest, ATinyOs2BitmapIsRead) {
    // 1 by 1, 1 bit: 14 + 12 + 6 + 4 = 36 bytes, shorter than a Windows header.
    Bytes file = {'B', 'M', 36, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0,
                  0, 0, 0, 255, 255, 255, 0x80, 0, 0, 0};
    const std::string path = ScratchPath("tiny.bmp");
    WriteFileBytes(path, file);
    ImageHandle image = Read(path);
    ASSERT_NE(image, nullptr);
    RgbPicture picture = ImageToRgb(image);
    // 0x80 sets the top bit, which is the leftmost pixel, so the pixel has index 1 and takes the
    // second table entry, white.
    EXPECT_EQ(picture.rgb, (std::vector<uint8_t>{255, 255, 255}));
    MemFree(image);
}

TEST_F(BmpTest, ATruncatedFileKeepsWhatWasReadAndLeavesTheRestBlack) {
    ImageHandle image = Picture(20, 30, 8);
    const std::string path = ScratchPath("truncated.bmp");
    ASSERT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    Bytes file = ReadFileBytes(path);
    const size_t bitsOffset = GetLe32(file, 10);
    file.resize(bitsOffset + 10 * 20 + 7);  // 10 whole rows and 7 bytes of the 11th
    WriteFileBytes(path, file);
    // Running out of pixel data still counts as success, unlike a file that ends inside its
    // headers or colour table, which gives ERR_READ_FILE.
    ImageHandle back = Read(path);
    ASSERT_NE(back, nullptr);
    {
        // Both locks end with this block, before the images are freed.
        MemLockGuard original(image), read(back);
        const BYTE* expected = ImageBits(original.get());
        const BYTE* bits = ImageBits(read.get());
        // Rows stay in file order, bottom row first, so the part that survives is the lower part
        // of the picture. At 20 bytes a row needs no padding, and byte offsets equal pixel counts.
        EXPECT_EQ(std::memcmp(bits, expected, 10 * 20 + 7), 0);
        // Index 0 shows as black because entry 0 of TestPalette is 0.
        for (size_t i = 10 * 20 + 7; i < 30 * 20; ++i) ASSERT_EQ(bits[i], 0) << i;
    }
    MemFree(back);
    MemFree(image);
}

TEST_F(BmpTest, ReadsInPiecesAlignedToTheFileAndReportsEach) {
    // 24 bits, 100 by 50: 15000 bytes of bits from offset 54, so the first read
    // takes 10186 bytes up to the 10240 boundary and the second the rest.
    ImageHandle image = Picture(100, 50, 24);
    const std::string path = ScratchPath("straddle.bmp");
    ASSERT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    ProgressRecorder progress;
    ImageHandle back = Read(path, progress.window());
    ASSERT_NE(back, nullptr);
    // One report comes before the reading and one after each piece; the middle value is 67, as the
    // division drops the fraction.
    EXPECT_EQ(progress.percents(), (std::vector<int>{0, 10186 * 100 / 15000, 100}));
    EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
    MemFree(back);

    // Compressed: the reading is the first half, the expansion the second.
    ImageHandle eight = Picture(100, 50, 8);
    ASSERT_EQ(WriteBmp(nullptr, path.c_str(), eight, BMP_SUBTYPE_WINDOWS_RLE), ERR_NONE);
    ProgressRecorder rleProgress;
    back = Read(path, rleProgress.window());
    ASSERT_NE(back, nullptr);
    const std::vector<int>& percents = rleProgress.percents();
    // This has to be an ASSERT, since the indexing below needs the entries to exist.
    ASSERT_GE(percents.size(), 50u);
    EXPECT_EQ(percents[0], 0);
    EXPECT_EQ(percents[1], 50);  // the whole stream fits the first piece
    // With 50 rows the formula comes to 50 plus the row number. No closing 100 follows, unlike in
    // the uncompressed case.
    EXPECT_EQ(percents.back(), 99);  // 50 + (49 * 100 / 50) / 2 after the last end of line
    EXPECT_EQ(ImageToRgb(back), ImageToRgb(eight));
    MemFree(back);
    MemFree(eight);
    MemFree(image);
}

TEST_F(BmpTest, AbortWhileReadingOrExpandingLeavesNoImage) {
    ImageHandle image = Picture(200, 200, 24);  // 120000 bytes: a dozen pieces
    const std::string path = ScratchPath("abort.bmp");
    ASSERT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    {
        ProgressRecorder progress;
        progress.AbortAfter(4);
        // Starting from a handle that is not null shows that the reader itself resets it on
        // failure, instead of leaving the variable alone. The same start value is used in the
        // later failure tests.
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImage(path.c_str(), &read, READTYPE_BMP, progress.window(), 0, FALSE), ERR_ABORTED);
        EXPECT_EQ(read, nullptr);
    }
    // Without a progress window nothing can abort it.
    ImageHandle read = Read(path);
    ASSERT_NE(read, nullptr);
    MemFree(read);

    ImageHandle eight = Picture(64, 64, 8);
    const std::string rle = ScratchPath("abort.rle");
    ASSERT_EQ(WriteBmp(nullptr, rle.c_str(), eight, BMP_SUBTYPE_WINDOWS_RLE), ERR_NONE);
    MemFree(eight);
    ProgressRecorder progress;
    progress.AbortAfter(10);  // in the expansion, after the two reading reports
    read = reinterpret_cast<ImageHandle>(1);
    // READTYPE_RLE covers two formats: here the file is a Windows bitmap with RLE bits, while
    // CompuServe pictures go through the same type.
    EXPECT_EQ(ReadImage(rle.c_str(), &read, READTYPE_RLE, progress.window(), 0, FALSE), ERR_ABORTED);
    EXPECT_EQ(read, nullptr);
    // The reading half ends with the report of 50, so a higher value proves that the expansion had
    // begun.
    EXPECT_GT(progress.percents().back(), 50);
}

TEST_F(BmpTest, DamagedFilesGetTheirErrorCodes) {
    ImageHandle image = Picture(8, 4, 8);
    const std::string good = ScratchPath("good.bmp");
    ASSERT_EQ(WriteBmp(nullptr, good.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    const Bytes file = ReadFileBytes(good);
    // Each damage is applied to a fresh copy of the good file. A file that stops before its
    // headers and table are complete gives ERR_READ_FILE; one with a value the reader does not
    // accept gives ERR_BAD_BMP. The offsets are those of the file: 14 header size, 18 width, 22
    // height, 26 planes, 28 depth, 30 compression. At 8 bits, 70000 by 70000 needs 4.9 billion
    // bytes, more than 32 bits can count.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        ErrorCode code;
    } cases[] = {
        {"short file header", [](Bytes& f) { f.resize(10); }, ERR_READ_FILE},
        {"short info header", [](Bytes& f) { f.resize(30); }, ERR_READ_FILE},
        {"short colour table", [](Bytes& f) { f.resize(54 + 100); }, ERR_READ_FILE},
        {"not BM", [](Bytes& f) { f[0] = 'X'; }, ERR_BAD_BMP},
        {"header of 41 bytes", [](Bytes& f) { PutLe32(f, 14, 41); }, ERR_BAD_BMP},
        {"two planes", [](Bytes& f) { PutLe16(f, 26, 2); }, ERR_BAD_BMP},
        {"2 bits", [](Bytes& f) { PutLe16(f, 28, 2); }, ERR_BAD_BMP},
        {"zero width", [](Bytes& f) { PutLe32(f, 18, 0); }, ERR_BAD_BMP},
        {"top-down RLE rows", [](Bytes& f) { PutLe32(f, 22, (uint32_t)-4), PutLe32(f, 30, 1); }, ERR_BAD_BMP},
        {"more than 4 GB", [](Bytes& f) { PutLe32(f, 18, 70000), PutLe32(f, 22, 70000); }, ERR_BAD_BMP},
    };
    const std::string path = ScratchPath("damaged.bmp");
    for (const Case& c : cases) {
        Bytes damaged = file;
        c.damage(damaged);
        WriteFileBytes(path, damaged);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadBmp(nullptr, path.c_str(), &read), c.code) << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
    // A compression the reader does not know: nothing read, and nothing to say.
    Bytes bitfields = file;
    PutLe32(bitfields, 30, 3);
    WriteFileBytes(path, bitfields);
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    // ERR_NONE alone does not promise an image, so callers of ReadImage must test the handle as
    // well.
    EXPECT_EQ(ReadImage(path.c_str(), &read, READTYPE_BMP, nullptr, 0, FALSE), ERR_NONE);
    EXPECT_EQ(read, nullptr);

    // A named file that cannot be opened has its own code; an empty path or a null result pointer
    // counts as a bad argument.
    EXPECT_EQ(ReadBmp(nullptr, ScratchPath("absent.bmp").c_str(), &read), ERR_OPEN_FILE);
    EXPECT_EQ(ReadBmp(nullptr, "", &read), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadBmp(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(BmpTest, ReadingFailsCleanlyWhenMemoryRunsOut) {
    for (int subtype : {BMP_SUBTYPE_WINDOWS, BMP_SUBTYPE_WINDOWS_RLE}) {
        ImageHandle image = Picture(30, 30, 8);
        const std::string path = ScratchPath("memory.bmp");
        ASSERT_EQ(WriteBmp(nullptr, path.c_str(), image, subtype), ERR_NONE);
        MemFree(image);
        // The image and the work buffer; for RLE also the expanded image.
        const long allocations = subtype == BMP_SUBTYPE_WINDOWS_RLE ? 3 : 2;
        for (long successes = 0; successes < allocations; ++successes) {
            HeapFailAfter(successes);
            ImageHandle read = reinterpret_cast<ImageHandle>(1);
            EXPECT_EQ(ReadBmp(nullptr, path.c_str(), &read), ERR_OUT_OF_MEMORY) << subtype << "/" << successes;
            EXPECT_EQ(read, nullptr);
            // Lifted inside the loop, because the next picture and its file are made with the
            // normal heap.
            HeapClearLimits();
        }
    }
}

TEST_F(BmpTest, AFailedWriteLeavesNoFile) {
    ImageHandle image = Picture(200, 200, 24);
    const std::string path = ScratchPath("failed.bmp");
    {
        // The whole file would be 54 + 200 * 600 = 120054 bytes. The limit ends with the block, so
        // the later writes fail for their own reasons.
        FileSizeLimit limit(50000);  // the disk fills up in the middle of the bits
        EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_WRITE_FILE);
    }
    // The part already written has to be removed again by the writer.
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(MemLockCount(image), 0);
    {
        ProgressRecorder progress;
        progress.AbortAfter(2);
        EXPECT_EQ(WriteBmp(progress.window(), path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_ABORTED);
    }
    EXPECT_FALSE(FileExists(path));
    // The OS/2 table's work buffer cannot be had.
    HeapFailAfter(0);
    EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_OS2), ERR_OUT_OF_MEMORY);
    HeapClearLimits();
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(WriteBmp(nullptr, ScratchPath("no/such/dir.bmp").c_str(), image, BMP_SUBTYPE_WINDOWS),
              ERR_CREATE_FILE);
    // RLE of a 24-bit image: refused before anything is created.
    EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS_RLE), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(path));
    // The subtypes run from 0 to 2, so 3 is the first value out of range.
    EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, 3), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WriteBmp(nullptr, path.c_str(), nullptr, 1), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WriteBmp(nullptr, "", image, 1), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(path));
    // Not one of the failures above may leave a lock behind on the image.
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);

    ImageHandle eight = Picture(200, 200, 8);
    ProgressRecorder progress;
    // The picture has 200 rows, so the abort comes before the compression has gone through them
    // all.
    progress.AbortAfter(150);  // during the compression, before anything is written
    EXPECT_EQ(WriteBmp(progress.window(), path.c_str(), eight, BMP_SUBTYPE_WINDOWS_RLE), ERR_ABORTED);
    EXPECT_FALSE(FileExists(path));
    MemFree(eight);
}

}  // namespace
