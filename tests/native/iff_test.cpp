// IFF pictures: every depth through the writer and the reader, the writer's
// chunks and ByteRun1 packets, hand-made interleaved, HAM, half-brite, masked
// and chunky pictures, the container's variants, damaged and truncated files,
// progress, aborts, memory failures and failed writes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/iff.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using imagingtest::View;

// The odd multipliers keep the channels of indices 0 to 255 distinct, and none of those colours is
// black (index 0 is 0x090001). A palette entry the reader left undefined therefore cannot be
// mistaken for a defined one.
uint32_t TestPalette(int i) {
    return (uint32_t)((i * 53 + 9) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197 + 1) % 256;
}

// The x * y term makes neighbouring rows differ by more than a shift, so a row or plane read from
// the wrong place shows up in the pixels.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(
        width, height, bits, [bits](int x, int y) -> uint32_t { return (uint32_t)((x / 3 + y * 5 + x * y) % (1 << bits)); },
        TestPalette);
}

// ---- files built by hand from the layout ----------------------------------------

void PutBe32(Bytes& bytes, size_t offset, uint32_t value) {
    // The most significant byte goes first: 0x800 is stored as 00 00 08 00. The four bytes must
    // already exist, as nothing is resized here.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = (uint8_t)(value >> (24 - 8 * i));
}
uint32_t GetBe32(const Bytes& bytes, size_t offset) {
    return (uint32_t)bytes[offset] << 24 | (uint32_t)bytes[offset + 1] << 16 | (uint32_t)bytes[offset + 2] << 8 |
           bytes[offset + 3];
}

// `id` needs four characters. The length counts the data without the pad byte: 3 bytes of data
// give a length of 3 and a chunk of 12 bytes, 8 + 3 + 1.
Bytes Chunk(const char* id, const Bytes& data) {
    Bytes chunk(id, id + 4);
    chunk.resize(8);
    PutBe32(chunk, 4, (uint32_t)data.size());
    chunk.insert(chunk.end(), data.begin(), data.end());
    if (data.size() % 2) chunk.push_back(0);
    return chunk;
}

Bytes Form(const std::vector<Bytes>& chunks, const char* type = "ILBM", const char* outer = "FORM") {
    Bytes form(outer, outer + 4);
    form.resize(8);
    form.insert(form.end(), type, type + 4);
    for (const Bytes& chunk : chunks) form.insert(form.end(), chunk.begin(), chunk.end());
    // The length leaves out the outer id and the length field but counts the form type, so a form
    // without chunks is 12 bytes long and says 4.
    PutBe32(form, 4, (uint32_t)form.size() - 8);
    return form;
}

// Builds the 20-byte header with 16-bit sizes, high byte first. Bytes not set here stay 0, among
// them the page size in the last four, so the reader has to work from the width and height at the
// front.
Bytes Bmhd(int width, int height, int planes, int masking = 0, int compression = 0) {
    Bytes data(20);
    data[0] = (uint8_t)(width >> 8), data[1] = (uint8_t)width;
    data[2] = (uint8_t)(height >> 8), data[3] = (uint8_t)height;
    data[8] = (uint8_t)planes;
    data[9] = (uint8_t)masking;
    data[10] = (uint8_t)compression;
    data[14] = data[15] = 1;
    return Chunk("BMHD", data);
}

Bytes Camg(uint32_t mode) {
    Bytes data(4);
    PutBe32(data, 0, mode);
    return Chunk("CAMG", data);
}

// Entry i is (red, green, blue) of color(i).
Bytes Cmap(int entries, const std::function<uint32_t(int)>& color = TestPalette) {
    Bytes data;
    for (int i = 0; i < entries; ++i) {
        // Three bytes an entry, so an even number of entries needs no pad byte; the high byte of
        // color(i) is ignored.
        const uint32_t rgb = color(i);
        data.insert(data.end(), {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb});
    }
    return Chunk("CMAP", data);
}

// Uncompressed interleaved rows of value(x, y); with `maskLine`, a line of
// that byte follows each row's planes.
Bytes PlanarRows(int width, int height, int planes, const std::function<int(int, int)>& value, int maskLine = -1) {
    // Plane lines are padded to whole 16-bit words: 5 pixels take 2 bytes, 19 or 21 take 4.
    const int line = (width + 15) / 16 * 2;
    Bytes body;
    for (int y = 0; y < height; ++y) {
        // Plane 0 carries the lowest bit of the pixel value, and the planes of one row follow each
        // other before the next row starts.
        for (int plane = 0; plane < planes; ++plane) {
            Bytes bits(line);
            // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1. Bits past
            // the width stay 0.
            for (int x = 0; x < width; ++x)
                if (value(x, y) >> plane & 1) bits[x / 8] |= (uint8_t)(0x80 >> (x % 8));
            body.insert(body.end(), bits.begin(), bits.end());
        }
        // The mask line is as long as a plane line. A value of 0 still writes one; only a negative
        // value leaves it out.
        if (maskLine >= 0) body.insert(body.end(), line, (uint8_t)maskLine);
    }
    return body;
}

