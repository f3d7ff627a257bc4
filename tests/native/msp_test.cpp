// Microsoft Paint pictures: version-1 rows of whole bytes, the version-2
// writer's header, checksum, row table and packets, the round trip, damaged
// and truncated files.
#include <gtest/gtest.h>

#include <cstring>

#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/msp.h"
#include "thumbkp/formats/readimage.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Low byte first: 0x64, 0x00 gives 100. The offset is not checked, so callers make sure that both
// bytes exist.
uint16_t Word(const Bytes& bytes, size_t offset) { return (uint16_t)(bytes[offset] | bytes[offset + 1] << 8); }

// A header of either version (no checksum: the reader does not look at it).
Bytes MspHeader(const char* key, int width, int height) {
    // The fields not set below stay zero. Rows, and for version 2 the row table, are appended by
    // the caller.
    Bytes file(32, 0);
    std::memcpy(file.data(), key, 4);
    PutLe16(file, 4, (uint16_t)width);
    PutLe16(file, 6, (uint16_t)height);
    return file;
}

ImageHandle Picture(int width, int height) {
    // The pattern repeats every 21 pixels, which is no multiple of 8, so neighbouring bytes of a
    // row mostly differ in phase.
    return MakeTestImage(width, height, 1, [](int x, int y) -> uint32_t { return (uint32_t)((x / 3 + y * y) % 7 < 3); },
                         [](int i) { return i ? 0xFFFFFFu : 0u; });
}

class MspTest : public ManagedHandleTest {
protected:
    // A failed read is reported but does not stop the test, so the result can be null and callers
    // check it before locking. The caller frees the handle.
    ImageHandle Read(const std::string& path, HWND progress = nullptr) {
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_MSP, progress, 0, FALSE), ERR_NONE) << path;
        return image;
    }
};

TEST_F(MspTest, AVersion1RowHoldsTheWidthRoundedUpToWholeBytes) {
    // 100 pixels: 13 bytes a row, the last holding pixels 96 to 99.
    Bytes file = MspHeader("DanM", 100, 3);
    // Byte x of row y is x + 16 * y, so a wrong row length or order changes the pixels. The last
    // byte is 0xA0 >> y: row 0 sets pixels 96 and 98, row 1 sets 97 and 99, row 2 sets 98 and a
    // padding bit beyond the width.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x) file.push_back(x == 12 ? (uint8_t)(0xA0 >> y) : (uint8_t)(x + 16 * y));
    const std::string path = ScratchPath("version1.msp");
    WriteFileBytes(path, file);
    ImageHandle image = Read(path);
    ASSERT_NE(image, nullptr);
    {
        MemLockGuard lock(image);
        const BYTE* block = lock.as<BYTE>();
        EXPECT_EQ(ImageHeader(block)->biWidth, 100);
        EXPECT_EQ(ImageColors(block)[0].rgbRed, 0);    // a clear bit is black
        EXPECT_EQ(ImageColors(block)[1].rgbRed, 255);  // a set bit white
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 96; ++x)
                ASSERT_EQ(PixelValue(block, x, y), (uint32_t)(((x / 8 + 16 * y) >> (7 - x % 8)) & 1)) << x << "," << y;
            // The two set bits of 0xA0 >> y stand at 96 + y and 98 + y. In row 2 the second would
            // be pixel 100, outside the picture, so only 98 is white.
            for (int x = 96; x < 100; ++x)
                EXPECT_EQ(PixelValue(block, x, y), (uint32_t)(x - 96 == y || x - 96 == y + 2)) << x << "," << y;
        }
    }
    MemFree(image);
    // Every row must be there.
    file.pop_back();
    WriteFileBytes(path, file);
    // Starts as a non-null dummy, so the null check below proves that the failing reader reset the
    // handle itself.
    ImageHandle cut = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadMsp(nullptr, path.c_str(), &cut), ERR_READ_FILE);
    EXPECT_EQ(cut, nullptr);
}

TEST_F(MspTest, EveryWidthComesBackFromVersion2) {
    // Widths below, at and above a byte boundary; 999 pixels need 125 bytes with 7 pixels in the
    // last.
    for (int width : {1, 8, 13, 100, 999}) {
        SCOPED_TRACE(width);
        ImageHandle image = Picture(width, 17);
        const std::string path = ScratchPath("round.msp");
        ProgressRecorder writing;
        ASSERT_EQ(WriteMsp(writing.window(), path.c_str(), image), ERR_NONE);
        EXPECT_EQ(writing.percents().front(), 0);
        EXPECT_EQ(writing.percents().back(), 100);
        ProgressRecorder reading;
        ImageHandle back = Read(path, reading.window());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(ImageToRgb(back) == ImageToRgb(image));
        // The first report, then one before each row: rows done out of 17.
        ASSERT_EQ(reading.percents().size(), 18u);
        // Entry 0 is the first report and entry 1 comes before row 0, so entry 2 comes with one
        // row done: 100 / 17 = 5. The last comes before row 16 and gives 1600 / 17 = 94, so
        // reading does not end on 100 as writing does.
        EXPECT_EQ(reading.percents()[2], 100 / 17);
        EXPECT_EQ(reading.percents().back(), 16 * 100 / 17);
        MemFree(back);
        MemFree(image);
    }
}

