// Dr. Halo pictures: the script-made files (with and without a palette file,
// and the row codes' edge cases) read to their pictures, the writer's two files
// and their layout, damaged files, aborts, memory and failed writes, which
// leave neither file behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/cut.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

// Turns generated images into a .cut and the .pal beside it, reads them back, and compares pixels,
// raw bytes, error codes and progress steps. The writer makes both files in one call and the
// reader looks for the .pal by itself, so a test that wants other colours or no palette file
// changes or deletes it between the two calls. Where a failed write must leave nothing, files from
// an earlier write are removed first. The damage cases start from bytes the writer made and alter
// a copy.
typedef std::vector<uint8_t> Bytes;

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/cut/";

// Packed as red, green, blue from the top byte down. The odd factors make each channel take 256
// different values, so no two entries look alike and a wrong index shows: entry 1 is 60, 101, 200.
uint32_t SpreadColor(int i) {
    return (uint32_t)((i * 53 + 7) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (uint32_t)((i * 197 + 3) % 256);
}

// Runs, literal stretches and single bytes.
ImageHandle Picture(int width, int height) {
    return MakeTestImage(width, height, 8,
                         [](int x, int y) -> uint32_t {
                             // Odd rows change with each pixel and give literals; even rows hold
                             // runs of nine equal pixels.
                             return y % 2 ? (uint32_t)(x * 7 + y) % 256 : (uint32_t)(x / 9 + y) % 256;
                         },
                         SpreadColor);
}

std::string PalOf(const std::string& cut) { return cut.substr(0, cut.size() - 3) + "pal"; }

void RemoveBoth(const std::string& cut) {
    std::remove(cut.c_str());
    std::remove(PalOf(cut).c_str());
}

class CutTest : public ManagedHandleTest {
protected:
    // The type comes from the path's extension. A failed read is recorded but does not stop the
    // test, so callers check the handle before using it, and then free it themselves.
    ImageHandle Read(const std::string& path, HWND progress = nullptr) {
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), progress, 0, FALSE), ERR_NONE)
            << path;
        return image;
    }
    void ExpectNeither(const std::string& cut) {
        EXPECT_FALSE(FileExists(cut)) << cut;
        EXPECT_FALSE(FileExists(PalOf(cut))) << cut;
    }
};

TEST_F(CutTest, ScriptMadeFilesReadToTheirPictures) {
    // palette: from the .pal; bilevel: 0 and 1 only, black and white; grey16:
    // values up to 15, a 16-step grey; grey256: the grey ramp; edges: pixels
    // past the width dropped, bytes behind the ending 0 skipped, a literal cut
    // off by the count.
    for (const char* name : {"palette", "palette-wide", "bilevel", "grey16", "grey256", "edges"}) {
        SCOPED_TRACE(name);
        RgbPicture expected;
        ASSERT_TRUE(ReadPnm(kFixtures + name + ".ppm", &expected));
        ImageHandle image = Read(kFixtures + name + ".cut");
        ASSERT_NE(image, nullptr);
        BITMAPINFOHEADER header;
        GetImageHeader(image, &header);
        EXPECT_EQ(header.biBitCount, 8);
        EXPECT_TRUE(ImageToRgb(image) == expected);
        MemFree(image);
    }
}