// The modulo keeps the value within `planes` bits, so PlanarRows loses nothing of it.
int Pattern(int x, int y, int planes) { return (x * 3 + y * 7 + x / 4) % (1 << planes); }

// The pixel values of an image, top row first.
std::vector<DWORD> Pixels(ImageHandle image) {
    const imagingtest::ImageView view = View(image);
    std::vector<DWORD> pixels;
    // The view numbers its rows from the bottom, so the top row is height - 1. The test comes
    // before the decrement, which lets an unsigned y count down through 0.
    for (DWORD y = view.height(); y-- > 0;)
        for (DWORD x = 0; x < view.width(); ++x) pixels.push_back(view.pixel(x, y));
    return pixels;
}

// Same order as Pixels, so the two vectors can be compared whole.
std::vector<DWORD> ExpectedPixels(int width, int height, const std::function<int(int, int)>& value) {
    std::vector<DWORD> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back((DWORD)value(x, y));
    return pixels;
}

// A file built by hand and what reading it gives.
struct FileCase {
    const char* what;
    Bytes file;
    ErrorCode code;
};

// Reading goes through a real file and ReadImage, with the read type taken from the name's
// extension. The caller frees the image it gets.
class IffTest : public ManagedHandleTest {
protected:
    // Writes the bytes and reads them with ReadImage (so normalised).
    ImageHandle ReadBytes(const Bytes& file, ErrorCode expected = ERR_NONE, const char* name = "hand.iff") {
        const std::string path = ScratchPath(name);
        WriteFileBytes(path, file);
        // A value that is neither null nor a real handle: a failing read has to overwrite it with
        // null to pass the check below.
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE), expected);
        if (expected != ERR_NONE) {
            EXPECT_EQ(image, nullptr);
        }
        return image;
    }
};

// ---- the writer and the reader together -----------------------------------------

TEST_F(IffTest, EveryDepthReadsBackToTheSamePixelsWithEvenChunks) {
    for (int bits : {1, 4, 8}) {
        for (bool compress : {true, false}) {
            // The widths sit on both sides of a 16-bit word: 15, 16 and 17 pixels take lines of 2,
            // 2 and 4 bytes.
            for (int width : {1, 15, 16, 17, 61}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, compress " << compress << ", width " << width);
                ImageHandle image = Picture(width, 5, bits);
                const std::string path = ScratchPath(compress ? "round.iff" : "round.lbm");
                ProgressRecorder progress;
                ASSERT_EQ(WriteIff(progress.window(), path.c_str(), image, compress), ERR_NONE);
                EXPECT_EQ(progress.percents().front(), 0);
                // The writer has to leave the caller's image unlocked.
                EXPECT_EQ(MemLockCount(image), 0);
                const Bytes file = ReadFileBytes(path);
                EXPECT_EQ(file.size() % 2, 0u);
                EXPECT_EQ(GetBe32(file, 4), file.size() - 8);
                // 12 bytes of form header, 28 of BMHD and 8 of CMAP header come first, then 3
                // bytes a colour. The BODY starts at 54, 96 or 816 for 1, 4 or 8 bits.
                const size_t body = 48 + 3 * (1u << bits);
                EXPECT_EQ(std::string(file.begin() + body, file.begin() + body + 4), "BODY");
                // The BODY reaches the end of the file and its length includes any pad byte, so
                // the length must be even by itself.
                EXPECT_EQ(GetBe32(file, body + 4), file.size() - body - 8);
                EXPECT_EQ(GetBe32(file, body + 4) % 2, 0u);

                ImageHandle back = ReadBytes(file, ERR_NONE, compress ? "back.iff" : "back.lbm");
                ASSERT_NE(back, nullptr);
                // Compared as colours, which checks the CMAP along with the pixel values; the
                // depth is checked separately.
                EXPECT_EQ(ImageToRgb(back), ImageToRgb(image));
                EXPECT_EQ(View(back).bits(), (DWORD)bits);
                MemFree(back);
                MemFree(image);
            }
        }
    }
}

