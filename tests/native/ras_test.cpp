// Sun raster files: every depth through the writer and the reader, the file
// layout, hand-made files of the other forms (32 bits, maps missing or
// short, odd row pitches), damaged and truncated files, aborts, failed writes
// and memory failures.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/ras.h"
#include "thumbkp/formats/readimage.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The three factors are odd, so each channel runs through all 256 values without a repeat and no
// two entries are alike. Entry 2 is 106, 202, 138, or 0x6ACA8A.
uint32_t TestPalette(int i) {
    return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256;
}

// One pattern for each depth the tests need, including the 4 bits that the writer refuses. At 24
// bits the function returns a colour; at the lower depths it returns an index, kept below 1 <<
// bits.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) -> uint32_t {
                             if (bits == 24) return (uint32_t)(x * 4 % 256) << 16 | (uint32_t)(y * 7) << 8 | (x ^ y);
                             if (bits == 1) return (uint32_t)((x + y) % 3 == 0);
                             return (uint32_t)((x / 3 + y) % (1 << bits));
                         },
                         [bits](int i) { return bits == 1 ? (i ? 0xFFFFFFu : 0u) : TestPalette(i); });
}

// Overwrites four bytes that must already exist; it does not lengthen the file. The high byte goes
// first, so 0x59A66A95 is stored as 59 A6 6A 95.
void PutBe32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = (uint8_t)(value >> (24 - 8 * i));
}
uint32_t GetBe32(const Bytes& bytes, size_t offset) {
    return (uint32_t)bytes[offset] << 24 | (uint32_t)bytes[offset + 1] << 16 | (uint32_t)bytes[offset + 2] << 8 |
           bytes[offset + 3];
}

// A raster file built by hand: rows top first, each cut or padded to `pitch`.
Bytes HandMadeRas(uint32_t width, uint32_t height, uint32_t depth, const std::vector<Bytes>& rows,
                  const Bytes& map = {}, uint32_t pitch = 0, uint32_t type = 1) {
    // Without an explicit pitch the length of the first row is used, so a case sets its pitch
    // simply by the number of bytes it lists.
    if (pitch == 0 && !rows.empty()) pitch = (uint32_t)rows[0].size();
    // The header is eight 32-bit words, zero until the lines below fill them.
    Bytes file(32);
    PutBe32(file, 0, 0x59A66A95);
    PutBe32(file, 4, width);
    PutBe32(file, 8, height);
    PutBe32(file, 12, depth);
    // The length follows from the height in the header, not from the number of rows passed in.
    PutBe32(file, 16, pitch * height);
    PutBe32(file, 20, type);
    PutBe32(file, 24, map.empty() ? 0 : 1);
    // The length counts bytes, three for each colour: a map of two colours says 6.
    PutBe32(file, 28, (uint32_t)map.size());
    if (!map.empty()) file.insert(file.end(), map.begin(), map.end());
    for (const Bytes& row : rows) {
        Bytes cut = row;
        // A longer row is cut and a shorter one filled with zeros, so each row takes exactly pitch
        // bytes and the next one starts where the header says.
        cut.resize(pitch);
        file.insert(file.end(), cut.begin(), cut.end());
    }
    return file;
}

class RasTest : public testsupport::FormatTest {
protected:
    // Reads with ReadImage (so normalised) and expects success.
    ImageHandle Read(const std::string& path, HWND progress = nullptr) {
        ImageHandle image = nullptr;
        // This check is not fatal and the handle may come back null, so callers assert on it
        // before using the image.
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_RAS, progress, 0, FALSE), ERR_NONE) << path;
        return image;
    }
    ImageHandle ReadBytes(const Bytes& file) {
        const std::string path = ScratchPath("hand.ras");
        WriteFileBytes(path, file);
        return Read(path);
    }

};

// Copies the entire memory block, so a comparison covers the header, the colour table and the row
// padding as well as the pixels. The copy is finished before the guard unlocks the image.
Bytes ImageBlock(ImageHandle image) {
    MemLockGuard lock(image);
    return Bytes(lock.as<BYTE>(), lock.as<BYTE>() + GlobalSize(image));
}

