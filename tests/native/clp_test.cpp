// Clipboard files: the fixtures made from the layout (every depth, RLE8 and
// RLE4, a device bitmap beside a device-independent one), the writer's file
// through the reader and byte by byte, the reader's pieces and progress,
// damaged files, aborts, failed writes and memory failures. The device
// bitmap itself is the Win32 suite's (it needs the display driver).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/clp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/clp/";

// The pictures of tests/fixtures/make_clp_fixtures.py, 13 by 7.
uint32_t FixturePalette(int i) {
    // Each channel is reduced to 8 bits before it is shifted, so none spills into its neighbour:
    // index 1 gives 0x3565C5. Because 53 is odd, the red values alone are different for all 256
    // indices, and a wrong index shows up as a wrong colour.
    return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256;
}
RgbPicture FixturePicture(int bits) {
    RgbPicture picture{13, 7, {}};
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 13; ++x) {
            // Dividing x by 3 makes runs of equal pixels, which gives the run-length fixtures
            // something to encode. The modulus keeps the index inside the table: x = 12, y = 6
            // gives 16, which is index 0 at 4 bits and 16 at 8 bits.
            const uint32_t color =
                bits == 24 ? (uint32_t)(x * 20) << 16 | (uint32_t)(y * 30) << 8 | (x * y) % 256
                           : FixturePalette((x / 3 + 2 * y) % (1 << bits));
            picture.rgb.insert(picture.rgb.end(), {(uint8_t)(color >> 16), (uint8_t)(color >> 8), (uint8_t)color});
        }
    }
    return picture;
}

// Unlike FixturePicture, this makes an image of any size to feed the writer. The caller frees it.
// At 24 bits the function yields a colour, at the other depths an index into the table.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) -> uint32_t {
                             if (bits == 24) return (uint32_t)(x * 4 % 256) << 16 | (uint32_t)(y * 7 % 256) << 8 | ((x ^ y) & 255);
                             return (uint32_t)((x / 3 + y) % (1 << bits));
                         },
                         FixturePalette);
}

class ClpTest : public testsupport::FormatTest {
protected:
    // This goes through the general ReadImage with the type given. The tests of damage and memory
    // failures call ReadClp directly.
    ErrorCode Read(const std::string& path, ImageHandle* image, HWND progress = nullptr) {
        return ReadImage(path.c_str(), image, READTYPE_CLP, progress, 0, FALSE);
    }

};