TEST_F(IffTest, TheWritersChunks) {
    ImageHandle image = Picture(61, 37, 4);
    const std::string path = ScratchPath("layout.iff");
    ASSERT_EQ(WriteIff(nullptr, path.c_str(), image, true), ERR_NONE);
    const Bytes file = ReadFileBytes(path);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "ILBMBMHD");
    EXPECT_EQ(GetBe32(file, 16), 20u);
    const Bytes bmhd(file.begin() + 20, file.begin() + 40);
    // In order: width 61, height 37, position 0,0, 4 planes, no masking, compression 1, an unused
    // byte, transparent colour 0, aspect 1:1 and a page of 61 by 37.
    EXPECT_EQ(bmhd, (Bytes{0, 61, 0, 37, 0, 0, 0, 0, 4, 0, 1, 0, 0, 0, 1, 1, 0, 61, 0, 37}));
    EXPECT_EQ(std::string(file.begin() + 40, file.begin() + 44), "CMAP");
    EXPECT_EQ(GetBe32(file, 44), 48u);
    for (int i = 0; i < 16; ++i) {
        const uint32_t rgb = TestPalette(i);
        // The CMAP data starts at 48, three bytes an entry. Its 16 entries end at 96, where the
        // BODY id must follow.
        EXPECT_EQ(file[48 + 3 * i], (uint8_t)(rgb >> 16)) << i;
        EXPECT_EQ(file[49 + 3 * i], (uint8_t)(rgb >> 8)) << i;
        EXPECT_EQ(file[50 + 3 * i], (uint8_t)rgb) << i;
    }
    EXPECT_EQ(std::string(file.begin() + 96, file.begin() + 100), "BODY");

    // Uncompressed: 8 planes of 8-byte lines (61 pixels in 4 words) a row.
    ImageHandle eight = Picture(61, 37, 8);
    // Overwrites the first file; nothing of the coded picture may remain, which the exact file
    // size below confirms.
    ASSERT_EQ(WriteIff(nullptr, path.c_str(), eight, false), ERR_NONE);
    const Bytes raw = ReadFileBytes(path);
    EXPECT_EQ(raw[30], 0);  // compression
    EXPECT_EQ(GetBe32(raw, 44), 768u);
    // 768 bytes of colours put the BODY id at 816, its length at 820 and its data at 824. The
    // length is 2368, so the file has 3192 bytes.
    EXPECT_EQ(GetBe32(raw, 820), 8u * 8 * 37);
    EXPECT_EQ(raw.size(), 824u + 8 * 8 * 37);
    MemFree(eight);
    MemFree(image);
}