TEST_F(CutTest, WithoutAPaletteFileTheLargestValueChoosesTheTable) {
    // Three tables are told apart. A largest value of 1 gives black and white; 2 to 15 gives
    // coarse greys, with 1 as 0x10, 2 as 0x20 and 15 as white; 0, or a value from 16 up, gives the
    // ramp where entry 2 is grey 2. Entry 16 is the same in each.
    struct Case {
        uint32_t largest;
        uint32_t colorOf1, colorOf2, colorOf15, colorOf16;
    } cases[] = {
        {0, 0x010101, 0x020202, 0x0F0F0F, 0x101010},
        {1, 0xFFFFFF, 0x020202, 0x0F0F0F, 0x101010},
        {2, 0x101010, 0x202020, 0xFFFFFF, 0x101010},
        {15, 0x101010, 0x202020, 0xFFFFFF, 0x101010},
        {16, 0x010101, 0x020202, 0x0F0F0F, 0x101010},
        {255, 0x010101, 0x020202, 0x0F0F0F, 0x101010},
    };
    const std::string path = ScratchPath("nopal.cut");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        // Only the corner pixel holds the largest value, so the reader has to take the whole
        // picture into account.
        ImageHandle source = MakeTestImage(
            5, 3, 8, [&c](int x, int y) -> uint32_t { return x == 4 && y == 2 ? c.largest : 0; }, SpreadColor);
        ASSERT_EQ(WriteCut(nullptr, path.c_str(), source), ERR_NONE);
        MemFree(source);
        // The writer has just made a palette file, which would be used instead of a table chosen
        // by value.
        std::remove(PalOf(path).c_str());
        ImageHandle image = Read(path);
        ASSERT_NE(image, nullptr);
        MemLockGuard lock(image);
        const RGBQUAD* colors = ImageColors(lock.get());
        const auto packed = [colors](int i) {
            return (uint32_t)colors[i].rgbRed << 16 | (uint32_t)colors[i].rgbGreen << 8 | colors[i].rgbBlue;
        };
        EXPECT_EQ(packed(0), 0u);
        EXPECT_EQ(packed(1), c.colorOf1);
        EXPECT_EQ(packed(2), c.colorOf2);
        EXPECT_EQ(packed(15), c.colorOf15);
        EXPECT_EQ(packed(16), c.colorOf16);
        EXPECT_EQ(packed(255), 0xFFFFFFu);
        // The guard lives to the end of the loop body, past the MemFree, so the lock is given up
        // by hand first; colors must not be used after this.
        lock.Release();
        MemFree(image);
    }
}

TEST_F(CutTest, WrittenPicturesReadBackWithTheirColoursFromThePaletteFile) {
    for (int width : {1, 2, 7, 61, 300}) {
        SCOPED_TRACE(width);
        ImageHandle image = Picture(width, 9);
        const std::string path = ScratchPath("round.cut");
        RemoveBoth(path);
        ProgressRecorder progress;
        ASSERT_EQ(WriteCut(progress.window(), path.c_str(), image), ERR_NONE);
        // Two zeros at the start, then one step for each of the 9 rows, rounded down: after row 5,
        // 500 / 9 = 55.
        EXPECT_EQ(progress.percents(), (std::vector<int>{0, 0, 11, 22, 33, 44, 55, 66, 77, 88, 100}));
        EXPECT_EQ(MemLockCount(image), 0);
        EXPECT_EQ(ReadFileBytes(PalOf(path)).size(), 2048u);
        ProgressRecorder reading;
        ImageHandle back = Read(path, reading.window());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(reading.percents(), (std::vector<int>{0, 0, 11, 22, 33, 44, 55, 66, 77, 88, 100}));
        EXPECT_TRUE(ImageToRgb(back) == ImageToRgb(image));
        MemFree(back);
        MemFree(image);
    }
}

