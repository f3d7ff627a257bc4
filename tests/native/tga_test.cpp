// Targa files: every pixel kind through the writer and the reader, the
// header, map and packets the writer makes, hand-made files of each image
// type, map form and row order, packets across rows, short and damaged files,
// progress, aborts, memory and failed writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/tga.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

// Checks the Targa writer and reader against each other and each against bytes worked out by hand.
// Generated pictures go through WriteTga and are then compared as file bytes or read back, while
// HandMade builds files field by field for forms the writer does not make. Expected pictures are
// listed from the top row, but file data starts with the bottom row unless the descriptor says
// otherwise, so the two lists often look swapped. Tests that limit the heap or the file size must
// lift the limit before they go on.
typedef std::vector<uint8_t> Bytes;

// The multipliers are odd, so each component takes 256 different values over the 256 entries, and
// a shifted or swapped map shows at once. Entry 1 is red 53, green 101, blue 197.
uint32_t TestPalette(int i) { return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256; }

// Runs of equal pixels and single ones, so that both packet kinds occur.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) -> uint32_t {
                             // Nine equal pixels open each row, which gives the run; from x = 9 on
                             // the column number itself counts.
                             const int band = x < 9 ? 0 : x;
                             if (bits == 24) return (uint32_t)(band * 4 % 256) << 16 | (uint32_t)(y * 7) << 8 | ((band ^ y) & 255);
                             // Dividing by 3 gives short runs of three: x = 9 to 11 share 3 + y
                             // and x = 12 to 14 share 4 + y, before the remainder.
                             return (uint32_t)((band / 3 + y) % (1 << bits));
                         },
                         TestPalette);
}

// A Targa file built by hand from its fields.
struct HandMade {
    // The defaults describe an uncompressed 24-bit picture of 3 by 2 without a map, so a case
    // names only what differs. The cases use designated initialisers, which C++ wants in
    // declaration order, so moving a field breaks them.
    uint8_t type = 2;
    uint16_t width = 3;
    uint16_t height = 2;
    uint8_t depth = 24;
    // 0x20 here means that the top row comes first; 0 means the bottom row.
    uint8_t descriptor = 0;
    uint8_t mapType = 0;
    uint16_t firstEntry = 0;
    // Independent of the size of `map`, so a case can announce more entries than the file holds.
    uint16_t mapLength = 0;
    uint8_t entryBits = 0;
    Bytes id = {};
    Bytes map = {};
    Bytes data = {};

    Bytes Build() const {
        // The header is 18 bytes and starts as zeros; offsets 8 to 11, the picture's origin, are
        // left that way.
        Bytes file(18);
        // One byte in the file, so an ID can have at most 255 bytes.
        file[0] = (uint8_t)id.size();
        file[1] = mapType;
        file[2] = type;
        PutLe16(file, 3, firstEntry);
        PutLe16(file, 5, mapLength);
        file[7] = entryBits;
        PutLe16(file, 12, width);
        PutLe16(file, 14, height);
        file[16] = depth;
        file[17] = descriptor;
        // The order is fixed by the format: ID, colour map, pixels. An empty part adds nothing.
        for (const Bytes* part : {&id, &map, &data}) file.insert(file.end(), part->begin(), part->end());
        return file;
    }
};

// Colours as the tests write them: packed 0xRRGGBB, in the file blue, green, red.
Bytes Bgr(std::initializer_list<uint32_t> colors) {
    // 0x332211 becomes the bytes 0x11, 0x22, 0x33.
    Bytes bytes;
    for (uint32_t color : colors) bytes.insert(bytes.end(), {(uint8_t)color, (uint8_t)(color >> 8), (uint8_t)(color >> 16)});
    return bytes;
}

// Takes exactly the colours given; their number is not checked against width times height, so a
// miscounted list simply compares unequal.
RgbPicture Rgb(int width, int height, std::initializer_list<uint32_t> topRowFirst) {
    RgbPicture picture{width, height, {}};
    for (uint32_t color : topRowFirst) picture.rgb.insert(picture.rgb.end(), {(uint8_t)(color >> 16), (uint8_t)(color >> 8), (uint8_t)color});
    return picture;
}

// A 5-bit component as the reader widens it.
uint8_t Widen(unsigned component) { return (uint8_t)(component * 8 + component / 4); }