TEST_F(MspTest, TheVersion2HeaderChecksumAndRowTable) {
    ImageHandle image = Picture(100, 9);
    const std::string path = ScratchPath("layout.msp");
    ASSERT_EQ(WriteMsp(nullptr, path.c_str(), image), ERR_NONE);
    MemFree(image);
    const Bytes file = ReadFileBytes(path);
    // The 32-byte header and nine two-byte row lengths must be there before anything is indexed.
    ASSERT_GE(file.size(), 32u + 18);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "LinS");
    // Width and height stand side by side four times, at byte offsets 4, 8, 12 and 16.
    for (size_t word : {2u, 4u, 6u, 8u}) {
        EXPECT_EQ(Word(file, 2 * word), 100) << word;
        EXPECT_EQ(Word(file, 2 * word + 2), 9) << word;
    }
    EXPECT_EQ(Word(file, 20), 0);
    EXPECT_EQ(Word(file, 22), 0);
    uint16_t all = 0;
    // The word at offset 24 is the XOR of the twelve before it, so all thirteen cancel to 0. The
    // four equal width and height pairs cancel among themselves, which leaves the key: 0x694C ^
    // 0x536E = 0x3A22. That is why the checksum cannot be 0 here.
    for (size_t word = 0; word < 13; ++word) all ^= Word(file, 2 * word);
    EXPECT_EQ(all, 0);
    EXPECT_NE(Word(file, 24), 0);
    EXPECT_EQ(Bytes(file.begin() + 26, file.begin() + 32), Bytes(6, 0));
    // The table's lengths are the rows' lengths, which follow it.
    size_t total = 32 + 2 * 9;
    // Header, table and the listed lengths must add up to the file size, so there are no gaps and
    // no trailing bytes.
    for (size_t row = 0; row < 9; ++row) total += Word(file, 32 + 2 * row);
    EXPECT_EQ(total, file.size());
}

TEST_F(MspTest, TheWriterCodesRunsAndLiterals) {
    // 300 bytes a row: 256 of 0x00 (a run of 255 and a lone one), then 0xF0,
    // 0x0F, then 42 of 0xFF.
    ImageHandle image = MakeTestImage(
        2400, 1, 1,
        [](int x, int) -> uint32_t {
            // Pixels below 2048 make 256 zero bytes. Of the next 16, the first four and the last
            // four are set, giving 0xF0 and 0x0F. The remaining 336 pixels make 42 bytes of 0xFF.
            if (x < 2048) return 0;
            if (x < 2064) return (uint32_t)((x < 2052 || (x >= 2060)) ? 1 : 0);
            return 1;
        },
        [](int i) { return i ? 0xFFFFFFu : 0u; });
    const std::string path = ScratchPath("packets.msp");
    ASSERT_EQ(WriteMsp(nullptr, path.c_str(), image), ERR_NONE);
    MemFree(image);
    const Bytes file = ReadFileBytes(path);
    // With a single row the table is one word, so the packets start at 32 + 2 = 34.
    const Bytes row(file.begin() + 34, file.end());
    // A run is 0, count, value; a literal is its count and then the bytes. The count is one byte,
    // so 256 zeros do not fit in one run: 255 go into it and the last one opens the literal of 3.
    EXPECT_EQ(row, (Bytes{0, 255, 0x00, 3, 0x00, 0xF0, 0x0F, 0, 42, 0xFF}));
    EXPECT_EQ(Word(file, 32), row.size());

    // 300 bytes that never repeat: literals of 255 and 45.
    image = MakeTestImage(2400, 1, 1, [](int x, int) -> uint32_t { return (uint32_t)((x / 8 * 7919 % 256) >> (7 - x % 8)) & 1; },
                          [](int i) { return i ? 0xFFFFFFu : 0u; });
    // 7919 is 239 modulo 256, so each byte differs from its neighbour by a fixed non-zero step and
    // no run can form.
    ASSERT_EQ(WriteMsp(nullptr, path.c_str(), image), ERR_NONE);
    MemFree(image);
    const Bytes literals = ReadFileBytes(path);
    ASSERT_EQ(literals.size(), 34u + 2 + 300);
    EXPECT_EQ(literals[34], 255);
    // The second count follows the first count byte and its 255 data bytes, at 34 + 256.
    EXPECT_EQ(literals[34 + 256], 45);
}