TEST_F(CutTest, TheWrittenFilesFollowTheLayout) {
    // Row 0 (the top): a run of 200, then 130 single bytes; row 1: pairs, which
    // stay among the literals.
    ImageHandle image = MakeTestImage(
        330, 2, 8,
        [](int x, int y) -> uint32_t {
            if (y == 1) return (uint32_t)(x / 2 % 256);
            return x < 200 ? 9u : (uint32_t)(x - 200);
        },
        SpreadColor);
    const std::string path = ScratchPath("layout.cut");
    ASSERT_EQ(WriteCut(nullptr, path.c_str(), image), ERR_NONE);
    MemFree(image);
    const Bytes cut = ReadFileBytes(path);
    ASSERT_GE(cut.size(), 6u + 2 + 4 + 126 + 6 + 1);
    // 330 is 0x014A, stored low byte first, then the height 2 and two zero bytes.
    EXPECT_EQ(Bytes(cut.begin(), cut.begin() + 6), (Bytes{0x4A, 0x01, 2, 0, 0, 0}));
    // 127 and 73 nines, then 125 literals (flushed once more than 124 are
    // pending), the last 5, and the ending 0.
    const size_t firstCount = 2 + 2 + 126 + 6 + 1;
    // The row's count covers the codes and the ending 0 but not its own two bytes: 2 + 2 + 126 + 6
    // + 1 = 137.
    EXPECT_EQ(GetLe32(cut, 6) & 0xFFFF, firstCount);
    const size_t at = 8;
    // A run has the top bit set above its length: 0xFF is 0x80 + 127 and 0xC9 is 0x80 + 73,
    // together 200 pixels. Without that bit, 125 is the length of a literal.
    EXPECT_EQ(Bytes(cut.begin() + at, cut.begin() + at + 5), (Bytes{0xFF, 9, 0xC9, 9, 125}));
    EXPECT_EQ(cut[at + 5], 0);
    EXPECT_EQ(cut[at + 5 + 124], 124);
    EXPECT_EQ(cut[at + 4 + 126], 5);
    EXPECT_EQ(cut[at + firstCount - 1], 0);
    // Row 1: 330 bytes of pairs as literals of 126, 126 and 78.
    const size_t second = at + firstCount;
    EXPECT_EQ(GetLe32(cut, second) & 0xFFFF, 3u + 330 + 1);
    // Pairs join the literals two at a time, so 124 pending is not yet over the limit and the
    // flush comes at 126; the next code then lies 127 bytes further on.
    EXPECT_EQ(cut[second + 2], 126);
    EXPECT_EQ(cut[second + 2 + 127], 126);
    EXPECT_EQ(cut[second + 2 + 254], 78);
    EXPECT_EQ(cut.size(), second + 2 + 3 + 330 + 1);

    const Bytes pal = ReadFileBytes(PalOf(path));
    ASSERT_EQ(pal.size(), 2048u);
    EXPECT_EQ(Bytes(pal.begin(), pal.begin() + 8), (Bytes{'A', 'H', 0xE3, 0, 0, 0, 10, 0}));
    for (size_t offset : {12, 14, 16, 18}) EXPECT_EQ(GetLe32(pal, offset) & 0xFFFF, 255u) << offset;
    // Entries 0, 78, 163 and 248 open the four blocks, as red, green, blue.
    struct Entry {
        int index;
        size_t offset;
    } entries[] = {{0, 40}, {77, 40 + 77 * 6}, {78, 512}, {163, 1024}, {248, 1536}, {255, 1536 + 7 * 6}};
    // An entry is three 16-bit values, 6 bytes, and does not cross a 512-byte block. The first
    // block holds 78 after its 40-byte header, the next two 85 each (510 bytes) and the last 8: 78
    // + 85 + 85 + 8 = 256.
    for (const Entry& entry : entries) {
        const uint32_t color = SpreadColor(entry.index);
        EXPECT_EQ(GetLe32(pal, entry.offset) & 0xFFFF, color >> 16) << entry.index;
        EXPECT_EQ(GetLe32(pal, entry.offset + 2) & 0xFFFF, (color >> 8) & 255) << entry.index;
        EXPECT_EQ(GetLe32(pal, entry.offset + 4) & 0xFFFF, color & 255) << entry.index;
    }
    EXPECT_EQ(pal[508], 0);  // filler behind the first block's entries
}