// A control byte n up to 127 copies the next n + 1 bytes; from 129 up it repeats the next byte 257
// - n times. So 0x82 means 127 copies and 0xB8 means 73, together the 200 bytes of 1600 pixels.
// The expected bytes also fix where the writer splits its packets, not just what they decode to.
TEST_F(IffTest, ByteRun1PacketsOfAPlaneLine) {
    struct Case {
        const char* what;
        int width;
        std::function<int(int)> value;  // pixel x of the one-row 1-bit picture
        Bytes body;                     // the BODY data, pad byte included
    } cases[] = {
        // 200 bytes of 0xFF: runs of 127 and 73.
        {"200 equal bytes", 1600, [](int) { return 1; }, {0x82, 0xFF, 0xB8, 0xFF}},
        // 0x12 0x34: one literal of 2; 3 bytes, so the BODY gets a counted pad byte.
        {"odd body", 16, [](int x) { return (0x1234 >> (15 - x)) & 1; }, {0x01, 0x12, 0x34, 0x00}},
        // The bytes past the last pixel are 0: 0x80 then 0x00 repeated.
        {"padding bytes", 1, [](int) { return 1; }, {0x01, 0x80, 0x00, 0x00}},
        // 0xAA 0xAA 0x55 0x00: a run of 2, then a literal of 2.
        {"run of two", 24, [](int x) { return x < 16 ? (x + 1) % 2 : x % 2; }, {0xFF, 0xAA, 0x01, 0x55, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageHandle image = MakeTestImage(
            c.width, 1, 1, [&](int x, int) { return (uint32_t)c.value(x); },
            [](int i) { return i ? 0xFFFFFFu : 0u; });
        const std::string path = ScratchPath("runs.iff");
        ASSERT_EQ(WriteIff(nullptr, path.c_str(), image, true), ERR_NONE);
        const Bytes file = ReadFileBytes(path);
        // Two colours take 6 bytes of CMAP, so the BODY id is at 54 and its data at 62.
        const size_t body = 48 + 6;
        EXPECT_EQ(GetBe32(file, body + 4), c.body.size());
        // Compares up to the end of the file, so nothing may follow the counted data either.
        EXPECT_EQ(Bytes(file.begin() + body + 8, file.end()), c.body);
        MemFree(image);
    }
}

// ---- pictures built by hand -------------------------------------------------------

TEST_F(IffTest, PlaneCountsBecomeTheDepthsOfTheImage) {
    // The image has depths of 1, 4 and 8 bits here, so a plane count in between takes the next one
    // up while its pixel values stay as they are.
    const struct {
        int planes;
        DWORD bits;
    } cases[] = {{1, 1}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {6, 8}, {7, 8}, {8, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planes << " planes");
        // 21 pixels leave 11 padding bits in a 4-byte line, which must not turn into pixels.
        const int width = 21, height = 3;
        const int entries = 1 << c.planes;
        auto value = [&](int x, int y) { return Pattern(x, y, c.planes); };
        ImageHandle image = ReadBytes(
            Form({Bmhd(width, height, c.planes), Cmap(entries), Chunk("BODY", PlanarRows(width, height, c.planes, value))}));
        ASSERT_NE(image, nullptr);
        const imagingtest::ImageView view = View(image);
        EXPECT_EQ(view.bits(), c.bits);
        EXPECT_EQ(Pixels(image), ExpectedPixels(width, height, value));
        // The CMAP's colours, and black for the entries it does not define
        // (the 32 colours of 5 planes leave 224 black).
        for (DWORD i = 0; i < (1u << c.bits); ++i) {
            // Two planes define 4 of the 16 entries, so 12 must be black. With 1, 4 or 8 planes
            // the CMAP fills the whole table.
            const uint32_t rgb = (int)i < entries ? TestPalette((int)i) : 0;
            const RGBQUAD& color = view.color(i);
            EXPECT_EQ(imagingtest::Rgb(color.rgbRed, color.rgbGreen, color.rgbBlue), rgb) << i;
        }
        MemFree(image);
    }
}

TEST_F(IffTest, ExtraHalfBriteCopiesTheColoursAtHalfBrightness) {
    // The values run past 63 and wrap, so pixels use both the 32 given colours and their darker
    // copies.
    auto value = [](int x, int y) { return (x * 5 + y * 11) % 64; };
    // Mode 0x80 asks for half-brite. Six planes address 64 colours, but the CMAP holds just the
    // first 32; the reader has to make entries 32 to 63.
    ImageHandle image =
        ReadBytes(Form({Bmhd(16, 4, 6), Camg(0x80), Cmap(32), Chunk("BODY", PlanarRows(16, 4, 6, value))}));
    ASSERT_NE(image, nullptr);
    const imagingtest::ImageView view = View(image);
    EXPECT_EQ(Pixels(image), ExpectedPixels(16, 4, value));
    for (DWORD i = 0; i < 32; ++i) {
        const RGBQUAD& bright = view.color(i);
        const RGBQUAD& half = view.color(32 + i);
        EXPECT_EQ(imagingtest::Rgb(bright.rgbRed, bright.rgbGreen, bright.rgbBlue), TestPalette((int)i));
        // Halving drops the lowest bit: entry 1 is (62, 101, 198), so entry 33 has to be (31, 50,
        // 99).
        EXPECT_EQ(half.rgbRed, bright.rgbRed >> 1) << i;
        EXPECT_EQ(half.rgbGreen, bright.rgbGreen >> 1) << i;
        EXPECT_EQ(half.rgbBlue, bright.rgbBlue >> 1) << i;
    }
    // The image is 8 bits deep, so its table goes on after the 64 colours; the copying must stop
    // there and leave black.
    EXPECT_EQ(view.color(64).rgbRed | view.color(64).rgbGreen | view.color(64).rgbBlue, 0);
    MemFree(image);
}

// Mode 0x800 with six planes. The top two bits of a value choose the action and the low four
// supply the data: 0 takes a base colour, 1 replaces blue, 2 red and 3 green, while the other
// channels are held from the pixel to the left.
TEST_F(IffTest, HoldAndModifyBecomesTwentyFourBits) {
    // Base colours with their low nibbles set: only the high ones count.
    auto base = [](int i) { return (uint32_t)(i * 0x10 + 0x0F) << 16 | (uint32_t)(0xF7 - i * 0x10) << 8 | 0x39u; };
    // Row 0: base 2, blue 5, red 10, green 15, base 1. Row 1 starts from base
    // colour 0 and changes its blue.
    const int values[2][5] = {{0x02, 0x15, 0x2A, 0x3F, 0x01}, {0x17, 0x00, 0x2F, 0x2F, 0x3C}};
    struct Case {
        // Four bits can name only 16 base colours, so the last 16 entries of the 32-entry map must
        // make no difference. With 2 entries, base 2 is undefined and the first pixel black, yet
        // base 0 and 1 still have their colours.
        int entries;
        uint32_t expected[2][5];
    } cases[] = {
        {16, {{0x20D030, 0x20D050, 0xA0D050, 0xA0F050, 0x10E030}, {0x00F070, 0x00F030, 0xF0F030, 0xF0F030, 0xF0C030}}},
        {32, {{0x20D030, 0x20D050, 0xA0D050, 0xA0F050, 0x10E030}, {0x00F070, 0x00F030, 0xF0F030, 0xF0F030, 0xF0C030}}},
        // Base colours the CMAP does not define are black.
        {2, {{0x000000, 0x000050, 0xA00050, 0xA0F050, 0x10E030}, {0x00F070, 0x00F030, 0xF0F030, 0xF0F030, 0xF0C030}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " CMAP entries");
        ImageHandle image = ReadBytes(Form({Bmhd(5, 2, 6), Camg(0x800), Cmap(c.entries, base),
                                            Chunk("BODY", PlanarRows(5, 2, 6, [&](int x, int y) { return values[y][x]; }))}));
        ASSERT_NE(image, nullptr);
        const imagingtest::ImageView view = View(image);
        EXPECT_EQ(view.bits(), 24u);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 5; ++x) {
                // Rows are counted from the bottom, hence 1 - y. The pixels are colours now, with
                // no palette index to compare.
                const DWORD shown = view.shown((DWORD)x, (DWORD)(1 - y));
                // A four-bit channel fills the high nibble and leaves the low one 0; it is not
                // stretched to reach 0xFF.
                EXPECT_EQ(shown & 0x0F0F0F, 0u);
                EXPECT_EQ(shown, c.expected[y][x]) << x << "," << y;
            }
        }
        MemFree(image);
    }
}

TEST_F(IffTest, ChunkyRowsAreRoundedUpToAnEvenLength) {
    // 5 wide: rows of 6 bytes, the sixth a marker that must not show.
    Bytes rows;
    for (int y = 0; y < 3; ++y) {
        // The largest pixel is 4 * 40 + 2 = 162, so the marker 0xEE can never pass for a right
        // one. A reader using rows of 5 bytes would show it as the first pixel of the second row.
        for (int x = 0; x < 5; ++x) rows.push_back((uint8_t)(x * 40 + y));
        rows.push_back(0xEE);
    }
    Bytes packed;  // the same rows as ByteRun1 literals of 6
    for (size_t at = 0; at < rows.size(); at += 6) {
        // A control byte of 5 copies 6 bytes, so the pad byte is packed with its row and has to be
        // unpacked and dropped.
        packed.push_back(5);
        packed.insert(packed.end(), rows.begin() + at, rows.begin() + at + 6);
    }
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        ImageHandle image = ReadBytes(
            Form({Bmhd(5, 3, 8, 0, compression), Cmap(256), Chunk("BODY", compression ? packed : rows)}, "PBM "),
            ERR_NONE, "chunky.lbm");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(View(image).bits(), 8u);
        EXPECT_EQ(Pixels(image), ExpectedPixels(5, 3, [](int x, int y) { return x * 40 + y; }));
        MemFree(image);
    }
}

