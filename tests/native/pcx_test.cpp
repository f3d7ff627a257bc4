// PC Paintbrush files: every depth through the writer and the reader, the
// header and run coding the writer produces, the plane and bit combinations
// the reader takes (and those it refuses), palettes, damaged and short files,
// progress, aborts, failed allocations and failed writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/pcx.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The three multipliers are odd, so each channel takes 256 different values over the indexes 0 to
// 255 and no two entries are equal. Entry 1 is 0x3565C5.
uint32_t TestPalette(int i) { return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256; }

// A picture of the depth; 1-bit pictures are black and white, as PCX files are.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(
        width, height, bits,
        [bits](int x, int y) -> uint32_t {
            if (bits == 24) return (uint32_t)(x * 4 % 256) << 16 | (uint32_t)(y * 7) << 8 | ((x ^ y) & 255);
            // Indexes come in runs of three pixels and shift by one on each row, so both repeated
            // bytes and swapped rows are put to the test.
            return (uint32_t)((x / 3 + y) % (1 << bits));
        },
        [bits](int i) { return bits == 1 ? (i ? 0xFFFFFFu : 0u) : TestPalette(i); });
}

// The reader is chosen from the path, so the name must carry the PCX extension. A wrong error code
// is recorded without ending the test, and the caller frees whatever image comes back.
ImageHandle ReadPcxFile(const std::string& path, ErrorCode expected = ERR_NONE, HWND progress = nullptr) {
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), progress, 0, FALSE), expected)
        << path;
    return image;
}

// ---- files made by hand from the published layout --------------------------------

struct PcxFields {
    // The defaults describe a consistent file of one row of four 8-bit pixels. Tests change single
    // fields, and nothing here adjusts the others: a new width, for instance, needs its own
    // bytesPerLine.
    int bitsPerPixel = 8;
    int planes = 1;
    int width = 4;
    int height = 1;
    int bytesPerLine = 4;
    int version = 5;
    int xmin = 0;
    int ymin = 0;
    int manufacturer = 10;
    int encoding = 1;
};

// Header palette entry i.
uint32_t HeaderColor(int i) { return (uint32_t)(i * 16) << 16 | (uint32_t)(255 - i * 16) << 8 | (uint32_t)(i * 7); }
// Palette entry i at the end of a 256-colour file.
uint32_t TailColor(int i) { return (uint32_t)(255 - i) << 16 | (uint32_t)(i * 3 % 256) << 8 | (uint32_t)(i / 2); }

// Bytes that are not set stay 0, among them the resolution. No field is checked, so that damaged
// headers can be built too.
Bytes PcxHeader(const PcxFields& f) {
    Bytes header(128);
    header[0] = (uint8_t)f.manufacturer;
    header[1] = (uint8_t)f.version;
    header[2] = (uint8_t)f.encoding;
    header[3] = (uint8_t)f.bitsPerPixel;
    PutLe16(header, 4, (uint16_t)f.xmin);
    PutLe16(header, 6, (uint16_t)f.ymin);
    // The header holds the last column and row, not the sides: xmin 300 and width 12 give 311. A
    // width of 0 with xmin 5 gives 4, a maximum below its minimum.
    PutLe16(header, 8, (uint16_t)(f.xmin + f.width - 1));
    PutLe16(header, 10, (uint16_t)(f.ymin + f.height - 1));
    for (int i = 0; i < 16; ++i) {
        header[16 + 3 * i] = (uint8_t)(HeaderColor(i) >> 16);
        header[17 + 3 * i] = (uint8_t)(HeaderColor(i) >> 8);
        header[18 + 3 * i] = (uint8_t)HeaderColor(i);
    }
    header[65] = (uint8_t)f.planes;
    PutLe16(header, 66, (uint16_t)f.bytesPerLine);
    return header;
}

// Bytes coded one by one (0xC0 and above as runs of one).
Bytes Literal(const Bytes& line) {
    // A byte with its two top bits set is read as a run code, so such values need the code 0xC1, a
    // run of one, in front. {0, 200, 255, 7} becomes 0, 0xC1, 200, 0xC1, 255, 7.
    Bytes coded;
    for (uint8_t value : line) {
        if (value >= 0xC0) coded.push_back(0xC1);
        coded.push_back(value);
    }
    return coded;
}

// The 769 bytes that end a 256-colour file.
Bytes TailPalette(uint8_t marker = 12) {
    // The braces make a vector of one byte, the marker; parentheses would make `marker` zero
    // bytes. With 256 entries of 3 bytes the total is 769.
    Bytes tail{marker};
    for (int i = 0; i < 256; ++i) {
        tail.push_back((uint8_t)(TailColor(i) >> 16));
        tail.push_back((uint8_t)(TailColor(i) >> 8));
        tail.push_back((uint8_t)TailColor(i));
    }
    return tail;
}