// The reading steps build on each other: PictureOf calls ReadHandMade, which writes the file and
// calls Read. The first releases the image itself, while callers of the other two must free what
// they get.
class TgaTest : public ManagedHandleTest {
protected:
    // Reads with ReadImage (so normalised) and expects `code`.
    ImageHandle Read(const std::string& path, HWND progress = nullptr, ErrorCode code = ERR_NONE) {
        ImageHandle image = nullptr;
        // Checked with EXPECT because the function returns a value; after a failure the caller
        // still gets whatever the handle holds and has to test it.
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_TGA, progress, 0, FALSE), code) << path;
        return image;
    }
    ImageHandle ReadHandMade(const HandMade& file) {
        const std::string path = ScratchPath("handmade.tga");
        WriteFileBytes(path, file.Build());
        return Read(path);
    }
    RgbPicture PictureOf(const HandMade& file) {
        ImageHandle image = ReadHandMade(file);
        // A failed read gives an empty picture, which differs from any expected one with pixels,
        // so the case fails without touching a null handle.
        if (!image) return RgbPicture{};
        RgbPicture picture = ImageToRgb(image);
        MemFree(image);
        return picture;
    }
};

TEST_F(TgaTest, EveryPixelKindReadsBack) {
    for (int kind : {TGA_PIXELS_MAPPED_8, TGA_PIXELS_RGB_16, TGA_PIXELS_RGB_24}) {
        // The 16-bit kind is written from a 24-bit image too; only the mapped kind takes an 8-bit
        // one.
        const int bits = kind == TGA_PIXELS_MAPPED_8 ? 8 : 24;
        for (bool compress : {false, true}) {
            // At widths 2 and 7 a row is a single run, since the picture's first nine pixels are
            // equal; 200 mixes runs and single pixels and exceeds one packet.
            for (int width : {2, 7, 200}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << ", compress " << compress << ", width " << width);
                ImageHandle image = Picture(width, 5, bits);
                const std::string path = ScratchPath("round.tga");
                ProgressRecorder progress;
                ASSERT_EQ(WriteTga(progress.window(), path.c_str(), image, kind, compress), ERR_NONE);
                // One report at the start and one after each of the 5 rows, so each row adds 20.
                EXPECT_EQ(progress.percents(), (std::vector<int>{0, 20, 40, 60, 80, 100}));
                // The writer must undo its lock on the image, or the handle would stay pinned
                // after the call.
                EXPECT_EQ(MemLockCount(image), 0);
                RgbPicture expected = ImageToRgb(image);
                // 16-bit pixels keep 5 bits of each component.
                if (kind == TGA_PIXELS_RGB_16)
                    for (uint8_t& component : expected.rgb) component = Widen(component >> 3);
                // For 16-bit pixels the expected loss is worked in above: 53 is stored as 6 and
                // comes back as 6 * 8 + 6 / 4 = 49.
                ImageHandle back = Read(path);
                ASSERT_NE(back, nullptr);
                EXPECT_TRUE(ImageToRgb(back) == expected);
                BITMAPINFOHEADER header;
                GetImageHeader(back, &header);
                // 16-bit files come back as 24-bit images, so the depth read is that of the source
                // image and not that of the file.
                EXPECT_EQ(header.biBitCount, bits);
                MemFree(back);
                MemFree(image);
            }
        }
    }
}

TEST_F(TgaTest, HeaderAndMapOfEachPixelKind) {
    struct Case {
        int kind;
        bool compress;
        uint8_t mapType, type;
        uint16_t mapLength;
        uint8_t entryBits, depth;
    } cases[] = {
        {TGA_PIXELS_MAPPED_8, false, 1, 1, 256, 24, 8},  {TGA_PIXELS_MAPPED_8, true, 1, 9, 256, 24, 8},
        {TGA_PIXELS_RGB_16, false, 0, 2, 0, 0, 16},      {TGA_PIXELS_RGB_16, true, 0, 10, 0, 0, 16},
        {TGA_PIXELS_RGB_24, false, 0, 2, 0, 0, 24},      {TGA_PIXELS_RGB_24, true, 0, 10, 0, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", compress " << c.compress);
        ImageHandle image = Picture(61, 37, c.kind == TGA_PIXELS_MAPPED_8 ? 8 : 24);
        const std::string path = ScratchPath("layout.tga");
        ASSERT_EQ(WriteTga(nullptr, path.c_str(), image, c.kind, c.compress), ERR_NONE);
        const Bytes file = ReadFileBytes(path);
        // Lengths and sizes are stored low byte first: 256 map entries appear as 0, 1 at offsets 5
        // and 6. The final 0 is the descriptor, meaning bottom row first.
        const Bytes expected = {0, c.mapType, c.type, 0, 0, (uint8_t)c.mapLength, (uint8_t)(c.mapLength >> 8),
                                c.entryBits, 0, 0, 0, 0, 61, 0, 37, 0, c.depth, 0};
        ASSERT_GE(file.size(), 18u);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), expected);
        // 768 bytes for the 256 entries, or 0 without a map, in which case the loop below does not
        // run.
        const size_t mapBytes = 3u * c.mapLength;
        // Entry 1 sits at offsets 21 to 23 as blue 197, green 101, red 53.
        for (size_t entry = 0; entry < c.mapLength; ++entry)
            ASSERT_EQ(Bytes(file.begin() + 18 + 3 * entry, file.begin() + 21 + 3 * entry), Bgr({TestPalette((int)entry)}))
                << entry;
        if (!c.compress) {
            // Exact, so neither row padding nor anything behind the pixels gets by: 18 + 768 +
            // 2257 = 3043 bytes when mapped, 18 + 6771 = 6789 at 24 bits.
            EXPECT_EQ(file.size(), 18 + mapBytes + 61u * 37u * c.depth / 8);
            // The bottom row comes first.
            MemLockGuard lock(image);
            const size_t first = 18 + mapBytes;
            // 16-bit pixels are packed on the way out, so their bytes can't be compared with the
            // 24-bit row in memory.
            if (c.kind != TGA_PIXELS_RGB_16) {
                // Only the pixels count: a bitmap row in memory is padded to a multiple of four,
                // 184 bytes for 183, and the file has no such padding.
                const size_t rowBytes = c.kind == TGA_PIXELS_RGB_24 ? 61 * 3 : 61;
                EXPECT_EQ(std::memcmp(&file[first], ImageRow(lock.get(), 0), rowBytes), 0);
            }
        }
        MemFree(image);
    }
}