TEST_F(IffTest, AMaskPlaneLineAfterEachRowIsSkipped) {
    auto value = [](int x, int y) { return Pattern(x, y, 3); };
    struct Case {
        // Only masking 1 puts an extra line into the BODY. Skipping a line for 2 or 3 would lose a
        // plane of the next row, and not skipping it for 1 would take the mask for a plane.
        int masking;
        // All ones and all zeros must give the same picture, since the mask's content has no
        // influence on the pixels.
        int maskLine;  // -1: the rows have no mask line
    } cases[] = {{1, 0xFF}, {1, 0x00}, {2, -1}, {3, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masking);
        ImageHandle image = ReadBytes(
            Form({Bmhd(19, 4, 3, c.masking), Cmap(8), Chunk("BODY", PlanarRows(19, 4, 3, value, c.maskLine))}));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Pixels(image), ExpectedPixels(19, 4, value));
        MemFree(image);
    }
}

TEST_F(IffTest, ContainerVariants) {
    auto value = [](int x, int y) { return Pattern(x, y, 4); };
    const Bytes body = Chunk("BODY", PlanarRows(8, 2, 4, value));
    // Each variant that succeeds has to give the same pixels. With the BODY ahead of the BMHD, its
    // place must be kept until the header is known. The odd ANNO chunk has a pad byte that must be
    // stepped over to find the next id. A second BMHD of 9 planes would be refused if it replaced
    // the first.
    const FileCase cases[] = {
        {"LIST outside", Form({Bmhd(8, 2, 4), Cmap(16), body}, "ILBM", "LIST"), ERR_NONE},
        {"CAT outside", Form({Bmhd(8, 2, 4), Cmap(16), body}, "ILBM", "CAT "), ERR_NONE},
        {"odd chunk before", Form({Chunk("ANNO", Bytes{'a', 'b', 'c'}), Bmhd(8, 2, 4), Cmap(16), body}), ERR_NONE},
        {"chunks in another order", Form({body, Cmap(16), Chunk("DPPV", Bytes(10)), Bmhd(8, 2, 4)}), ERR_NONE},
        {"the first BMHD counts", Form({Bmhd(8, 2, 4), Bmhd(9, 9, 9), Cmap(16), body}), ERR_NONE},
        {"a CMAP longer than the table", Form({Bmhd(8, 2, 4), Cmap(40), body}), ERR_NONE},
        // A nested form is not entered.
        {"nested form", Form({Form({Bmhd(8, 2, 4), Cmap(16), body})}, "ILBM", "LIST"), ERR_NO_IMAGE_DEFINITION},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ImageHandle image = ReadBytes(c.file, c.code);
        // ReadBytes has already checked the code and the null image of a refused file.
        if (c.code != ERR_NONE) continue;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Pixels(image), ExpectedPixels(8, 2, value));
        MemFree(image);
    }
}

TEST_F(IffTest, ByteRun1BodiesOfAnyCompressionNumber) {
    // 16 wide, 1 plane: each row is one 2-byte line. Row 0: a run of 2 0xF0
    // behind a control byte 128; row 1: a literal that passes the line's end
    // (its rest is dropped); row 2: a run that passes it.
    const Bytes packed = {0x80, 0xFF, 0xF0, 0x02, 0x0F, 0x33, 0x99, 0xFD, 0xC3};
    // A compression number other than 0 is read as ByteRun1, not refused.
    for (int compression : {1, 2, 255}) {
        SCOPED_TRACE(compression);
        ImageHandle image = ReadBytes(
            Form({Bmhd(16, 3, 1, 0, compression), Cmap(2, [](int i) { return i ? 0xFFFFFFu : 0u; }), Chunk("BODY", packed)}));
        ASSERT_NE(image, nullptr);
        const imagingtest::ImageView view = View(image);
        // Row 2 of the view is the first row of the file.
        EXPECT_EQ(view.row(2)[0], 0xF0);
        EXPECT_EQ(view.row(2)[1], 0xF0);
        EXPECT_EQ(view.row(1)[0], 0x0F);
        EXPECT_EQ(view.row(1)[1], 0x33);
        EXPECT_EQ(view.row(0)[0], 0xC3);
        EXPECT_EQ(view.row(0)[1], 0xC3);
        MemFree(image);
    }
}