TEST_F(ClpTest, FixturesReadToTheirPictures) {
    struct Case {
        const char* file;
        int bits;
    } cases[] = {
        {"dib1.clp", 1},     {"dib4.clp", 4},         {"dib8.clp", 8},
        {"dib24.clp", 24},   {"dib8-unsized.clp", 8}, {"dib-rle8.clp", 8},
        {"dib-rle4.clp", 4},
        // Formats 2 and 9 come first; the device-independent bitmap is read.
        {"bitmap-and-dib.clp", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ImageHandle image = nullptr;
        ASSERT_EQ(Read(kFixtures + c.file, &image), ERR_NONE);
        ASSERT_NE(image, nullptr);
        BITMAPINFOHEADER header;
        GetImageHeader(image, &header);
        EXPECT_EQ(header.biBitCount, c.bits);
        // The run-length fixtures must come back expanded too, so no case may report a
        // compression.
        EXPECT_EQ(header.biCompression, (DWORD)BI_RGB);
        EXPECT_TRUE(ImageToRgb(image) == FixturePicture(c.bits));
        MemFree(image);
    }
}

TEST_F(ClpTest, ADeviceBitmapAloneGivesNoImageAndNoErrorHere) {
    for (const char* file : {"bitmap.clp", "bitmap-palette.clp"}) {
        // The dummy value shows that the reader itself sets the handle to null. A caller has to
        // check the handle as well as the code, because here success comes without an image.
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        ProgressRecorder progress;
        EXPECT_EQ(Read(kFixtures + file, &image, progress.window()), ERR_NONE) << file;
        EXPECT_EQ(image, nullptr) << file;
        EXPECT_EQ(progress.percents().back(), 100) << file;
    }
    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    // A file with no bitmap format at all is an error, in contrast to the device bitmaps above.
    EXPECT_EQ(Read(kFixtures + "text-only.clp", &image), ERR_NO_CLP_FORMAT);
    EXPECT_EQ(image, nullptr);
}

TEST_F(ClpTest, EveryDepthReadsBackToTheSamePixels) {
    for (int bits : {1, 4, 8, 24}) {
        // These widths leave rows with padding: at 24 bits, 7 pixels are 21 bytes stored as 24,
        // and 61 pixels are 183 stored as 184.
        for (int width : {1, 7, 61}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            ImageHandle image = Picture(width, 5, bits);
            const std::string path = ScratchPath("round.clp");
            ProgressRecorder progress;
            ASSERT_EQ(WriteClp(progress.window(), path.c_str(), image), ERR_NONE);
            EXPECT_EQ(progress.percents().front(), 0);
            EXPECT_EQ(progress.percents().back(), 100);
            // The writer has to give back any lock it takes on the caller's image.
            EXPECT_EQ(MemLockCount(image), 0);
            ImageHandle back = nullptr;
            ASSERT_EQ(Read(path, &back), ERR_NONE);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
            MemFree(back);
            MemFree(image);
        }
    }
}

TEST_F(ClpTest, TheWrittenFileHoldsOneFormatWithItsDataAtOffset14) {
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        ImageHandle image = Picture(21, 9, bits);
        const std::string path = ScratchPath("layout.clp");
        ASSERT_EQ(WriteClp(nullptr, path.c_str(), image), ERR_NONE);
        const Bytes file = ReadFileBytes(path);
        MemLockGuard lock(image);
        // The reference points into the locked block, so it may be used up to the release below
        // and no further.
        const BITMAPINFOHEADER& header = *ImageHeader(lock.get());
        // Header, colour table and bits lie in one piece in memory and go to the file as they are.
        // At 24 bits and 21 by 9 that is 40 + 0 + 64 * 9 = 616 bytes.
        const uint32_t length = 40 + 4 * header.biClrUsed + header.biSizeImage;
        // The 14 bytes in front are the identifier (2), the count (2), the format (2), the length
        // (4) and the offset (4).
        ASSERT_EQ(file.size(), 14u + length);
        // The identifier 0xC350 is stored low byte first, and 0x50 is the letter P.
        EXPECT_EQ(file[0], 'P');
        EXPECT_EQ(file[1], 0xC3);
        EXPECT_EQ(file[2] | file[3] << 8, 1);  // one format
        EXPECT_EQ(file[4] | file[5] << 8, 8);  // the device-independent bitmap
        EXPECT_EQ(GetLe32(file, 6), length);
        EXPECT_EQ(GetLe32(file, 10), 14u);
        EXPECT_EQ(std::memcmp(file.data() + 14, lock.get(), length), 0);
        // Released by hand, because the guard would otherwise hold the lock until after the image
        // is freed.
        lock.Release();
        MemFree(image);
    }
}

TEST_F(ClpTest, DataIsReadUpToAFileBoundaryThenInPiecesOf30720Bytes) {
    ImageHandle image = Picture(200, 300, 24);  // 180000 bytes of bits
    const std::string path = ScratchPath("pieces.clp");
    ASSERT_EQ(WriteClp(nullptr, path.c_str(), image), ERR_NONE);
    const uint64_t length = 40 + 180000;
    std::vector<int> expected{0};
    // The data starts at offset 14, so the first piece is 10240 - 14 = 10226 bytes and ends at
    // file offset 10240. Later pieces are 30720 bytes each. With 180040 bytes in all, the expected
    // reports are 0, 5, 22, 39, 56, 73, 90 and 100. Changing the size of the reader's pieces
    // changes this list.
    for (uint64_t done = 10240 - 14; done < length; done += 30720) expected.push_back((int)(done * 100 / length));
    expected.push_back(100);
    ProgressRecorder progress;
    ImageHandle back = nullptr;
    ASSERT_EQ(Read(path, &back, progress.window()), ERR_NONE);
    EXPECT_EQ(progress.percents(), expected);
    EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
    MemFree(back);

    ProgressRecorder aborting;
    // A full read makes eight reports, so this abort comes in the middle of the data. The partly
    // filled image must not reach the caller.
    aborting.AbortAfter(3);
    back = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(Read(path, &back, aborting.window()), ERR_ABORTED);
    EXPECT_EQ(back, nullptr);
    MemFree(image);
}