// A packet starts with a byte whose high bit marks a run and whose low seven bits hold the count
// less one. The 300 equal pixels are expected as 0xFE, 0xFE, 0xAD, which is 127 + 127 + 46; raw
// packets go up to 128. A lone pixel is a raw packet of one, while two equal pixels already make a
// run. The 16-bit value packs 31, 16 and 1 into 0x7E01, low byte first.
TEST_F(TgaTest, PacketsStayWithinARow) {
    struct Case {
        const char* what;
        int kind;
        std::function<uint32_t(int x)> pixel;  // an index, or 0xRRGGBB
        int width;
        Bytes row;  // the packets of each row
    } cases[] = {
        {"300 equal pixels", TGA_PIXELS_MAPPED_8, [](int) { return 5u; }, 300, {0xFE, 5, 0xFE, 5, 0xAD, 5}},
        {"300 different pixels", TGA_PIXELS_MAPPED_8, [](int x) { return (uint32_t)x % 256; }, 300, {}},
        {"singles around a pair", TGA_PIXELS_MAPPED_8, [](int x) { return x == 1 || x == 2 ? 2u : (uint32_t)x; }, 4,
         {0x00, 0, 0x81, 2, 0x00, 3}},
        {"16-bit run", TGA_PIXELS_RGB_16, [](int) { return 0xFF8008u; }, 3, {0x82, 0x01, 0x7E}},
        {"24-bit raw", TGA_PIXELS_RGB_24, [](int x) { return 0x102030u + (uint32_t)x; }, 2,
         {0x01, 0x30, 0x20, 0x10, 0x31, 0x20, 0x10}},
    };
    // 128 raw pixels, 128 more, then the last 44.
    Bytes& raw = cases[1].row;
    for (int first : {0, 128, 256}) {
        const int count = first == 256 ? 44 : 128;
        // The count less one: 0x7F for the two full packets and 0x2B for the last 44 pixels.
        raw.push_back((uint8_t)(count - 1));
        for (int x = first; x < first + count; ++x) raw.push_back((uint8_t)(x % 256));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int bits = c.kind == TGA_PIXELS_MAPPED_8 ? 8 : 24;
        // The row number is ignored, so both rows hold the same pixels and must give the same
        // packets.
        ImageHandle image = MakeTestImage(c.width, 2, bits, [&](int x, int) { return c.pixel(x); }, TestPalette);
        const std::string path = ScratchPath("packets.tga");
        ASSERT_EQ(WriteTga(nullptr, path.c_str(), image, c.kind, true), ERR_NONE);
        MemFree(image);
        const Bytes file = ReadFileBytes(path);
        // Pixels start at 786 behind a map and at 18 without one.
        const size_t first = 18 + (c.kind == TGA_PIXELS_MAPPED_8 ? 768 : 0);
        // The packets of one row, twice. A writer that let a packet run on into the next row would
        // give fewer bytes for the rows of equal pixels.
        Bytes rows = c.row;
        rows.insert(rows.end(), c.row.begin(), c.row.end());
        EXPECT_EQ(Bytes(file.begin() + (long)first, file.end()), rows);
    }
}