TEST_F(RasTest, EveryDepthReadsBackToTheSamePixels) {
    for (int bits : {1, 8, 24}) {
        // At 1 bit these widths need 1, 1, 2 and 8 bytes, with and without unused bits in the last
        // one.
        for (int width : {1, 7, 16, 61}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            ImageHandle image = Picture(width, 5, bits);
            const std::string path = ScratchPath("round.ras");
            ProgressRecorder progress;
            ASSERT_EQ(WriteRas(progress.window(), path.c_str(), image), ERR_NONE);
            // With five rows each one adds 20 percent to the starting 0.
            EXPECT_EQ(progress.percents(), (std::vector<int>{0, 20, 40, 60, 80, 100}));
            // The writer must give back its lock on the image.
            EXPECT_EQ(MemLockCount(image), 0);
            ImageHandle back = Read(path);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
            BITMAPINFOHEADER header;
            GetImageHeader(back, &header);
            // Comparing pixels alone would not notice an image read back at another depth.
            EXPECT_EQ(header.biBitCount, bits);
            MemFree(back);
            MemFree(image);
        }
    }
}

// Reads the file's bytes directly instead of through our reader, so that a mistake shared by the
// writer and the reader cannot cancel itself out.
TEST_F(RasTest, TheWrittenFileFollowsTheLayout) {
    struct Case {
        int bits;
        int width;
        uint32_t rowBytes;  // padded to 16 bits
        // The cases show how rowBytes comes about: 17 bits need 3 bytes and are padded to 4, five
        // 24-bit pixels need 15 and get 16, while six need 18 and stay as they are.
        uint32_t mapLength;
    } cases[] = {{1, 13, 2, 0}, {1, 17, 4, 0}, {8, 7, 8, 768}, {24, 5, 16, 0}, {24, 6, 18, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, width " << c.width);
        ImageHandle image = Picture(c.width, 3, c.bits);
        const std::string path = ScratchPath("layout.ras");
        ASSERT_EQ(WriteRas(nullptr, path.c_str(), image), ERR_NONE);
        const Bytes file = ReadFileBytes(path);
        ASSERT_GE(file.size(), 32u);
        EXPECT_EQ(GetBe32(file, 0), 0x59A66A95u);
        EXPECT_EQ(GetBe32(file, 4), (uint32_t)c.width);
        EXPECT_EQ(GetBe32(file, 8), 3u);
        EXPECT_EQ(GetBe32(file, 12), (uint32_t)c.bits);
        EXPECT_EQ(GetBe32(file, 16), c.rowBytes * 3);
        EXPECT_EQ(GetBe32(file, 20), 1u);
        EXPECT_EQ(GetBe32(file, 24), c.mapLength ? 1u : 0u);
        EXPECT_EQ(GetBe32(file, 28), c.mapLength);
        // Fatal, because the map and row checks below index into the file and rely on its full
        // length.
        ASSERT_EQ(file.size(), 32 + c.mapLength + c.rowBytes * 3);
        MemLockGuard lock(image);
        if (c.mapLength) {
            // All red bytes, then all green, then all blue.
            for (int i : {0, 1, 100, 255}) {
                EXPECT_EQ(file[32 + i], ImageColors(lock.get())[i].rgbRed) << i;
                EXPECT_EQ(file[32 + 256 + i], ImageColors(lock.get())[i].rgbGreen) << i;
                EXPECT_EQ(file[32 + 512 + i], ImageColors(lock.get())[i].rgbBlue) << i;
            }
        }
        // The top row comes first; 1-bit rows inverted, padding clear.
        const BYTE* top = ImageRow(lock.get(), 2);
        const uint8_t* first = file.data() + 32 + c.mapLength;
        // The bytes that hold pixels, without the padding: 13 one-bit pixels give (13 + 7) / 8 =
        // 2.
        const uint32_t used = (uint32_t)(c.width * c.bits + 7) / 8;
        for (uint32_t i = 0; i < c.rowBytes; ++i) {
            uint8_t expected = i < used ? top[i] : 0;
            if (c.bits == 1 && i < used) {
                const int bitsHere = std::min(8, c.width - 8 * (int)i);
                // The mask keeps the pixels and clears the spare bits after them. For width 13,
                // byte 1 holds 13 - 8 = 5 pixels, so the top five bits are inverted and the low
                // three must be 0.
                expected = (uint8_t)(~top[i] & (0xFF << (8 - bitsHere)));
            }
            EXPECT_EQ(first[i], expected) << "byte " << i;
        }
        // The guard lives until the end of the loop body, so the lock has to be released by hand
        // before the image is freed.
        lock.Release();
        MemFree(image);
    }
}

TEST_F(RasTest, WritingLeavesTheOneBitImageUnchangedWhateverTheOutcome) {
    ImageHandle image = Picture(203, 150, 1);
    // The file holds 1-bit rows inverted. Comparing the whole block before and after catches a
    // writer that inverts the image itself and does not restore it when it succeeds, is aborted or
    // fails.
    const Bytes before = ImageBlock(image);
    const std::string path = ScratchPath("one-bit.ras");
    ASSERT_EQ(WriteRas(nullptr, path.c_str(), image), ERR_NONE);
    EXPECT_EQ(ImageBlock(image), before);
    ImageHandle back = Read(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ImageBlock(back), before);  // the same picture, bit for bit
    MemFree(back);
    // A write that does not finish keeps the file of the one that did.
    const std::vector<uint8_t> written = ReadFileBytes(path);
    {
        ProgressRecorder progress;
        progress.AbortAfter(40);
        EXPECT_EQ(WriteRas(progress.window(), path.c_str(), image), ERR_ABORTED);
    }
    EXPECT_EQ(ReadFileBytes(path), written);
    EXPECT_EQ(ImageBlock(image), before);
    {
        // A row takes 26 bytes, so the file would be 32 + 150 * 26 = 3932 bytes, and the limit of
        // 1000 is reached after the header, among the rows. The inner scope lifts the limit before
        // the checks.
        FileSizeLimit limit(1000);  // the disk fills up in the middle of the rows
        EXPECT_EQ(WriteRas(nullptr, path.c_str(), image), ERR_WRITE_FILE);
    }
    EXPECT_EQ(ReadFileBytes(path), written);
    // The unfinished file must be gone too, not just kept apart from the good one.
    EXPECT_FALSE(FileExists(path + ".~tmp"));
    EXPECT_EQ(ImageBlock(image), before);
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

TEST_F(RasTest, RowsLongerThanTheWriteBufferGoThroughItInParts) {
    // A row is 11001 * 3 = 33003 bytes plus one of padding, so a piece lost or doubled between two
    // parts would change the size checked below.
    ImageHandle image = Picture(11001, 3, 24);  // 33004 bytes a row
    const std::string path = ScratchPath("wide.ras");
    ASSERT_EQ(WriteRas(nullptr, path.c_str(), image), ERR_NONE);
    EXPECT_EQ(ReadFileBytes(path).size(), 32u + 33004 * 3);
    ImageHandle back = Read(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
    MemFree(back);
    MemFree(image);
}

TEST_F(RasTest, HandMadeFilesOfTheOtherForms) {
    struct Case {
        const char* what;
        Bytes file;
        // The depth of the image in memory, not that of the file: a 32-bit file is read as 24
        // bits.
        int bits;
        std::vector<uint8_t> rgb;  // the picture, top row first
    };
    // In the second case a pitch of 6 holds one whole 4-byte pixel and half of another. The first
    // row's 9, 1, 2, 3 becomes red 3, green 2, blue 1, and the half pixel stays black. In the
    // 1-bit case 0xA0 starts with the bits 1, 0, 1, which read as black, white, black.
    const Case cases[] = {
        {"32 bits: a pad byte, then blue, green, red",
         HandMadeRas(2, 1, 32, {{9, 1, 2, 3, 9, 4, 5, 6}}), 24, {3, 2, 1, 6, 5, 4}},
        {"32 bits with a part pixel in the pitch", HandMadeRas(2, 2, 32, {{9, 1, 2, 3, 9, 4}, {9, 5, 6, 7, 9, 8}}), 24,
         {3, 2, 1, 0, 0, 0, 7, 6, 5, 0, 0, 0}},
        {"8 bits without a map: a grey ramp", HandMadeRas(3, 1, 8, {{0, 7, 200, 0}}), 8, {0, 0, 0, 7, 7, 7, 200, 200, 200}},
        {"a short map leaves the other entries black",
         HandMadeRas(3, 1, 8, {{0, 1, 2, 0}}, {10, 11, 20, 21, 30, 31}), 8, {10, 20, 30, 11, 21, 31, 0, 0, 0}},
        {"1 bit is black and white whatever its map",
         HandMadeRas(3, 1, 1, {{0xA0, 0}}, {1, 2, 3, 4, 5, 6}), 1, {0, 0, 0, 255, 255, 255, 0, 0, 0}},
        {"a pitch wider than the row is copied up to the row",
         HandMadeRas(2, 2, 8, {{1, 2, 77, 77, 77, 77}, {3, 4, 77, 77, 77, 77}}), 8,
         {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        {"a narrower pitch leaves the rest of the row black",
         HandMadeRas(3, 2, 24, {{1, 2, 3}, {4, 5, 6}}), 24, {3, 2, 1, 0, 0, 0, 0, 0, 0, 6, 5, 4, 0, 0, 0, 0, 0, 0}},
        {"data that ends early leaves the later rows black",
         [] {
             Bytes f = HandMadeRas(2, 3, 8, {{5, 6}, {7, 8}, {9, 10}});
             // The three rows hold 6 bytes, and cutting 3 leaves 5, 6 and 7. The second row
             // therefore keeps its first pixel and the rest is black, although the header still
             // promises all of it.
             f.resize(f.size() - 3);
             return f;
         }(),
         8, {5, 5, 5, 6, 6, 6, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageHandle image = ReadBytes(c.file);
        ASSERT_NE(image, nullptr);
        BITMAPINFOHEADER header;
        GetImageHeader(image, &header);
        EXPECT_EQ(header.biBitCount, c.bits);
        EXPECT_EQ(ImageToRgb(image).rgb, c.rgb);
        MemFree(image);
    }
}

TEST_F(RasTest, TheGreyRampOfAMaplessFileCoversEveryEntry) {
    // One pixel for each index; the loop below then looks at the colour table itself, where a
    // wrong entry is named by its number.
    Bytes row(256);
    for (int i = 0; i < 256; ++i) row[i] = (uint8_t)i;
    ImageHandle image = ReadBytes(HandMadeRas(256, 1, 8, {row}));
    ASSERT_NE(image, nullptr);
    MemLockGuard lock(image);
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& entry = ImageColors(lock.get())[i];
        ASSERT_TRUE(entry.rgbRed == i && entry.rgbGreen == i && entry.rgbBlue == i) << i;
    }
    lock.Release();
    MemFree(image);
}

TEST_F(RasTest, DamagedFilesGetTheirErrorCodes) {
    // The undamaged file is 32 bytes of header, 12 of map and 8 of pixels. Cut to 40 bytes it ends
    // inside the map, and cut to 44 it ends just before the first pixel. That last file is
    // refused, whereas one with at least some pixel data is read. A width and height of 70000 ask
    // for 4.9 billion bytes, more than 32 bits can count.
    const Bytes good = HandMadeRas(4, 2, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}}, Bytes(12, 1));
    testsupport::ExpectDamageCodes(ReadRas, good, "damaged.ras", {
        {"short header", [](Bytes& f) { f.resize(31); }, ERR_READ_FILE},
        {"wrong magic", [](Bytes& f) { f[0] = 0x95; }, ERR_BAD_RAS},
        {"run-length type 2", [](Bytes& f) { PutBe32(f, 20, 2); }, ERR_RAS_TYPE},
        {"RGB type 3", [](Bytes& f) { PutBe32(f, 20, 3); }, ERR_RAS_TYPE},
        {"old type 0", [](Bytes& f) { PutBe32(f, 20, 0); }, ERR_RAS_TYPE},
        {"4 bits", [](Bytes& f) { PutBe32(f, 12, 4); }, ERR_BAD_RAS},
        {"16 bits", [](Bytes& f) { PutBe32(f, 12, 16); }, ERR_BAD_RAS},
        {"zero width", [](Bytes& f) { PutBe32(f, 4, 0); }, ERR_BAD_RAS},
        {"zero height", [](Bytes& f) { PutBe32(f, 8, 0); }, ERR_BAD_RAS},
        {"width beyond LONG", [](Bytes& f) { PutBe32(f, 4, 0x80000000u); }, ERR_BAD_RAS},
        {"more than 4 GB", [](Bytes& f) { PutBe32(f, 4, 70000), PutBe32(f, 8, 70000); }, ERR_BAD_RAS},
        {"map of 64 KB", [](Bytes& f) { PutBe32(f, 28, 65536); }, ERR_READ_FILE},
        {"map cut short", [](Bytes& f) { f.resize(40); }, ERR_READ_FILE},
        {"no image data", [](Bytes& f) { f.resize(44); }, ERR_READ_FILE},
    });
    const std::string path = ScratchPath("damaged.ras");
    // A handle that is not null to begin with, so that finding null afterwards proves the reader
    // cleared it on failure.
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadRas(nullptr, ScratchPath("absent.ras").c_str(), &read), ERR_OPEN_FILE);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(ReadRas(nullptr, "", &read), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadRas(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(RasTest, ReadingReportsEachRowAndStopsAtEscape) {
    ImageHandle image = Picture(40, 8, 8);
    const std::string path = ScratchPath("rows.ras");
    ASSERT_EQ(WriteRas(nullptr, path.c_str(), image), ERR_NONE);
    MemFree(image);
    {
        ProgressRecorder progress;
        ImageHandle back = Read(path, progress.window());
        ASSERT_NE(back, nullptr);
        // Eight rows of 12.5 percent each, rounded down: 1 of 8 gives 12 and 3 of 8 gives 37.
        EXPECT_EQ(progress.percents(), (std::vector<int>{0, 12, 25, 37, 50, 62, 75, 87, 100}));
        MemFree(back);
    }
    ProgressRecorder progress;
    progress.AbortAfter(4);
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadImage(path.c_str(), &read, READTYPE_RAS, progress.window(), 0, FALSE), ERR_ABORTED);
    // An aborted read must hand out no half-filled image.
    EXPECT_EQ(read, nullptr);
}

TEST_F(RasTest, MemoryFailuresAreReportedAndLeaveNothing) {
    // The picture has 8 bits so that the file carries a colour map and the reader needs its buffer
    // for it.
    ImageHandle image = Picture(30, 30, 8);
    const std::string path = ScratchPath("memory.ras");
    ASSERT_EQ(WriteRas(nullptr, path.c_str(), image), ERR_NONE);
    // The image, the map's buffer and the reading buffer.
    for (long successes = 0; successes < 3; ++successes) {
        // The limit lets this many allocations succeed and fails the next, so each round reaches
        // one step further into the reader, which then has more to give back.
        HeapFailAfter(successes);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadRas(nullptr, path.c_str(), &read), ERR_OUT_OF_MEMORY) << successes;
        EXPECT_EQ(read, nullptr);
        // Lifted in each round, because the limit would otherwise also hit allocations outside the
        // call being tested.
        HeapClearLimits();
    }
    // The writer's row buffer.
    const std::string written = ScratchPath("memory-written.ras");
    HeapFailAfter(0);
    EXPECT_EQ(WriteRas(nullptr, written.c_str(), image), ERR_OUT_OF_MEMORY);
    HeapClearLimits();
    // The failure has to come before anything appears under the target name.
    EXPECT_FALSE(FileExists(written));
    MemFree(image);
}

TEST_F(RasTest, TheWriterRefusesWhatTheFormatCannotHoldBeforeMakingAFile) {
    const std::string path = ScratchPath("refused.ras");
    ImageHandle four = Picture(5, 5, 4);
    EXPECT_EQ(WriteRas(nullptr, path.c_str(), four), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(path));
    // The depth can be refused only after looking at the image, so this path has to release its
    // lock as well.
    EXPECT_EQ(MemLockCount(four), 0);
    EXPECT_EQ(WriteRas(nullptr, "", four), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WriteRas(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
    MemFree(four);
    // An image that the format can hold, so that the missing folder is the one reason left to
    // fail.
    ImageHandle eight = Picture(5, 5, 8);
    EXPECT_EQ(WriteRas(nullptr, ScratchPath("no/such/dir.ras").c_str(), eight), ERR_CREATE_FILE);
    MemFree(eight);
}

}  // namespace