TEST_F(IffTest, ABodyThatEndsEarlyLeavesTheRestBlack) {
    auto value = [](int x, int y) { return 1 + (x + y) % 15; };  // never 0
    const Bytes rows = PlanarRows(16, 4, 4, value);              // 8 bytes a row
    Bytes packed;
    // Each 2-byte line becomes a literal packet of 3 bytes, so a row of four planes takes 12 bytes
    // here against 8 uncompressed.
    for (size_t at = 0; at < rows.size(); at += 2) packed.insert(packed.end(), {0x01, rows[at], rows[at + 1]});
    struct Case {
        int compression;
        Bytes body;
    } cases[] = {
        {0, Bytes(rows.begin(), rows.begin() + 8 + 5)},       // one row and 5 bytes
        {1, Bytes(packed.begin(), packed.begin() + 12 + 8)},  // one row, 2 packets and 2 bytes of a third
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        // The form's length is fixed before the BODY is appended and so does not count it; the
        // picture has to be read all the same.
        Bytes file = Form({Bmhd(16, 4, 4, 0, c.compression), Cmap(16)});
        // A length of 0x1000 is 4096 bytes, while 13 or 20 follow.
        const Bytes header = {'B', 'O', 'D', 'Y', 0, 0, 0x10, 0};  // declares more than there is
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), c.body.begin(), c.body.end());
        ImageHandle image = ReadBytes(file);
        ASSERT_NE(image, nullptr);
        const std::vector<DWORD> pixels = Pixels(image);
        for (int x = 0; x < 16; ++x) EXPECT_EQ(pixels[x], (DWORD)value(x, 0)) << x;
        // Row 1 has 5 of its bytes (2 lines and the first byte of the third):
        // its pixels keep only the bits that came, and rows 2 and 3 are black.
        for (int x = 0; x < 16; ++x) {
            // Planes 0 and 1 are complete, plane 2 reaches only the first 8 pixels and plane 3 is
            // missing. At x = 7 the value 9 is left as 9 & 7 = 1; at x = 13 the value 15 is left
            // as 15 & 3 = 3.
            const DWORD came = x < 8 ? 0x7 : 0x3;
            EXPECT_EQ(pixels[16 + x], (DWORD)value(x, 1) & came) << x;
        }
        for (size_t i = 32; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 0u) << i;
        MemFree(image);
    }
}