TEST_F(TgaTest, EveryImageTypeInEitherRowOrderGivesThePicture) {
    // 3 by 2: top row red, green, blue; bottom row white, black, grey.
    const RgbPicture expected = Rgb(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080});
    // The same six colours as topDown with the two rows exchanged, since the file then starts at
    // the bottom.
    const Bytes bottomUp = Bgr({0xFFFFFF, 0x000000, 0x808080, 0xFF0000, 0x00FF00, 0x0000FF});
    const Bytes topDown = Bgr({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080});
    // In reading order from the top, so index 0 is the top left colour and the indices 3, 4, 5, 0,
    // 1, 2 spell the picture from its bottom row.
    const Bytes map = Bgr({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080});
    struct Case {
        const char* what;
        HandMade file;
    } cases[] = {
        {"true colour, bottom row first", {.type = 2, .data = bottomUp}},
        {"true colour, top row first", {.type = 2, .descriptor = 0x20, .data = topDown}},
        {"run-length, bottom row first", {.type = 10, .data = [&] { Bytes d{0x05}; d.insert(d.end(), bottomUp.begin(), bottomUp.end()); return d; }()}},
        {"run-length, top row first", {.type = 10, .descriptor = 0x28, .data = [&] { Bytes d{0x05}; d.insert(d.end(), topDown.begin(), topDown.end()); return d; }()}},
        {"colour-mapped, bottom row first", {.type = 1, .depth = 8, .mapType = 1, .mapLength = 6, .entryBits = 24, .map = map, .data = {3, 4, 5, 0, 1, 2}}},
        {"colour-mapped, top row first", {.type = 1, .depth = 8, .descriptor = 0x20, .mapType = 1, .mapLength = 6, .entryBits = 24, .map = map, .data = {0, 1, 2, 3, 4, 5}}},
        {"colour-mapped run-length", {.type = 9, .depth = 8, .mapType = 1, .mapLength = 6, .entryBits = 24, .map = map, .data = {0x05, 3, 4, 5, 0, 1, 2}}},
        {"ID bytes and an unused map", {.type = 2, .mapType = 1, .mapLength = 2, .entryBits = 24, .id = {'h', 'i', '!'}, .map = Bgr({1, 2}), .data = bottomUp}},
    };
    // In the run-length cases the byte 0x05 opens one raw packet of six pixels that covers both
    // rows. Descriptor 0x28 sets a further bit beside the row order, which must not change the
    // picture. In the last case the reader has to step over 3 ID bytes and 6 map bytes to reach
    // the pixels.
    for (const Case& c : cases) EXPECT_TRUE(PictureOf(c.file) == expected) << c.what;
}

// Packets fill the picture in file order, from the bottom left. In the first case 0x84 paints five
// pixels, the bottom row and the first two above it, and the raw packet 0x00 puts 0x665544 in the
// last place, the top right.
TEST_F(TgaTest, PacketsRunOnAcrossRowsAndStopAtTheLastRow) {
    struct Case {
        const char* what;
        Bytes data;
        RgbPicture expected;
    } cases[] = {
        // A run of 5: the bottom row and two pixels of the top row.
        {"run across a row end", {0x84, 0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66}, Rgb(3, 2, {0x332211, 0x332211, 0x665544, 0x332211, 0x332211, 0x332211})},
        {"raw across a row end", [] { Bytes d{0x03}; Bytes p = Bgr({1, 2, 3, 4}); d.insert(d.end(), p.begin(), p.end()); d.insert(d.end(), {0x81, 9, 9, 9}); return d; }(),
         Rgb(3, 2, {4, 0x090909, 0x090909, 1, 2, 3})},
        {"a packet past the last row", {0x85, 7, 7, 7, 0x85, 8, 8, 8}, Rgb(3, 2, {0x070707, 0x070707, 0x070707, 0x070707, 0x070707, 0x070707})},
        {"a run longer than the picture", {0xFF, 7, 7, 7}, Rgb(3, 2, {0x070707, 0x070707, 0x070707, 0x070707, 0x070707, 0x070707})},
        // The file ends: what was read stays, the rest is black.
        {"ends inside the second row", {0x83, 5, 5, 5}, Rgb(3, 2, {0x050505, 0, 0, 0x050505, 0x050505, 0x050505})},
        {"ends inside a run's value", {0x82, 5, 5, 5, 0x81, 6}, Rgb(3, 2, {0, 0, 0, 0x050505, 0x050505, 0x050505})},
        {"ends inside a raw pixel", {0x04, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4}, Rgb(3, 2, {0, 0, 0, 0x010101, 0x020202, 0x030303})},
    };
    for (const Case& c : cases) {
        HandMade file;
        // Run-length true colour; the size stays at the default 3 by 2, so six pixels complete the
        // picture and the rest of a longer packet is dropped.
        file.type = 10;
        file.data = c.data;
        EXPECT_TRUE(PictureOf(file) == c.expected) << c.what;
    }
    // Uncompressed data that ends early.
    HandMade raw;
    // Nine pixels are announced but only four are complete: three fill the bottom row, and the
    // fourth starts the middle one.
    raw.height = 3;
    raw.data = Bgr({1, 2, 3, 4});
    raw.data.insert(raw.data.end(), {5, 5});  // and two bytes of a fifth pixel
    // The two loose bytes do not make a pixel, so the fifth place stays black like the others
    // after it.
    EXPECT_TRUE(PictureOf(raw) == Rgb(3, 3, {0, 0, 0, 4, 0, 0, 1, 2, 3}));
    raw.depth = 32;
    // The same picture with four bytes a pixel; the 9 is the fourth byte, which is dropped, and
    // the end again falls inside the fifth pixel.
    raw.data = {1, 0, 0, 9, 2, 0, 0, 9, 3, 0, 0, 9, 4, 0, 0, 9, 5, 5};
    EXPECT_TRUE(PictureOf(raw) == Rgb(3, 3, {0, 0, 0, 4, 0, 0, 1, 2, 3}));
}