TEST_F(CutTest, DamagedFilesGetTheirErrorCodes) {
    ImageHandle image = Picture(20, 4);
    const std::string good = ScratchPath("good.cut");
    ASSERT_EQ(WriteCut(nullptr, good.c_str(), image), ERR_NONE);
    MemFree(image);
    const Bytes file = ReadFileBytes(good);
    const Bytes pal = ReadFileBytes(PalOf(good));
    // A null function leaves that file as written. The palette cut to 1600 bytes still holds the
    // last entry, which ends at 1536 + 8 * 6 = 1584, but a block has to be whole.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damageCut;
        std::function<void(Bytes&)> damagePal;
        ErrorCode code;
    } cases[] = {
        {"short header", [](Bytes& f) { f.resize(5); }, nullptr, ERR_READ_FILE},
        {"zero width", [](Bytes& f) { PutLe16(f, 0, 0); }, nullptr, ERR_BAD_CUT},
        {"zero height", [](Bytes& f) { PutLe16(f, 2, 0); }, nullptr, ERR_BAD_CUT},
        {"rows missing", [](Bytes& f) { f.resize(f.size() - 3); }, nullptr, ERR_READ_FILE},
        {"a row count cut short", [](Bytes& f) { f.resize(7); }, nullptr, ERR_READ_FILE},
        {"a row of no pixels", [](Bytes& f) { f.resize(6), f.insert(f.end(), {1, 0, 0}); }, nullptr, ERR_READ_FILE},
        {"a row of a count of 0", [](Bytes& f) { f.resize(6), f.insert(f.end(), {0, 0}); }, nullptr, ERR_READ_FILE},
        {"palette file cut short", nullptr, [](Bytes& p) { p.resize(1600); }, ERR_READ_FILE},
        {"palette file of one block cut short", nullptr, [](Bytes& p) { p.resize(100); }, ERR_READ_FILE},
    };
    const std::string path = ScratchPath("damaged.cut");
    for (const Case& c : cases) {
        Bytes cut = file, palette = pal;
        if (c.damageCut) c.damageCut(cut);
        if (c.damagePal) c.damagePal(palette);
        WriteFileBytes(path, cut);
        WriteFileBytes(PalOf(path), palette);
        // A made-up handle that is not null: the check below then proves that the failed read
        // cleared it.
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadCut(nullptr, path.c_str(), &read), c.code) << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadCut(nullptr, ScratchPath("absent.cut").c_str(), &read), ERR_OPEN_FILE);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(ReadCut(nullptr, "", &read), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadCut(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(CutTest, APaletteFileThatDoesNotBeginAsOneIsNone) {
    // Only 0 and 1: black and white without a palette file, the file's
    // colours with one.
    ImageHandle image = MakeTestImage(
        8, 2, 8, [](int x, int) -> uint32_t { return (uint32_t)x % 2; }, SpreadColor);
    const std::string path = ScratchPath("notpal.cut");
    ASSERT_EQ(WriteCut(nullptr, path.c_str(), image), ERR_NONE);
    const Bytes pal = ReadFileBytes(PalOf(path));
    // 39 bytes is one short of the header and counts as no palette file, whereas 100 bytes with a
    // good header, in the damage test, is a read error.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool used;
    } cases[] = {
        {"as written", [](Bytes&) {}, true},
        {"not AH", [](Bytes& p) { p[1] = 'X'; }, false},
        {"not 0xE3", [](Bytes& p) { p[2] = 0xE4; }, false},
        {"file type 9", [](Bytes& p) { p[6] = 9; }, false},
        {"shorter than its header", [](Bytes& p) { p.resize(39); }, false},
    };
    for (const Case& c : cases) {
        Bytes palette = pal;
        c.damage(palette);
        WriteFileBytes(PalOf(path), palette);
        ImageHandle back = Read(path);
        ASSERT_NE(back, nullptr);
        const RgbPicture picture = ImageToRgb(back);
        MemFree(back);
        const uint32_t one = c.used ? SpreadColor(1) : 0xFFFFFF;
        // rgb[3] to rgb[5] are the second pixel, which has the value 1. Its red and blue are 0x3C
        // and 0xC8 from the palette file, 0xFF without it.
        EXPECT_EQ(picture.rgb[3], one >> 16) << c.what;
        EXPECT_EQ(picture.rgb[5], one & 255) << c.what;
    }
    MemFree(image);
}

TEST_F(CutTest, AbortWhileReadingOrWritingLeavesNothing) {
    ImageHandle image = Picture(50, 40);
    const std::string path = ScratchPath("abort.cut");
    ASSERT_EQ(WriteCut(nullptr, path.c_str(), image), ERR_NONE);
    {
        ProgressRecorder progress;
        progress.AbortAfter(10);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImage(path.c_str(), &read, READTYPE_CUT, progress.window(), 0, FALSE), ERR_ABORTED);
        EXPECT_EQ(read, nullptr);
    }
    // The complete files from above have to go, or the check after the aborted write would find
    // them.
    RemoveBoth(path);
    ProgressRecorder progress;
    progress.AbortAfter(10);
    EXPECT_EQ(WriteCut(progress.window(), path.c_str(), image), ERR_ABORTED);
    ExpectNeither(path);
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

TEST_F(CutTest, FailedAllocationsAndWritesLeaveNothing) {
    ImageHandle image = Picture(300, 40);
    const std::string path = ScratchPath("memory.cut");
    ASSERT_EQ(WriteCut(nullptr, path.c_str(), image), ERR_NONE);
    // The read buffer and the image.
    for (long successes = 0; successes < 2; ++successes) {
        HeapFailAfter(successes);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadCut(nullptr, path.c_str(), &read), ERR_OUT_OF_MEMORY) << successes;
        EXPECT_EQ(read, nullptr);
        HeapClearLimits();
    }
    RemoveBoth(path);
    // The writer's buffer.
    HeapFailAfter(0);
    EXPECT_EQ(WriteCut(nullptr, path.c_str(), image), ERR_OUT_OF_MEMORY);
    HeapClearLimits();
    ExpectNeither(path);
    {
        // The palette file of 2048 bytes fits under the limit; the picture does not, as its 20 odd
        // rows alone hold 6000 literal bytes.
        FileSizeLimit limit(2048 + 100);  // the disk fills up in the rows
        EXPECT_EQ(WriteCut(nullptr, path.c_str(), image), ERR_WRITE_FILE);
    }
    ExpectNeither(path);
    MemFree(image);

    // A row whose code does not fit the writer's row buffer.
    ImageHandle wide = MakeTestImage(
        40000, 2, 8, [](int x, int) -> uint32_t { return (uint32_t)x % 251; }, SpreadColor);
    // 40000 fits the 16-bit width, so the writer gets past its argument checks and fails only in
    // the rows; it then has to remove both files.
    EXPECT_EQ(WriteCut(nullptr, path.c_str(), wide), ERR_WRITE_FILE);
    ExpectNeither(path);
    MemFree(wide);
    ImageHandle small = Picture(2, 2);
    EXPECT_EQ(WriteCut(nullptr, ScratchPath("no/such/dir.cut").c_str(), small), ERR_CREATE_FILE);
    MemFree(small);
}