// Data goes in as given, already coded, so tests can pass broken runs. Without a tail the file
// simply ends after the data.
std::string WritePcxBytes(const std::string& name, const PcxFields& fields, const Bytes& data, const Bytes& tail = {}) {
    Bytes file = PcxHeader(fields);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), tail.begin(), tail.end());
    const std::string path = ScratchPath(name);
    WriteFileBytes(path, file);
    return path;
}

// The plane lines of pixels spread over `planes` planes of 1 bit.
Bytes BitPlaneLines(const std::vector<int>& pixels, int planes, int bytesPerLine) {
    // Bit p of a pixel goes to plane p, the leftmost pixel to the highest bit, and the planes
    // follow one another. Pixels {7, 5, 2} in 3 planes of 2 bytes give 0xC0 0, 0xA0 0, 0xC0 0. The
    // pixels must fit into bytesPerLine * 8 columns, as nothing checks it.
    Bytes line((size_t)planes * bytesPerLine);
    for (size_t x = 0; x < pixels.size(); ++x)
        for (int p = 0; p < planes; ++p)
            if ((pixels[x] >> p) & 1) line[p * bytesPerLine + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    return line;
}

struct ReadPixels {
    WORD bits = 0;
    std::vector<uint32_t> values;  // indexes (or 0xRRGGBB), top row first
    std::vector<uint32_t> colors;  // 0xRRGGBB of each index
};

// A null image gives an empty result with 0 bits, so after a failed read the comparisons fail
// instead of the test crashing. The image stays locked until the function returns, and the caller
// still owns it.
ReadPixels PixelsOf(ImageHandle image) {
    ReadPixels read;
    if (!image) return read;
    MemLockGuard lock(image);
    const BYTE* block = lock.as<BYTE>();
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    read.bits = header.biBitCount;
    for (int y = 0; y < header.biHeight; ++y)
        for (int x = 0; x < header.biWidth; ++x) read.values.push_back(PixelValue(block, x, y));
    // The number of colours is taken from biClrUsed, so the tests that expect 16 or 256 colours
    // also check that the reader fills in that field.
    for (DWORD i = 0; i < header.biClrUsed; ++i) {
        const RGBQUAD& c = ImageColors(block)[i];
        read.colors.push_back((uint32_t)c.rgbRed << 16 | (uint32_t)c.rgbGreen << 8 | c.rgbBlue);
    }
    return read;
}

class PcxTest : public ManagedHandleTest {};

// ---- the writer and the reader together --------------------------------------------

TEST_F(PcxTest, EveryDepthReadsBackToTheSamePixels) {
    for (int bits : {1, 4, 8, 24}) {
        // All widths are odd, so 8 and 24 bit lines need a padding byte, and except at width 1 the
        // 1 and 4 bit lines end inside a byte after others.
        for (int width : {1, 7, 61, 101}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            ImageHandle image = Picture(width, 5, bits);
            const std::string path = ScratchPath("round.pcx");
            ProgressRecorder progress;
            ASSERT_EQ(WritePcx(progress.window(), path.c_str(), image, 5, 150), ERR_NONE);
            // One 0 is reported at the start, then the share of finished rows before each of the 5
            // rows: 0, 20, 40, 60, 80. 100 is never reported.
            EXPECT_EQ(progress.percents(), (std::vector<int>{0, 0, 20, 40, 60, 80}));
            EXPECT_EQ(MemLockCount(image), 0);
            ImageHandle back = ReadPcxFile(path);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
            BITMAPINFOHEADER header;
            GetImageHeader(back, &header);
            // The comparison above looks at colours only; a 4-bit picture read back as 8 bits
            // would pass it, so the depth is checked separately.
            EXPECT_EQ(header.biBitCount, bits);
            MemFree(back);
            MemFree(image);
        }
    }
}

TEST_F(PcxTest, HeaderOfEachDepth) {
    struct Case {
        int bits;
        int bitsPerPixel;
        int planes;
        // At 1 bit per plane 101 pixels need 13 bytes, padded to 14; at 8 bits they need 101,
        // padded to 102. The count is for one plane, which is why 8 and 24 bits agree.
        int bytesPerLine;  // for 101 pixels: odd counts padded to even
    } cases[] = {{1, 1, 1, 14}, {4, 1, 4, 14}, {8, 8, 1, 102}, {24, 8, 3, 102}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        ImageHandle image = Picture(101, 3, c.bits);
        const std::string path = ScratchPath("header.pcx");
        // A version of 7 and a resolution with two different bytes show that the writer stores
        // what it is given, low byte first.
        ASSERT_EQ(WritePcx(nullptr, path.c_str(), image, 7, 0x1234), ERR_NONE);
        const Bytes file = ReadFileBytes(path);
        ASSERT_GE(file.size(), 128u);
        Bytes expected(128);
        expected[0] = 10, expected[1] = 7, expected[2] = 1, expected[3] = (uint8_t)c.bitsPerPixel;
        PutLe16(expected, 8, 100);
        PutLe16(expected, 10, 2);
        PutLe16(expected, 12, 0x1234);
        PutLe16(expected, 14, 0x1234);
        // A 24-bit file leaves the header palette zero. A 1-bit file has white at entry 1 only,
        // and an 8-bit file repeats the first 16 colours of the palette at its end.
        for (int i = 0; i < 16 && c.bits != 24; ++i) {
            const uint32_t rgb = c.bits == 1 ? (i == 1 ? 0xFFFFFFu : 0u) : TestPalette(i);
            expected[16 + 3 * i] = (uint8_t)(rgb >> 16);
            expected[17 + 3 * i] = (uint8_t)(rgb >> 8);
            expected[18 + 3 * i] = (uint8_t)rgb;
        }
        expected[65] = (uint8_t)c.planes;
        PutLe16(expected, 66, (uint16_t)c.bytesPerLine);
        PutLe16(expected, 68, 1);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), expected);
        if (c.bits == 8) {
            ASSERT_GT(file.size(), 128u + 769);
            // The length of the coded rows varies, so the palette is found from the end of the
            // file.
            const size_t tail = file.size() - 769;
            EXPECT_EQ(file[tail], 12);
            for (int i = 0; i < 256; ++i) {
                const uint32_t rgb = TestPalette(i);
                ASSERT_EQ(file[tail + 1 + 3 * i], (uint8_t)(rgb >> 16)) << i;
                ASSERT_EQ(file[tail + 2 + 3 * i], (uint8_t)(rgb >> 8)) << i;
                ASSERT_EQ(file[tail + 3 + 3 * i], (uint8_t)rgb) << i;
            }
        }
        MemFree(image);
    }
}