// Five-bit components widen differently by where they stand: 31 in a pixel becomes 255, but 31 in
// a map entry becomes 0xF8, as the expected colours show. The top bit of a 16-bit pixel is
// ignored, so 0x8000 is black. Grey values go to all three components and do not use a map, though
// its bytes still have to be passed over: 200 gives 0xC8C8C8.
TEST_F(TgaTest, PixelDepthsAndMapEntryForms) {
    struct Case {
        const char* what;
        HandMade file;
        RgbPicture expected;
    } cases[] = {
        {"16-bit pixels", {.type = 2, .width = 2, .depth = 16, .data = {0xFF, 0x7F, 0x00, 0x80, 0x1F, 0x00, 0xE0, 0x03}},
         Rgb(2, 2, {0x0000FF, 0x00FF00, 0xFFFFFF, 0x000000})},
        {"15-bit pixels as 16", {.type = 10, .width = 2, .depth = 15, .data = {0x83, 0x21, 0x04}},
         Rgb(2, 2, {(uint32_t)Widen(1) << 16 | Widen(1) << 8 | Widen(1), (uint32_t)Widen(1) << 16 | Widen(1) << 8 | Widen(1),
                    (uint32_t)Widen(1) << 16 | Widen(1) << 8 | Widen(1), (uint32_t)Widen(1) << 16 | Widen(1) << 8 | Widen(1)})},
        {"32-bit pixels lose their fourth byte", {.type = 2, .width = 2, .depth = 32, .data = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0, 10, 11, 12, 0x80}},
         Rgb(2, 2, {0x090807, 0x0C0B0A, 0x030201, 0x060504})},
        {"32-bit run", {.type = 10, .width = 2, .depth = 32, .data = {0x83, 1, 2, 3, 0xFF}}, Rgb(2, 2, {0x030201, 0x030201, 0x030201, 0x030201})},
        {"16-bit map entries", {.type = 1, .width = 2, .depth = 8, .mapType = 1, .mapLength = 2, .entryBits = 16, .map = {0xFF, 0x7F, 0x1F, 0x00}, .data = {0, 1, 1, 0}},
         Rgb(2, 2, {0x0000F8, 0xF8F8F8, 0xF8F8F8, 0x0000F8})},
        {"15-bit map entries take 2 bytes", {.type = 1, .width = 2, .depth = 8, .mapType = 1, .mapLength = 2, .entryBits = 15, .map = {0x00, 0x7C, 0xE0, 0x03}, .data = {0, 1, 1, 0}},
         Rgb(2, 2, {0x00F800, 0xF80000, 0xF80000, 0x00F800})},
        {"32-bit map entries take 4 bytes", {.type = 1, .width = 2, .depth = 8, .mapType = 1, .mapLength = 2, .entryBits = 32, .map = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF}, .data = {0, 1, 1, 0}},
         Rgb(2, 2, {0x060504, 0x030201, 0x030201, 0x060504})},
        {"greyscale", {.type = 3, .width = 2, .depth = 8, .data = {0, 255, 17, 128}}, Rgb(2, 2, {0x111111, 0x808080, 0x000000, 0xFFFFFF})},
        {"greyscale run-length with a map", {.type = 11, .width = 2, .depth = 8, .mapType = 1, .mapLength = 3, .entryBits = 16, .map = {9, 9, 9, 9, 9, 9}, .data = {0x83, 200}},
         Rgb(2, 2, {0xC8C8C8, 0xC8C8C8, 0xC8C8C8, 0xC8C8C8})},
    };
    for (const Case& c : cases) EXPECT_TRUE(PictureOf(c.file) == c.expected) << c.what;
}