TEST_F(IffTest, DamagedFilesGetTheirErrorCodes) {
    const Bytes body = Chunk("BODY", PlanarRows(8, 2, 4, [](int x, int) { return x; }));
    const Bytes good = Form({Bmhd(8, 2, 4), Cmap(16), body});
    // Keeps the first `size` bytes: 10 ends inside the form type, 18 after two bytes of the first
    // chunk's length.
    auto cut = [](Bytes bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Shortens the file without touching any length field, so the last chunk declares more than is
    // there. Unlike a BODY, a BMHD, CMAP or CAMG cut short fails the read.
    auto dropLast = [](Bytes bytes, size_t count) {
        bytes.resize(bytes.size() - count);
        return bytes;
    };
    // The cases with several things missing fix the order of the checks: a missing BMHD is told
    // before a missing CMAP, and that before a missing BODY. DEST is refused even without a BMHD.
    const FileCase cases[] = {
        {"not FORM, LIST or CAT", Form({Bmhd(8, 2, 4), Cmap(16), body}, "ILBM", "RIFF"), ERR_BAD_IFF},
        {"shorter than a signature", Bytes{'F', 'O', 'R'}, ERR_READ_FILE},
        {"no form type", cut(good, 10), ERR_READ_FILE},
        {"a chunk's length cut", cut(good, 12 + 6), ERR_READ_FILE},
        // The chunk last in the file and cut short.
        {"a BMHD cut", dropLast(Form({Cmap(16), body, Bmhd(8, 2, 4)}), 10), ERR_READ_FILE},
        {"a CMAP cut", dropLast(Form({Bmhd(8, 2, 4), body, Cmap(16)}), 10), ERR_READ_FILE},
        {"a CAMG cut", dropLast(Form({Bmhd(8, 2, 4), Cmap(16), body, Camg(0x800)}), 2), ERR_READ_FILE},
        {"no chunks", Form({}), ERR_NO_IMAGE_DEFINITION},
        {"no BMHD", Form({Cmap(16), body}), ERR_NO_IMAGE_DEFINITION},
        {"no CMAP", Form({Bmhd(8, 2, 4), body}), ERR_NO_COLOR_MAP},
        {"no BODY", Form({Bmhd(8, 2, 4), Cmap(16)}), ERR_NO_IMAGE_DATA},
        {"no CMAP and no BODY", Form({Bmhd(8, 2, 4)}), ERR_NO_COLOR_MAP},
        {"no BMHD and no CMAP", Form({body}), ERR_NO_IMAGE_DEFINITION},
        {"DEST", Form({Bmhd(8, 2, 8), Chunk("DEST", Bytes(8)), Cmap(256), body}), ERR_IFF_TOO_MANY_PLANES},
        {"DEST without BMHD", Form({Chunk("DEST", Bytes(8))}), ERR_IFF_TOO_MANY_PLANES},
        {"CTBL", Form({Bmhd(8, 2, 4), Cmap(16), Chunk("CTBL", Bytes(32)), body}), ERR_IFF_TOO_MANY_PLANES},
        {"SHAM", Form({Bmhd(8, 2, 4), Cmap(16), Chunk("SHAM", Bytes(2)), body}), ERR_IFF_TOO_MANY_PLANES},
        {"DHAM", Form({Bmhd(8, 2, 4), Cmap(16), Chunk("DHAM", Bytes(2)), body}), ERR_IFF_TOO_MANY_PLANES},
        {"9 planes", Form({Bmhd(8, 2, 9), Cmap(16), body}), ERR_IFF_TOO_MANY_PLANES},
        {"24 planes", Form({Bmhd(8, 2, 24), Cmap(16), body}), ERR_IFF_TOO_MANY_PLANES},
        {"HAM of 5 planes", Form({Bmhd(8, 2, 5), Camg(0x800), Cmap(16), body}), ERR_IFF_TOO_MANY_PLANES},
        {"HAM of 8 planes", Form({Bmhd(8, 2, 8), Camg(0x800), Cmap(16), body}), ERR_IFF_TOO_MANY_PLANES},
        {"0 planes", Form({Bmhd(8, 2, 0), Cmap(16), body}), ERR_BAD_IFF},
        {"width 0", Form({Bmhd(0, 2, 4), Cmap(16), body}), ERR_BAD_IFF},
        {"height 0", Form({Bmhd(8, 0, 4), Cmap(16), body}), ERR_BAD_IFF},
        {"PBM of 4 planes", Form({Bmhd(8, 2, 4), Cmap(16), body}, "PBM "), ERR_BAD_IFF},
        {"PBM of 1 plane", Form({Bmhd(8, 2, 1), Cmap(2), body}, "PBM "), ERR_BAD_IFF},
        // 65535 by 65535 at 24 bits does not fit the image layout: no image can
        // be had, which the read dispatch tells in its own words.
        {"HAM too large", Form({Bmhd(65535, 65535, 6), Camg(0x800), Cmap(16), body}), ERR_IMAGE_NO_MEMORY},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ImageHandle image = ReadBytes(c.file, c.code);
        // Reached only if a damaged file was read after all; the image is freed so that one
        // failure does not bring on another.
        if (image) MemFree(image);
    }
    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    // Here ReadIff is called directly. A file that cannot be opened must still reset the handle to
    // null, as the next check shows.
    EXPECT_EQ(ReadIff(nullptr, ScratchPath("absent.iff").c_str(), &image), ERR_OPEN_FILE);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(ReadIff(nullptr, "", &image), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadIff(nullptr, ScratchPath("absent.iff").c_str(), nullptr), ERR_BAD_ARGUMENT);
}

// ---- progress, aborts, memory and failed writes ---------------------------------

TEST_F(IffTest, ReadingReportsEachRowAndEscapeLeavesNoImage) {
    ImageHandle image = Picture(40, 4, 4);
    const std::string path = ScratchPath("rows.iff");
    ASSERT_EQ(WriteIff(nullptr, path.c_str(), image, true), ERR_NONE);
    MemFree(image);
    {
        ProgressRecorder progress;
        ImageHandle read = nullptr;
        ASSERT_EQ(ReadImage(path.c_str(), &read, READTYPE_IFF, progress.window(), 0, FALSE), ERR_NONE);
        // One report at the start, then one for each of the four rows at y * 100 / 4, made before
        // the row counts as done; so 100 is not reported.
        EXPECT_EQ(progress.percents(), (std::vector<int>{0, 0, 25, 50, 75}));
        MemFree(read);
    }
    ProgressRecorder progress;
    // The abort comes among the row reports, when an image is already under way, and that image
    // must not reach the caller.
    progress.AbortAfter(3);
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadImage(path.c_str(), &read, READTYPE_LBM, progress.window(), 0, FALSE), ERR_ABORTED);
    EXPECT_EQ(read, nullptr);
}