TEST_F(CutTest, TheWriterRefusesBeforeAnyFileExists) {
    const std::string path = ScratchPath("refused.cut");
    RemoveBoth(path);
    for (int bits : {1, 4, 24}) {
        ImageHandle image = MakeTestImage(
            4, 4, bits, [](int, int) -> uint32_t { return 0; }, SpreadColor);
        EXPECT_EQ(WriteCut(nullptr, path.c_str(), image), ERR_BAD_ARGUMENT) << bits;
        MemFree(image);
    }
    ImageHandle wide = MakeTestImage(
        65536, 1, 8, [](int, int) -> uint32_t { return 1; }, SpreadColor);
    // The width field has 16 bits, so 65535 is the largest width and 65536 is one too many.
    EXPECT_EQ(WriteCut(nullptr, path.c_str(), wide), ERR_BAD_ARGUMENT);
    MemFree(wide);
    ExpectNeither(path);
    ImageHandle image = Picture(4, 4);
    // Its palette file would be the picture itself.
    const std::string pal = ScratchPath("picture.PAL");
    // Refused with the extension in capitals, so case does not matter for this check.
    EXPECT_EQ(WriteCut(nullptr, pal.c_str(), image), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(pal));
    EXPECT_EQ(WriteCut(nullptr, "", image), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WriteCut(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
    ExpectNeither(path);
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

}  // namespace