TEST_F(TgaTest, MapEntriesFillTheTableFromTheFirstEntryUpTo255) {
    struct Case {
        uint16_t first, length;
    } cases[] = {{16, 4}, {0, 256}, {250, 10}, {300, 2}};
    // The four cases place entries in the middle, fill the table, run over its end and miss it.
    // From 250 with 10 entries, the first six land at 250 to 255 and four are dropped; from 300
    // none lands.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.first << ", " << c.length << " entries");
        HandMade file{.type = 1, .width = 2, .depth = 8, .mapType = 1, .firstEntry = c.first, .mapLength = c.length, .entryBits = 24};
        for (int entry = 0; entry < c.length; ++entry) {
            // Setting the lowest bit of each component keeps every stored colour different from
            // the zeros of unfilled places, even entry 0, which would otherwise be black.
            const Bytes color = Bgr({TestPalette(entry) | 0x010101});
            file.map.insert(file.map.end(), color.begin(), color.end());
        }
        file.data = {0, 1, 2, 255};  // read from behind the whole map
        ImageHandle image = ReadHandMade(file);
        ASSERT_NE(image, nullptr);
        const imagingtest::ImageView view = imagingtest::View(image);
        MemFree(image);
        for (int index = 0; index < 256; ++index) {
            // At first = 250, index 250 maps to entry 0 and index 255 to entry 5; a negative
            // result or one past the length means a place left at zero.
            const int entry = index - c.first;
            const uint32_t expected = entry >= 0 && entry < c.length ? (TestPalette(entry) | 0x010101) : 0;
            const RGBQUAD& color = view.color((DWORD)index);
            ASSERT_EQ(imagingtest::Rgb(color.rgbRed, color.rgbGreen, color.rgbBlue), expected) << index;
        }
        // The first and last pixel bytes. A reader that stopped at table place 255 in the case
        // from 250 would take its pixels 12 bytes too early.
        EXPECT_EQ(view.pixel(0, 0), 0u);
        EXPECT_EQ(view.pixel(1, 1), 255u);
    }
}

// The fixture script writes every type, depth and map form from the published
// layout, with the picture each must give beside it.
TEST_F(TgaTest, FilesFromTheFixtureScriptReadToTheirPictures) {
    if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string directory = ScratchPath("tga-fixtures");
    // THUMBKP_SOURCE_DIR has to be a string literal, because it is joined to its neighbours at
    // compile time.
    ASSERT_EQ(RunCommand("python3 '" THUMBKP_SOURCE_DIR "/tests/fixtures/make_tga_fixtures.py' '" + directory + "'"), 0);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        // The directory also holds the expected pictures, which are found through the Targa file's
        // name with the extension .ppm.
        if (entry.path().extension() != ".tga") continue;
        SCOPED_TRACE(entry.path().filename().string());
        RgbPicture expected;
        ASSERT_TRUE(ReadPnm(std::filesystem::path(entry.path()).replace_extension(".ppm").string(), &expected));
        ImageHandle image = Read(entry.path().string());
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(ImageToRgb(image) == expected);
        MemFree(image);
        ++files;
    }
    // With an empty directory the loop would check nothing and the test would pass.
    EXPECT_GT(files, 0);
}