TEST_F(IffTest, ReadingFailsCleanlyAtEachAllocation) {
    struct Case {
        const char* what;
        Bytes file;
        long allocations;  // the image, the read buffer, the row, and a pixel line for planes
    } cases[] = {
        {"1 plane", Form({Bmhd(8, 2, 1), Cmap(2), Chunk("BODY", Bytes(8))}), 3},
        {"4 planes", Form({Bmhd(8, 2, 4), Cmap(16), Chunk("BODY", Bytes(16))}), 4},
        {"HAM", Form({Bmhd(8, 2, 6), Camg(0x800), Cmap(16), Chunk("BODY", Bytes(24))}), 4},
        {"chunky", Form({Bmhd(8, 2, 8), Cmap(256), Chunk("BODY", Bytes(16))}, "PBM "), 3},
    };
    for (const Case& c : cases) {
        const std::string path = ScratchPath("memory.iff");
        WriteFileBytes(path, c.file);
        // Runs one step past the last failing allocation. Each smaller number must fail and the
        // exact number succeed, so a change in how many allocations the reader makes shows up here
        // in either direction.
        for (long successes = 0; successes <= c.allocations; ++successes) {
            SCOPED_TRACE(testing::Message() << c.what << ", allocation " << successes);
            HeapFailAfter(successes);
            ImageHandle read = reinterpret_cast<ImageHandle>(1);
            const ErrorCode code = ReadIff(nullptr, path.c_str(), &read);
            // Lifted right after the call, so the limit covers the reader alone and not the checks
            // or the next case.
            HeapClearLimits();
            if (successes < c.allocations) {
                EXPECT_EQ(code, ERR_OUT_OF_MEMORY);
                EXPECT_EQ(read, nullptr);
            } else {
                EXPECT_EQ(code, ERR_NONE);
                ASSERT_NE(read, nullptr);
                MemFree(read);
            }
        }
    }
}

TEST_F(IffTest, AFailedOrAbortedWriteLeavesNoFile) {
    // Uncompressed, a row is 8 lines of 38 bytes and the body 60800 bytes, far beyond the 10000
    // allowed below.
    ImageHandle image = Picture(300, 200, 8);
    const std::string path = ScratchPath("failed.iff");
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        {
            // The inner block confines the limit to this one write.
            FileSizeLimit limit(10000);  // the disk fills up in the middle of the body
            EXPECT_EQ(WriteIff(nullptr, path.c_str(), image, compress), ERR_WRITE_FILE);
        }
        EXPECT_FALSE(FileExists(path));
        // Aborted while counting the coded body, and while writing either body.
        for (int reports : {20, 260}) {
            ProgressRecorder progress;
            progress.AbortAfter(reports);
            const ErrorCode code = WriteIff(progress.window(), path.c_str(), image, compress);
            EXPECT_EQ(code, !compress && reports > 200 ? ERR_NONE : ERR_ABORTED) << reports;
            EXPECT_EQ(FileExists(path), code == ERR_NONE);
            // Removes the file of the write that succeeded; otherwise the checks for a missing
            // file further down would find it.
            std::remove(path.c_str());
        }
        // The output buffer and the plane line.
        for (long successes = 0; successes < 2; ++successes) {
            HeapFailAfter(successes);
            EXPECT_EQ(WriteIff(nullptr, path.c_str(), image, compress), ERR_OUT_OF_MEMORY) << successes;
            HeapClearLimits();
            EXPECT_FALSE(FileExists(path));
        }
    }
    // The progress of a coded body: counting on the first half, writing on the second.
    {
        ProgressRecorder progress;
        ASSERT_EQ(WriteIff(progress.window(), path.c_str(), image, true), ERR_NONE);
        const std::vector<int>& percents = progress.percents();
        // One opening report and 200 for each of the two passes. Index 200 is the last row
        // counted, 199 * 100 / 400 = 49, and index 400 the last row written, 399 * 100 / 400 = 99.
        ASSERT_EQ(percents.size(), 401u);
        EXPECT_EQ(percents[1], 0);
        EXPECT_EQ(percents[200], 49);
        EXPECT_EQ(percents[201], 50);
        EXPECT_EQ(percents[400], 99);
    }
    EXPECT_EQ(WriteIff(nullptr, ScratchPath("no/such/dir.iff").c_str(), image, true), ERR_CREATE_FILE);
    EXPECT_EQ(WriteIff(nullptr, path.c_str(), nullptr, true), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WriteIff(nullptr, "", image, true), ERR_BAD_ARGUMENT);
    // Checked once after all the failures above: each way out of the writer must have released its
    // lock on the image.
    EXPECT_EQ(MemLockCount(image), 0);
    MemFree(image);
    std::remove(path.c_str());

    // What an ILBM cannot hold: 24 bits, a side beyond 16 bits.
    for (const auto& [width, height, bits] : {std::tuple{4, 4, 24}, std::tuple{70000, 1, 1}, std::tuple{1, 70000, 1}}) {
        ImageHandle refused = Picture(width, height, bits);
        EXPECT_EQ(WriteIff(nullptr, path.c_str(), refused, false), ERR_BAD_ARGUMENT) << width << "x" << height;
        EXPECT_FALSE(FileExists(path));
        EXPECT_EQ(MemLockCount(refused), 0);
        MemFree(refused);
    }
}

}  // namespace