// A clipboard file of one format whose data is `data`, at offset 4 + 89.
Bytes OneFormat(uint16_t format, const Bytes& data) {
    // The 4 bytes are the identifier and the count, the 89 are one descriptor. Its format, length
    // and offset take 10 bytes and the remaining 79 stay zero.
    Bytes file(4 + 89);
    PutLe16(file, 0, 0xC350);
    PutLe16(file, 2, 1);
    PutLe16(file, 4, format);
    PutLe32(file, 6, (uint32_t)data.size());
    PutLe32(file, 10, 4 + 89);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

TEST_F(ClpTest, DamagedFilesGetTheirErrorCodes) {
    const Bytes good = ReadFileBytes(kFixtures + "dib8.clp");
    const size_t dib = 4 + 89;  // where the bitmap's header begins
    // A 14-byte record followed by seven rows of 2 bytes: width 13 at offset 2, height 7 at 4,
    // bytes per row 2 at 6, then one plane of one bit. Thirteen pixels of one bit need 2 bytes, so
    // this record is just large enough, and the cases below make it too small in one respect at a
    // time.
    Bytes bitmapRecord(14 + 2 * 7);
    PutLe16(bitmapRecord, 2, 13), PutLe16(bitmapRecord, 4, 7), PutLe16(bitmapRecord, 6, 2);
    bitmapRecord[8] = 1, bitmapRecord[9] = 1;
    // Offsets from `dib` are those of the bitmap header: 4 width, 8 height, 12 planes, 14 bits, 16
    // compression, 20 size, 32 colours. A file that ends too soon is a read error, a wrong
    // identifier or count a bad clipboard file, and contents that contradict themselves an invalid
    // bitmap. For the missing descriptor the first format is changed to 1, and the file is cut at
    // 100, inside the second descriptor, which would run from 93 to 182.
    testsupport::ExpectDamageCodes(ReadClp, good, "damaged.clp", {
        {"one byte", [](Bytes& f) { f.resize(1); }, ERR_READ_FILE},
        {"not a clipboard file", [](Bytes& f) { f[0] = 'B'; }, ERR_BAD_CLP},
        {"no count", [](Bytes& f) { f.resize(3); }, ERR_READ_FILE},
        {"no formats", [](Bytes& f) { PutLe16(f, 2, 0); }, ERR_BAD_CLP},
        {"a descriptor missing", [](Bytes& f) { PutLe16(f, 2, 2), PutLe16(f, 4, 1), f.resize(100); }, ERR_READ_FILE},
        {"data beyond the end", [](Bytes& f) { f.resize(f.size() - 1); }, ERR_READ_FILE},
        {"data shorter than a header", [](Bytes& f) { PutLe32(f, 6, 39); }, ERR_INVALID_DIB},
        {"a core header", [dib](Bytes& f) { PutLe32(f, dib, 12); }, ERR_INVALID_DIB},
        {"two planes", [dib](Bytes& f) { PutLe16(f, dib + 12, 2); }, ERR_INVALID_DIB},
        {"16 bits", [dib](Bytes& f) { PutLe16(f, dib + 14, 16); }, ERR_INVALID_DIB},
        {"zero width", [dib](Bytes& f) { PutLe32(f, dib + 4, 0); }, ERR_INVALID_DIB},
        {"top-down rows", [dib](Bytes& f) { PutLe32(f, dib + 8, (uint32_t)-7); }, ERR_INVALID_DIB},
        {"more colours than 256", [dib](Bytes& f) { PutLe32(f, dib + 32, 257); }, ERR_INVALID_DIB},
        {"rows beyond the data", [dib](Bytes& f) { PutLe32(f, dib + 8, 8); }, ERR_INVALID_DIB},
        {"an RLE stream beyond the data", [dib](Bytes& f) { PutLe32(f, dib + 16, 1), PutLe32(f, dib + 20, 200); },
         ERR_INVALID_DIB},
        {"a device bitmap shorter than its record",
         [](Bytes& f) { f = OneFormat(2, Bytes(13)); }, ERR_INVALID_DIB},
        {"a device bitmap shorter than its rows",
         [bitmapRecord](Bytes& f) { f = OneFormat(2, Bytes(bitmapRecord.begin(), bitmapRecord.end() - 1)); },
         ERR_INVALID_DIB},
        {"a device bitmap row narrower than its pixels",
         [bitmapRecord](Bytes& f) {
             // The captured record is const inside the lambda, so it is copied before the change.
             // One byte per row has room for 8 of the 13 pixels.
             Bytes record = bitmapRecord;
             PutLe16(record, 6, 1);
             f = OneFormat(2, record);
         },
         ERR_INVALID_DIB},
    });
    const std::string path = ScratchPath("damaged.clp");
    // The whole device bitmap: natively nothing to show, and nothing to say.
    WriteFileBytes(path, OneFormat(2, bitmapRecord));
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadClp(nullptr, path.c_str(), &read), ERR_NONE);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(ReadClp(nullptr, ScratchPath("absent.clp").c_str(), &read), ERR_OPEN_FILE);
    // An empty name or a null result pointer is the caller's mistake and has its own code, apart
    // from a file that is not there.
    EXPECT_EQ(ReadClp(nullptr, "", &read), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadClp(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(ClpTest, MemoryFailuresAreReportedAndLeaveNothing) {
    // The data's block; for RLE also the expanded image.
    for (const char* file : {"dib8.clp", "dib-rle8.clp"}) {
        // These counts have to match what the reader allocates. If it came to need another block,
        // the failure of that one would go untested until the number here is raised.
        const long allocations = std::string(file) == "dib8.clp" ? 1 : 2;
        for (long successes = 0; successes < allocations; ++successes) {
            // The loop lets 0 allocations succeed, then 1, so the failure strikes each block in
            // turn. The limit is cleared before the next round.
            HeapFailAfter(successes);
            ImageHandle read = reinterpret_cast<ImageHandle>(1);
            EXPECT_EQ(ReadClp(nullptr, (kFixtures + file).c_str(), &read), ERR_OUT_OF_MEMORY) << file << successes;
            EXPECT_EQ(read, nullptr);
            HeapClearLimits();
        }
    }
}

TEST_F(ClpTest, AFailedOrAbortedWriteLeavesNoFile) {
    ImageHandle image = Picture(200, 200, 24);
    const std::string path = ScratchPath("failed.clp");
    {
        // The file would need 14 + 40 + 120000 bytes, so the limit strikes in the middle of the
        // bits. The scope ends the limit before the later writes, which must fail for their own
        // reasons.
        FileSizeLimit limit(50000);
        EXPECT_EQ(WriteClp(nullptr, path.c_str(), image), ERR_WRITE_FILE);
    }
    EXPECT_FALSE(FileExists(path));
    {
        ProgressRecorder progress;
        progress.AbortAfter(2);
        EXPECT_EQ(WriteClp(progress.window(), path.c_str(), image), ERR_ABORTED);
    }
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(WriteClp(nullptr, ScratchPath("no/such/dir.clp").c_str(), image), ERR_CREATE_FILE);
    EXPECT_EQ(WriteClp(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WriteClp(nullptr, "", image), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(path));
    // One check after all the failures is enough: a lock left behind by any of them would still be
    // counted here.
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

}  // namespace