TEST_F(TgaTest, DamagedFilesGetTheirErrorCodes) {
    // A file of 32 bytes: 18 of header, 2 of ID, 6 of map and 6 pixels. The damage below counts on
    // these offsets: 17 cuts the header, 19 the ID, and 25 leaves the map one byte short.
    const HandMade good{.type = 1, .depth = 8, .mapType = 1, .mapLength = 2, .entryBits = 24, .id = {1, 2}, .map = Bgr({1, 2}), .data = {0, 1, 0, 1, 0, 1}};
    const Bytes file = good.Build();
    struct Case {
        const char* what;
        // Works on a fresh copy each time. Cutting data gives a read error and a field out of
        // range a format error; a map the image type does not use must still be complete.
        std::function<void(Bytes&)> damage;
        ErrorCode code;
    } cases[] = {
        {"short header", [](Bytes& f) { f.resize(17); }, ERR_READ_FILE},
        {"short ID", [](Bytes& f) { f.resize(19); }, ERR_READ_FILE},
        {"short map", [](Bytes& f) { f.resize(20 + 5); }, ERR_READ_FILE},
        {"short unused map", [](Bytes& f) { f[2] = 3; f.resize(20 + 5); }, ERR_READ_FILE},
        {"width 1", [](Bytes& f) { PutLe16(f, 12, 1); }, ERR_BAD_TGA},
        {"height 0", [](Bytes& f) { PutLe16(f, 14, 0); }, ERR_BAD_TGA},
        {"depth 12", [](Bytes& f) { f[16] = 12; }, ERR_BAD_TGA},
        {"colour-mapped 24-bit pixels", [](Bytes& f) { f[16] = 24; }, ERR_BAD_TGA},
        {"greyscale 16-bit pixels", [](Bytes& f) { f[2] = 3, f[16] = 16; }, ERR_BAD_TGA},
        {"true-colour 8-bit pixels", [](Bytes& f) { f[2] = 10; }, ERR_BAD_TGA},
        {"no image data (type 0)", [](Bytes& f) { f[2] = 0; }, ERR_BAD_TGA},
        {"type 32", [](Bytes& f) { f[2] = 32; }, ERR_BAD_TGA},
        {"type 17", [](Bytes& f) { f[2] = 17; }, ERR_BAD_TGA},
        {"an empty map", [](Bytes& f) { PutLe16(f, 5, 0); }, ERR_BAD_TGA},
        {"a map of 257 entries", [](Bytes& f) { PutLe16(f, 5, 257); }, ERR_BAD_TGA},
    };
    const std::string path = ScratchPath("damaged.tga");
    for (const Case& c : cases) {
        Bytes damaged = file;
        c.damage(damaged);
        WriteFileBytes(path, damaged);
        // Starts as something other than null, so the check below proves that the reader clears
        // the handle itself on failure.
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadTga(nullptr, path.c_str(), &read), c.code) << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
    ImageHandle read = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadTga(nullptr, ScratchPath("absent.tga").c_str(), &read), ERR_OPEN_FILE);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(ReadTga(nullptr, "", &read), ERR_BAD_ARGUMENT);
    // The file at this path is still the last damaged one, so this code shows that the arguments
    // are checked before the content.
    EXPECT_EQ(ReadTga(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(TgaTest, ReportsEachRowAndStopsOnEscape) {
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        ImageHandle image = Picture(40, 30, 24);
        const std::string path = ScratchPath("progress.tga");
        ASSERT_EQ(WriteTga(nullptr, path.c_str(), image, TGA_PIXELS_RGB_24, compress), ERR_NONE);
        MemFree(image);
        ProgressRecorder progress;
        ImageHandle back = Read(path, progress.window());
        ASSERT_NE(back, nullptr);
        MemFree(back);
        std::vector<int> expected{0};
        // Whole-number division as in the reader's reports: rows 1, 2 and 3 of 30 give 3, 6 and
        // 10, and the last gives 100, 31 reports in all.
        for (int row = 0; row < 30; ++row) expected.push_back((row + 1) * 100 / 30);
        EXPECT_EQ(progress.percents(), expected);

        ProgressRecorder aborting;
        // The fifth report asks for the stop.
        aborting.AbortAfter(5);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImage(path.c_str(), &read, READTYPE_TGA, aborting.window(), 0, FALSE), ERR_ABORTED);
        // An aborted read hands out no partly filled image.
        EXPECT_EQ(read, nullptr);
        // No further report may follow the one that aborted.
        EXPECT_EQ(aborting.percents().size(), 5u);
    }
}

TEST_F(TgaTest, ReadingFailsCleanlyWhenMemoryRunsOut) {
    ImageHandle image = Picture(30, 30, 8);
    const std::string path = ScratchPath("memory.tga");
    ASSERT_EQ(WriteTga(nullptr, path.c_str(), image, TGA_PIXELS_MAPPED_8, true), ERR_NONE);
    MemFree(image);
    // The image and the read buffer.
    for (long successes = 0; successes < 2; ++successes) {
        // Lets that many allocations succeed and fails the next: with 0 the first fails, with 1
        // the second.
        HeapFailAfter(successes);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadTga(nullptr, path.c_str(), &read), ERR_OUT_OF_MEMORY) << successes;
        EXPECT_EQ(read, nullptr);
        // Lifted inside the loop, so that each round sets its own limit from a clean start.
        HeapClearLimits();
    }
    // Two allocations are enough for a full read. If the reader comes to need another, this number
    // and the loop bound above must both change.
    HeapFailAfter(2);
    ImageHandle read = nullptr;
    EXPECT_EQ(ReadTga(nullptr, path.c_str(), &read), ERR_NONE);
    HeapClearLimits();
    MemFree(read);
}