TEST_F(MspTest, Version2PacketsAreCutAtTheRowsEnd) {
    // 16 pixels, 2 bytes a row: a literal of 3 leaves its last byte unused, a
    // run of 5 three repeats; a run of count 0 fills nothing.
    Bytes file = MspHeader("LinS", 16, 4);
    // The four table entries stay zero, yet the rows below must decode: the reader has to find
    // each row by following the packets, not by the table.
    file.resize(32 + 8);
    // Row 0 is the literal 3, 0x12, 0x34, 0x56, whose 0x56 is dropped. Row 1 is the run 0, 5,
    // 0xAB. Row 2 starts with the empty run 0, 0, 0x77 and is filled by two literals of one byte.
    // Row 3 is the run 0, 2, 0xFF, which fits exactly.
    const Bytes rows = {3, 0x12, 0x34, 0x56, 0, 5, 0xAB, 0, 0, 0x77, 1, 0xC3, 1, 0x3C, 0, 2, 0xFF};
    file.insert(file.end(), rows.begin(), rows.end());
    const std::string path = ScratchPath("cut.msp");
    WriteFileBytes(path, file);
    ImageHandle image = Read(path);
    ASSERT_NE(image, nullptr);
    {
        MemLockGuard lock(image);
        const BYTE* block = lock.as<BYTE>();
        const uint8_t expected[4][2] = {{0x12, 0x34}, {0xAB, 0xAB}, {0xC3, 0x3C}, {0xFF, 0xFF}};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(PixelValue(block, x, y), (uint32_t)((expected[y][x / 8] >> (7 - x % 8)) & 1)) << x << "," << y;
    }
    MemFree(image);
}

TEST_F(MspTest, DamagedAndTruncatedFiles) {
    ImageHandle picture = Picture(64, 40);
    const std::string good = ScratchPath("good.msp");
    ASSERT_EQ(WriteMsp(nullptr, good.c_str(), picture), ERR_NONE);
    const Bytes file = ReadFileBytes(good);
    // Each damage is applied to a fresh copy of a good file. Missing bytes give ERR_READ_FILE and
    // bad contents ERR_BAD_MSP. The file with another key and only 10 bytes expects ERR_BAD_MSP,
    // so the key has to be judged before the rest of the header is missed.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        ErrorCode code;
    } cases[] = {
        {"short key", [](Bytes& f) { f.resize(7); }, ERR_READ_FILE},
        {"other key", [](Bytes& f) { f[0] = 'l'; }, ERR_BAD_MSP},
        {"other key, short", [](Bytes& f) { f[3] = 'Z', f.resize(10); }, ERR_BAD_MSP},
        {"short header", [](Bytes& f) { f.resize(31); }, ERR_READ_FILE},
        {"width 0", [](Bytes& f) { PutLe16(f, 4, 0); }, ERR_BAD_MSP},
        {"height 0", [](Bytes& f) { PutLe16(f, 6, 0); }, ERR_BAD_MSP},
    };
    const std::string path = ScratchPath("damaged.msp");
    for (const Case& c : cases) {
        Bytes damaged = file;
        c.damage(damaged);
        WriteFileBytes(path, damaged);
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadMsp(nullptr, path.c_str(), &image), c.code) << c.what;
        EXPECT_EQ(image, nullptr) << c.what;
    }
    // A version-2 file cut in its rows keeps the rows it filled, the rest black.
    Bytes cut = file;
    // 32 header bytes and 40 two-byte table entries; adding the first ten row lengths gives the
    // offset where row 10 begins.
    size_t end = 32 + 80;
    for (size_t row = 0; row < 10; ++row) end += Word(file, 32 + 2 * row);
    // The extra byte is the start of a packet whose data is gone, so row 10 fills nothing and must
    // come out black.
    cut.resize(end + 1);
    WriteFileBytes(path, cut);
    ImageHandle image = Read(path);
    ASSERT_NE(image, nullptr);
    const RgbPicture expected = ImageToRgb(picture), got = ImageToRgb(image);
    // Ten rows of 64 pixels at 3 bytes each are 1920 bytes, which must match the source.
    EXPECT_EQ(std::memcmp(got.rgb.data(), expected.rgb.data(), 10 * 64 * 3), 0);
    for (size_t at = 10 * 64 * 3; at < got.rgb.size(); ++at) ASSERT_EQ(got.rgb[at], 0) << at;
    MemFree(image);
    MemFree(picture);
}

}  // namespace