// The coded bytes behind the header of a one-row 8-bit picture (or 24-bit
// when `rgb` is set), without the palette.
Bytes CodedData(const std::vector<uint32_t>& row, int height = 1, bool rgb = false) {
    // The row holds palette indexes, or 0xRRGGBB values when `rgb` is set, and is repeated
    // `height` times. A 24-bit file has no palette at its end, so nothing is cut off there.
    const int bits = rgb ? 24 : 8;
    ImageHandle image = MakeTestImage((int)row.size(), height, bits, [&](int x, int) { return row[x]; }, TestPalette);
    const std::string path = ScratchPath("coded.pcx");
    EXPECT_EQ(WritePcx(nullptr, path.c_str(), image, 5, 150), ERR_NONE);
    MemFree(image);
    const Bytes file = ReadFileBytes(path);
    return Bytes(file.begin() + 128, file.end() - (rgb ? 0 : 769));
}

// A run is 0xC0 plus its length and then the byte, with 63 (0xFF) as the longest. 130 equal bytes
// therefore split into 63, 63 and 4. Of 64 bytes one is left over: 0x10 is written bare, but 0xC5
// needs 0xC1 in front or it would be read as a code.
TEST_F(PcxTest, RunCoding) {
    struct Case {
        const char* what;
        Bytes coded;
        // Three pixels are padded to four bytes with a 0, which does not join the run of nines.
        // Equal rows and equal planes each start a new run, even where one longer run would be
        // shorter.
        Bytes expected;
    } cases[] = {
        {"0xC0 alone, then a lone 0x7F", CodedData({0xC0, 0x7F}), {0xC1, 0xC0, 0x7F}},
        {"130 equal bytes", CodedData(std::vector<uint32_t>(130, 0x55)), {0xFF, 0x55, 0xFF, 0x55, 0xC4, 0x55}},
        {"64 equal bytes below 0xC0", CodedData(std::vector<uint32_t>(64, 0x10)), {0xFF, 0x10, 0x10}},
        {"64 equal bytes from 0xC0", CodedData(std::vector<uint32_t>(64, 0xC5)), {0xFF, 0xC5, 0xC1, 0xC5}},
        {"126 equal bytes", CodedData(std::vector<uint32_t>(126, 3)), {0xFF, 3, 0xFF, 3}},
        {"the padding byte of an odd width", CodedData({9, 9, 9}), {0xC3, 9, 0}},
        {"runs stop at each row", CodedData({9, 9}, 2), {0xC2, 9, 0xC2, 9}},
        {"runs stop at each plane line", CodedData({0x070707, 0x070707}, 1, true), {0xC2, 7, 0xC2, 7, 0xC2, 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.coded, c.expected) << c.what;
}

TEST_F(PcxTest, SavedAsVersion5WithTheResolutionOfTheSettings) {
    ImageHandle image = Picture(9, 4, 4);
    const std::string path = ScratchPath("saved.pcx");
    // The settings path is shared by the whole process, so it is copied here and put back at the
    // end for the tests that follow.
    const std::string previous = SettingsPath();
    const std::filesystem::path directory = ScratchPath("pcx-settings");
    std::filesystem::create_directories(directory);
    const std::string settings = (directory / "thumbkp.ini").string();
    SetSettingsPath(settings.c_str());
    struct Case {
        const char* contents;  // of the settings file; nullptr: no file
        // A negative setting is kept as its low 16 bits: -2 becomes 0xFFFE.
        uint16_t resolution;
    } cases[] = {{nullptr, 150}, {"[SavingSetup]\r\nPCX=300\r\n", 300}, {"[SavingSetup]\r\nPCX=-2\r\n", 0xFFFE}};
    for (const Case& c : cases) {
        // The file of the previous case must go, or the case without a file would depend on the
        // order of the table.
        std::filesystem::remove(settings);
        if (c.contents) WriteFileBytes(settings, Bytes(c.contents, c.contents + std::strlen(c.contents)));
        EXPECT_TRUE(HasSaveWriter(SAVE_TYPE_PCX, 0));
        // The lowest and the highest depth both go to the writer without conversion.
        EXPECT_EQ(SavePreparationOf(SAVE_TYPE_PCX, 0, 1, false), PREPARE_AS_IS);
        EXPECT_EQ(SavePreparationOf(SAVE_TYPE_PCX, 0, 24, false), PREPARE_AS_IS);
        ASSERT_EQ(SaveImageFile(nullptr, path.c_str(), image, SAVE_TYPE_PCX, 0), ERR_NONE);
        const Bytes file = ReadFileBytes(path);
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(file[1], 5);
        EXPECT_EQ(file[12] | file[13] << 8, c.resolution) << (c.contents ? c.contents : "no settings file");
        EXPECT_EQ(file[14] | file[15] << 8, c.resolution);
    }
    SetSettingsPath(previous.c_str());
    MemFree(image);
}

// ---- what the reader takes -------------------------------------------------------

TEST_F(PcxTest, SixteenColoursComeFromTheHeaderUnlessTheVersionIs3) {
    // The odd indexes set every bit of plane 0 in the first byte, and the ten pixels between them
    // use all four planes. The last two pixels fall into the second byte of each plane.
    const std::vector<int> pixels = {1, 3, 5, 7, 9, 11, 13, 15, 0, 2};
    // Version 3 takes this fixed palette although the file carries the header colours as well.
    // Entry 7 is 0xC0C0C0 while the other half-bright entries use 0xBF, so it cannot be computed
    // from the pattern of its neighbours.
    const uint32_t version3[16] = {0x000000, 0x0000BF, 0x00BF00, 0x00BFBF, 0xBF0000, 0xBF00BF, 0xBFBF00, 0xC0C0C0,
                                   0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int version : {5, 3, 2}) {
        SCOPED_TRACE(testing::Message() << "version " << version);
        PcxFields fields;
        fields.bitsPerPixel = 1, fields.planes = 4, fields.width = 10, fields.bytesPerLine = 2, fields.version = version;
        ImageHandle image = ReadPcxFile(WritePcxBytes("sixteen.pcx", fields, Literal(BitPlaneLines(pixels, 4, 2))));
        const ReadPixels read = PixelsOf(image);
        EXPECT_EQ(read.bits, 4);
        ASSERT_EQ(read.colors.size(), 16u);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(read.colors[i], version == 3 ? version3[i] : HeaderColor(i)) << i;
        EXPECT_EQ(read.values, std::vector<uint32_t>(pixels.begin(), pixels.end()));
        MemFree(image);
    }
}

TEST_F(PcxTest, TwoColoursAreBlackAndWhiteWhateverTheHeaderSays) {
    PcxFields fields;
    fields.bitsPerPixel = 1, fields.width = 10, fields.bytesPerLine = 2;
    // Both bytes are below 0xC0 and need no run code. 0xA5 is 10100101, and the two top bits of
    // 0x40 supply the last two pixels. The header has greens at entries 0 and 1, which the reader
    // must ignore.
    ImageHandle image = ReadPcxFile(WritePcxBytes("two.pcx", fields, {0xA5, 0x40}));
    const ReadPixels read = PixelsOf(image);
    EXPECT_EQ(read.bits, 1);
    EXPECT_EQ(read.colors, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
    EXPECT_EQ(read.values, (std::vector<uint32_t>{1, 0, 1, 0, 0, 1, 0, 1, 0, 1}));
    MemFree(image);
}

TEST_F(PcxTest, TheLastBytesAreThePaletteWhateverTheMarker) {
    // The palette is found by its place at the end of the file: a marker of 0 instead of 12
    // changes nothing.
    for (uint8_t marker : {12, 0}) {
        PcxFields fields;
        ImageHandle image = ReadPcxFile(WritePcxBytes("tail.pcx", fields, Literal({0, 200, 255, 7}), TailPalette(marker)));
        const ReadPixels read = PixelsOf(image);
        EXPECT_EQ(read.bits, 8);
        ASSERT_EQ(read.colors.size(), 256u);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(read.colors[i], TailColor(i)) << i;
        EXPECT_EQ(read.values, (std::vector<uint32_t>{0, 200, 255, 7}));
        MemFree(image);
    }
}

TEST_F(PcxTest, PlaneAndBitCombinations) {
    struct Case {
        const char* what;
        int bitsPerPixel, planes, width, bytesPerLine;
        // The width is often less than the line holds, so the reader must drop the spare bits and
        // bytes. 0x1B is 00 01 10 11, the pixels 0 to 3, and of 0xE0 only 11 and 10 count.
        Bytes line;
        WORD bits;
        // Three planes of 8 bits are red, green and blue one after another: the first pixel takes
        // the first byte of each, 1, 4 and 7, and the fourth byte of each plane is padding. From 5
        // planes of 1 bit on, the image has 8 bits.
        std::vector<uint32_t> values;
    } cases[] = {
        // Four colours in one plane: widened to 4 bits with the header's colours.
        {"2 bits, 1 plane", 2, 1, 6, 2, {0x1B, 0xE0}, 4, {0, 1, 2, 3, 3, 2}},
        {"1 bit, 2 planes", 1, 2, 9, 2, BitPlaneLines({0, 1, 2, 3, 0, 1, 2, 3, 3}, 2, 2), 4, {0, 1, 2, 3, 0, 1, 2, 3, 3}},
        {"1 bit, 3 planes", 1, 3, 3, 2, BitPlaneLines({7, 5, 2}, 3, 2), 4, {7, 5, 2}},
        {"1 bit, 5 planes", 1, 5, 9, 2, BitPlaneLines({31, 16, 1, 0, 17, 30, 2, 4, 8}, 5, 2), 8,
         {31, 16, 1, 0, 17, 30, 2, 4, 8}},
        {"1 bit, 8 planes", 1, 8, 3, 2, BitPlaneLines({255, 128, 77}, 8, 2), 8, {255, 128, 77}},
        {"4 bits, 1 plane", 4, 1, 3, 2, {0x1F, 0xA0}, 4, {1, 15, 10}},
        {"8 bits, 3 planes", 8, 3, 3, 4, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, 24, {0x010407, 0x020508, 0x030609}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PcxFields fields;
        fields.bitsPerPixel = c.bitsPerPixel, fields.planes = c.planes, fields.width = c.width;
        fields.bytesPerLine = c.bytesPerLine;
        // Each file gets the palette at its end, though only the 8-bit images use it; the others
        // must not be disturbed by the extra bytes.
        ImageHandle image = ReadPcxFile(WritePcxBytes("combination.pcx", fields, Literal(c.line), TailPalette()));
        const ReadPixels read = PixelsOf(image);
        EXPECT_EQ(read.bits, c.bits);
        EXPECT_EQ(read.values, c.values);
        if (c.bits == 4) {
            ASSERT_EQ(read.colors.size(), 16u);
            for (int i = 0; i < 16; ++i) EXPECT_EQ(read.colors[i], HeaderColor(i)) << i;
        }
        if (c.bits == 8) {
            // Entry 77 is 0xB2E726 at the end of the file. The header has no entry 77, so the
            // colours must come from the tail.
            EXPECT_EQ(read.colors[77], TailColor(77));
        }
        MemFree(image);
    }
}

TEST_F(PcxTest, TheSidesRunFromTheMinimumsToTheMaximums) {
    PcxFields fields;
    // The maximums become 311 and 21. The stored rows begin at xmin, so the offsets change neither
    // the size of the image nor where its pixels lie.
    fields.bitsPerPixel = 1, fields.xmin = 300, fields.ymin = 20, fields.width = 12, fields.height = 2;
    fields.bytesPerLine = 2;
    ImageHandle image = ReadPcxFile(WritePcxBytes("offset.pcx", fields, Literal({0xFF, 0xF0, 0, 0})));
    BITMAPINFOHEADER header;
    ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
    EXPECT_EQ(header.biWidth, 12);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(PixelsOf(image).values,
              (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    MemFree(image);
}

// A run of zero length has no use, so the reader takes 0xC0 as a plain byte, although the writer
// puts 0xC1 in front of it. The part of a run that exceeds the line is dropped; carried over, it
// would make row 2 begin with 5, 5, 5.
TEST_F(PcxTest, AByteC0IsDataAndARunStopsAtTheLinesEnd) {
    PcxFields fields;
    fields.height = 3;
    // Row 1: 0xC0 as itself, then a run of 6 that only 3 bytes of the line take;
    // row 2 begins with a fresh code byte; row 3 is one run.
    const Bytes data = {0xC0, 0xC6, 5, 1, 0xC0, 3, 4, 0xC4, 0xEE};
    ImageHandle image = ReadPcxFile(WritePcxBytes("cut.pcx", fields, data, TailPalette()));
    EXPECT_EQ(PixelsOf(image).values, (std::vector<uint32_t>{0xC0, 5, 5, 5, 1, 0xC0, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}));
    MemFree(image);
}

// Each plane has one byte per line, too few for the width. "Black" means the value 0: in the
// indexed cases that is index 0, whatever colour the palette gives it.
TEST_F(PcxTest, PixelsBeyondTheBytesPerLineStayBlack) {
    struct Case {
        const char* what;
        int bitsPerPixel, planes, width;
        Bytes line;  // 1 byte per plane
        // Planes add up by their bit: planes 0, 1 and 3 give 1 + 2 + 8 = 11, and planes 0 and 5
        // give 1 + 32 = 33.
        std::vector<uint32_t> values;
    } cases[] = {
        {"1 bit", 1, 1, 10, {0xFF}, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {"2 bits", 2, 1, 6, {0xFF}, {3, 3, 3, 3, 0, 0}},
        {"4 bits", 4, 1, 4, {0x77}, {7, 7, 0, 0}},
        {"8 bits", 8, 1, 3, {9}, {9, 0, 0}},
        {"4 planes", 1, 4, 10, {0xFF, 0xFF, 0, 0xFF}, {11, 11, 11, 11, 11, 11, 11, 11, 0, 0}},
        {"6 planes", 1, 6, 9, {0xFF, 0, 0, 0, 0, 0xFF}, {33, 33, 33, 33, 33, 33, 33, 33, 0}},
        {"3 planes of 8 bits", 8, 3, 2, {1, 2, 3}, {0x010203, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PcxFields fields;
        fields.bitsPerPixel = c.bitsPerPixel, fields.planes = c.planes, fields.width = c.width;
        fields.bytesPerLine = 1;
        ImageHandle image = ReadPcxFile(WritePcxBytes("narrow.pcx", fields, Literal(c.line), TailPalette()));
        EXPECT_EQ(PixelsOf(image).values, c.values);
        MemFree(image);
    }
}

// Such files still read without an error. A row takes 6 bytes, two for each plane: 1 to 6 fill the
// first row, and 7 is the red of the next row's first pixel. In the last case a run of 6 fills all
// three planes, so for the reader a run ends with the whole row, not with a plane.
TEST_F(PcxTest, DataThatEndsEarlyLeavesTheRestBlack) {
    struct Case {
        const char* what;
        Bytes data;
        std::vector<uint32_t> values;  // 2 x 3 pixels of 24 bits
    } cases[] = {
        {"no data at all", {}, {0, 0, 0, 0, 0, 0}},
        {"in the second row's red plane", {1, 2, 3, 4, 5, 6, 7}, {0x010305, 0x020406, 0x070000, 0, 0, 0}},
        {"a run count with no byte after it", {0xC6, 1, 0xC2}, {0x010101, 0x010101, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PcxFields fields;
        fields.planes = 3, fields.width = 2, fields.height = 3, fields.bytesPerLine = 2;
        ImageHandle image = ReadPcxFile(WritePcxBytes("early.pcx", fields, c.data));
        EXPECT_EQ(PixelsOf(image).values, c.values);
        MemFree(image);
    }
}

// ---- what the reader refuses -------------------------------------------------------

TEST_F(PcxTest, DamagedFilesGetTheirErrorCodes) {
    struct Case {
        const char* what;
        // The two cases with a maximum below the minimum also move the minimum to 5. With 0 the
        // maximum would be -1, stored as 65535, and so a large but valid side.
        std::function<void(PcxFields&)> change;
        // The full file has 128 + 4 + 769 = 901 bytes. At 128 + 767 it is one byte short of a
        // header and the 768 colour bytes.
        size_t keep;  // bytes of the file kept (0: all)
        ErrorCode code;
    } cases[] = {
        {"manufacturer 11", [](PcxFields& f) { f.manufacturer = 11; }, 0, ERR_BAD_PCX},
        {"encoding 0", [](PcxFields& f) { f.encoding = 0; }, 0, ERR_BAD_PCX},
        {"2 planes of 2 bits", [](PcxFields& f) { f.bitsPerPixel = 2, f.planes = 2; }, 0, ERR_BAD_PCX},
        {"4 planes of 2 bits", [](PcxFields& f) { f.bitsPerPixel = 2, f.planes = 4; }, 0, ERR_BAD_PCX},
        {"2 planes of 4 bits", [](PcxFields& f) { f.bitsPerPixel = 4, f.planes = 2; }, 0, ERR_BAD_PCX},
        {"1 plane of 3 bits", [](PcxFields& f) { f.bitsPerPixel = 3; }, 0, ERR_BAD_PCX},
        {"1 plane of 24 bits", [](PcxFields& f) { f.bitsPerPixel = 24; }, 0, ERR_BAD_PCX},
        {"9 planes of 1 bit", [](PcxFields& f) { f.bitsPerPixel = 1, f.planes = 9; }, 0, ERR_BAD_PCX},
        {"no planes", [](PcxFields& f) { f.planes = 0; }, 0, ERR_BAD_PCX},
        {"bytes per line 0", [](PcxFields& f) { f.bytesPerLine = 0; }, 0, ERR_BAD_PCX},
        {"xmax below xmin", [](PcxFields& f) { f.xmin = 5, f.width = 0; }, 0, ERR_BAD_PCX},
        {"ymax below ymin", [](PcxFields& f) { f.ymin = 5, f.height = 0; }, 0, ERR_BAD_PCX},
        {"a header cut short", [](PcxFields&) {}, 127, ERR_READ_FILE},
        {"a 256-colour file too short for its palette", [](PcxFields&) {}, 128 + 767, ERR_READ_FILE},
    };
    const std::string path = ScratchPath("damaged.pcx");
    for (const Case& c : cases) {
        PcxFields fields;
        c.change(fields);
        Bytes file = PcxHeader(fields);
        file.insert(file.end(), 4, 1);
        const Bytes tail = TailPalette();
        file.insert(file.end(), tail.begin(), tail.end());
        if (c.keep) file.resize(c.keep);
        WriteFileBytes(path, file);
        // The handle starts as a value that is not null, so the test can tell that a failed read
        // sets it to null.
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadPcx(nullptr, path.c_str(), &read), c.code) << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadPcx(nullptr, ScratchPath("absent.pcx").c_str(), &read), ERR_OPEN_FILE);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(ReadPcx(nullptr, "", &read), ERR_BAD_ARGUMENT);
    // The file exists and is too short, so ERR_BAD_ARGUMENT shows that the missing result pointer
    // is noticed before the file is judged.
    EXPECT_EQ(ReadPcx(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
}

// ---- progress, aborts, memory and the disk ------------------------------------------

TEST_F(PcxTest, ReadingReportsEachRowAndAbortsOnEsc) {
    ImageHandle image = Picture(30, 4, 8);
    const std::string path = ScratchPath("progress.pcx");
    ASSERT_EQ(WritePcx(nullptr, path.c_str(), image, 5, 150), ERR_NONE);
    MemFree(image);
    ProgressRecorder progress;
    ImageHandle read = ReadPcxFile(path, ERR_NONE, progress.window());
    EXPECT_NE(read, nullptr);
    MemFree(read);
    // The pattern is that of the writer: 0 at the start, then 0, 25, 50 and 75 before the four
    // rows.
    EXPECT_EQ(progress.percents(), (std::vector<int>{0, 0, 25, 50, 75}));

    ProgressRecorder aborting;
    // The third report, at 25 percent, asks for the abort, so no later one may follow.
    aborting.AbortAfter(3);
    read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadPcx(aborting.window(), path.c_str(), &read), ERR_ABORTED);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(aborting.percents(), (std::vector<int>{0, 0, 25}));
}

TEST_F(PcxTest, ReadingFailsCleanlyWhenMemoryRunsOut) {
    for (int bits : {1, 8, 24}) {
        ImageHandle image = Picture(30, 30, bits);
        const std::string path = ScratchPath("memory.pcx");
        ASSERT_EQ(WritePcx(nullptr, path.c_str(), image, 5, 150), ERR_NONE);
        MemFree(image);
        // The image, the read buffer and the line buffer.
        for (long successes = 0; successes < 3; ++successes) {
            // The given number of allocations succeeds and the next one fails, so each pass breaks
            // the read one step later.
            HeapFailAfter(successes);
            ImageHandle read = reinterpret_cast<ImageHandle>(1);
            EXPECT_EQ(ReadPcx(nullptr, path.c_str(), &read), ERR_OUT_OF_MEMORY) << bits << "/" << successes;
            EXPECT_EQ(read, nullptr);
            HeapClearLimits();
        }
        // Three allocations must be enough. A reader that needs a fourth fails here, and the loop
        // above then has to grow with it.
        HeapFailAfter(3);
        ImageHandle read = nullptr;
        EXPECT_EQ(ReadPcx(nullptr, path.c_str(), &read), ERR_NONE) << bits;
        // The limit must be lifted before the next picture is made, since that allocates as well.
        HeapClearLimits();
        if (read) MemFree(read);
    }
}

TEST_F(PcxTest, AFailedWriteLeavesNoFile) {
    ImageHandle image = Picture(200, 200, 24);
    const std::string path = ScratchPath("failed.pcx");
    {
        // The limit ends with this block, so the aborted write below meets no full disk.
        FileSizeLimit limit(50000);  // the disk fills up in the middle of the rows
        EXPECT_EQ(WritePcx(nullptr, path.c_str(), image, 5, 150), ERR_WRITE_FILE);
    }
    EXPECT_FALSE(FileExists(path));
    {
        ProgressRecorder progress;
        progress.AbortAfter(100);
        EXPECT_EQ(WritePcx(progress.window(), path.c_str(), image, 5, 150), ERR_ABORTED);
        // The first report is the opening 0, so the 100th comes before row 98, and 98 of 200 rows
        // are 49 percent.
        EXPECT_EQ(progress.percents().back(), 49);
    }
    EXPECT_FALSE(FileExists(path));
    // The output buffer, then the line buffer.
    for (long successes = 0; successes < 2; ++successes) {
        HeapFailAfter(successes);
        EXPECT_EQ(WritePcx(nullptr, path.c_str(), image, 5, 150), ERR_OUT_OF_MEMORY) << successes;
        HeapClearLimits();
        EXPECT_FALSE(FileExists(path));
    }
    EXPECT_EQ(WritePcx(nullptr, ScratchPath("no/such/dir.pcx").c_str(), image, 5, 150), ERR_CREATE_FILE);
    EXPECT_EQ(WritePcx(nullptr, path.c_str(), nullptr, 5, 150), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WritePcx(nullptr, "", image, 5, 150), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(path));
    // After all the failed writes the image must be unlocked again: the writer gives back its lock
    // on each of these ways out.
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
}

// The header keeps the maximums and the bytes per line in 16 bits. 65536 columns still fit, as the
// last one is 65535. At 8 bits 65535 columns do not, because padding to an even count makes 65536
// bytes per line.
TEST_F(PcxTest, ImagesTheHeaderCannotHoldAreRefused) {
    struct Case {
        int width, height, bits;
        ErrorCode code;
    } cases[] = {
        {65536, 1, 1, ERR_NONE},           // xmax 65535
        {65537, 1, 1, ERR_BAD_ARGUMENT},   // xmax would be 65536
        {65534, 1, 24, ERR_NONE},          // 65534 bytes per line
        {65535, 1, 8, ERR_BAD_ARGUMENT},   // 65536 bytes per line
        {1, 65537, 1, ERR_BAD_ARGUMENT},   // ymax would be 65536
    };
    const std::string path = ScratchPath("sides.pcx");
    for (const Case& c : cases) {
        ImageHandle image = MakeTestImage(c.width, c.height, c.bits, [](int, int) { return 1u; }, TestPalette);
        ASSERT_NE(image, nullptr);
        // Without this, the file of an earlier case would still be there and a refused image would
        // seem to have been written.
        std::filesystem::remove(path);
        EXPECT_EQ(WritePcx(nullptr, path.c_str(), image, 5, 150), c.code) << c.width << "x" << c.height;
        EXPECT_EQ(FileExists(path), c.code == ERR_NONE);
        MemFree(image);
    }
    // A damaged header: a depth no image has.
    ImageHandle image = Picture(4, 4, 8);
    {
        MemLockGuard lock(image);
        // Only the depth field changes, not the pixel data, and the lock is released before the
        // writer is called.
        ImageHeader(lock.get())->biBitCount = 16;
    }
    EXPECT_EQ(WritePcx(nullptr, path.c_str(), image, 5, 150), ERR_BAD_ARGUMENT);
    MemFree(image);
}

}  // namespace