TEST_F(TgaTest, AFailedOrRefusedWriteLeavesNoFile) {
    // 200 * 200 * 3 = 120000 bytes of pixels, well over the file size limit used below.
    ImageHandle rgb = Picture(200, 200, 24);
    ImageHandle eight = Picture(20, 20, 8);
    ImageHandle four = Picture(20, 20, 4);
    // 70000 does not fit the 16-bit width field of the header, so the writer has to refuse it.
    ImageHandle wide = MakeTestImage(70000, 2, 8, [](int, int) { return 0u; }, TestPalette);
    const std::string path = ScratchPath("failed.tga");
    {
        // Lives only to the end of this block; the later writes must not run under the limit.
        FileSizeLimit limit(50000);  // the disk fills up in the middle of the pixels
        EXPECT_EQ(WriteTga(nullptr, path.c_str(), rgb, TGA_PIXELS_RGB_24, false), ERR_WRITE_FILE);
    }
    EXPECT_FALSE(FileExists(path));
    {
        ProgressRecorder progress;
        progress.AbortAfter(3);
        EXPECT_EQ(WriteTga(progress.window(), path.c_str(), rgb, TGA_PIXELS_RGB_24, true), ERR_ABORTED);
        // The writer stops at the report that aborts it, before any further row is reported.
        EXPECT_EQ(progress.percents().size(), 3u);
    }
    // An abort must remove the part already written, just as a failed write does.
    EXPECT_FALSE(FileExists(path));
    // Not even one allocation is allowed, and the file must be gone or never made.
    HeapFailAfter(0);  // the output buffer
    EXPECT_EQ(WriteTga(nullptr, path.c_str(), eight, TGA_PIXELS_MAPPED_8, false), ERR_OUT_OF_MEMORY);
    HeapClearLimits();
    EXPECT_FALSE(FileExists(path));
    // The directory does not exist, so the failure comes from creating the file and has its own
    // code.
    EXPECT_EQ(WriteTga(nullptr, ScratchPath("no/such/dir.tga").c_str(), rgb, TGA_PIXELS_RGB_24, false), ERR_CREATE_FILE);
    struct Refused {
        ImageHandle image;
        int kind;
    } refused[] = {
        {rgb, TGA_PIXELS_MAPPED_8}, {eight, TGA_PIXELS_RGB_16}, {eight, TGA_PIXELS_RGB_24}, {four, TGA_PIXELS_MAPPED_8},
        {rgb, 3},  {rgb, -1},  {wide, TGA_PIXELS_MAPPED_8},  {nullptr, TGA_PIXELS_RGB_24},
    };
    // The pairs mix an image depth with the wrong pixel kind, a kind outside the known ones, a
    // width over 65535 and a null image. Each is refused without leaving a file, which can be
    // checked because the failures above left none either.
    for (const Refused& r : refused) {
        EXPECT_EQ(WriteTga(nullptr, path.c_str(), r.image, r.kind, true), ERR_BAD_ARGUMENT) << r.kind;
        EXPECT_FALSE(FileExists(path));
    }
    EXPECT_EQ(WriteTga(nullptr, "", rgb, TGA_PIXELS_RGB_24, false), ERR_BAD_ARGUMENT);
    for (ImageHandle image : {rgb, eight, four, wide}) {
        // After all the failed and refused calls no lock may remain, whichever way the writer
        // left.
        EXPECT_EQ(MemLockCount(image), 0);
        MemFree(image);
    }
}

// SaveImageFile picks the pixel kind from the image's depth and the compression from the
// sub-format. It is checked against a direct WriteTga call, so the layout tests above hold for
// saved files as well.
TEST_F(TgaTest, SavingWritesEightBitsMappedAndTheRestAsTwentyFourBits) {
    struct Case {
        int bits;
        int subformat;
        int kind;  // the writer call it stands for; -1: refused
    } cases[] = {
        {8, SAVE_TGA_COMPRESSED, TGA_PIXELS_MAPPED_8}, {8, SAVE_TGA_UNCOMPRESSED, TGA_PIXELS_MAPPED_8},
        {24, SAVE_TGA_COMPRESSED, TGA_PIXELS_RGB_24},  {24, SAVE_TGA_UNCOMPRESSED, TGA_PIXELS_RGB_24},
        {4, SAVE_TGA_COMPRESSED, -1},                  {1, SAVE_TGA_UNCOMPRESSED, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, sub-format " << c.subformat);
        ImageHandle image = Picture(33, 7, c.bits);
        const std::string saved = ScratchPath("saved.tga"), direct = ScratchPath("direct.tga");
        // Otherwise the file saved by an earlier case would make the refused ones look as if they
        // had written something.
        std::remove(saved.c_str());
        const ErrorCode code = SaveImageFile(nullptr, saved.c_str(), image, SAVE_TYPE_TGA, c.subformat);
        if (c.kind < 0) {
            EXPECT_EQ(code, ERR_BAD_ARGUMENT);
            EXPECT_FALSE(FileExists(saved));
        } else {
            ASSERT_EQ(code, ERR_NONE);
            ASSERT_EQ(WriteTga(nullptr, direct.c_str(), image, c.kind, c.subformat == SAVE_TGA_COMPRESSED), ERR_NONE);
            // Equal byte for byte, which also catches a wrong compression choice that would decode
            // to the same pixels.
            EXPECT_EQ(ReadFileBytes(saved), ReadFileBytes(direct));
        }
        MemFree(image);
    }
}

}  // namespace
