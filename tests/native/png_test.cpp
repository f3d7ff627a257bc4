// PNG files: every depth through the writer and the reader, hand-made files
// of each colour type, depth, filter, interlacing and transparency, damaged
// and hostile files (CRCs, truncation, sizes no image can hold, data that
// inflate past the declared size), progress, aborts, memory and failed writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/png.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

typedef std::vector<uint8_t> Bytes;

uint32_t TestPalette(int i) { return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256; }

// Pixels that do not compress much, for files of many pieces.
ImageHandle Noise(int width, int height) {
    return MakeTestImage(width, height, 24,
                         [](int x, int y) -> uint32_t { return ((uint32_t)x * 2654435761u ^ (uint32_t)y * 40503u * 2246822519u) >> 8; },
                         TestPalette);
}

ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) -> uint32_t {
                             if (bits == 24) return (uint32_t)(x * 4 % 256) << 16 | (uint32_t)(y * 7 % 256) << 8 | ((x ^ y) & 255);
                             return (uint32_t)((x / 3 + y) % (1 << bits));
                         },
                         TestPalette);
}

void PutBe32(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((uint8_t)(value >> shift));
}

void AppendChunk(Bytes& file, const char* type, const Bytes& data, bool damageCrc = false) {
    PutBe32(file, (uint32_t)data.size());
    const size_t typeAt = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    uLong crc = crc32(0, file.data() + typeAt, (uInt)(4 + data.size()));
    PutBe32(file, (uint32_t)crc ^ (damageCrc ? 1u : 0u));
}

Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound((uLong)raw.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), (uLong)raw.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

// A PNG file built by hand: the header's fields, optional palette and
// transparency chunks, and the rows (each with its filter type byte) deflated
// into `idatChunks` IDAT chunks.
struct HandMade {
    uint32_t width = 3;
    uint32_t height = 2;
    uint8_t depth = 8;
    uint8_t colorType = 2;
    uint8_t interlace = 0;
    Bytes palette;
    Bytes transparency;
    Bytes raw;             // the unfiltered-or-filtered rows with their type bytes
    Bytes compressed;      // used instead of deflating `raw` when not empty
    int idatChunks = 1;
    bool iend = true;

    Bytes Build() const {
        Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        Bytes ihdr;
        PutBe32(ihdr, width);
        PutBe32(ihdr, height);
        ihdr.insert(ihdr.end(), {depth, colorType, 0, 0, interlace});
        AppendChunk(file, "IHDR", ihdr);
        AppendChunk(file, "tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
        if (!palette.empty()) AppendChunk(file, "PLTE", palette);
        if (!transparency.empty()) AppendChunk(file, "tRNS", transparency);
        const Bytes data = compressed.empty() ? Deflate(raw) : compressed;
        const size_t part = (data.size() + idatChunks - 1) / idatChunks;
        for (size_t at = 0; at < data.size(); at += part)
            AppendChunk(file, "IDAT", Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + part)));
        if (iend) AppendChunk(file, "IEND", {});
        return file;
    }
};

RgbPicture Rgb(int width, int height, std::initializer_list<uint32_t> topRowFirst) {
    RgbPicture picture{width, height, {}};
    for (uint32_t color : topRowFirst) picture.rgb.insert(picture.rgb.end(), {(uint8_t)(color >> 16), (uint8_t)(color >> 8), (uint8_t)color});
    return picture;
}

class PngTest : public ManagedHandleTest {
protected:
    void SetUp() override {
        ManagedHandleTest::SetUp();
        previousHandler_ = SetMessageBoxHandler(testsupport::QuietMessageBox);
    }
    void TearDown() override {
        SetMessageBoxHandler(previousHandler_);
        ManagedHandleTest::TearDown();
    }
    ImageHandle Read(const std::string& path, ErrorCode code = ERR_NONE, HWND progress = nullptr) {
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_PNG, progress, 0, FALSE), code) << path;
        if (code != ERR_NONE) {
            EXPECT_EQ(image, nullptr);
        }
        return image;
    }
    std::string Write(const Bytes& bytes, const std::string& name = "handmade.png") {
        const std::string path = ScratchPath(name);
        WriteFileBytes(path, bytes);
        return path;
    }
    RgbPicture PictureOf(const HandMade& file) {
        ImageHandle image = Read(Write(file.Build()));
        if (!image) return RgbPicture{};
        RgbPicture picture = ImageToRgb(image);
        MemFree(image);
        return picture;
    }
    WORD DepthOf(const HandMade& file) {
        ImageHandle image = Read(Write(file.Build()));
        if (!image) return 0;
        BITMAPINFOHEADER header;
        GetImageHeader(image, &header);
        MemFree(image);
        return header.biBitCount;
    }

private:
    MessageBoxHandler previousHandler_ = nullptr;
};

TEST_F(PngTest, EveryDepthReadsBackAsWritten) {
    for (int bits : {1, 4, 8, 24}) {
        for (int width : {1, 7, 13, 64, 201}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            ImageHandle image = Picture(width, 9, bits);
            const std::string path = ScratchPath("roundtrip.png");
            ASSERT_EQ(WritePng(nullptr, path.c_str(), image), ERR_NONE);
            EXPECT_EQ(MemLockCount(image), 0);
            ImageHandle back = Read(path);
            ASSERT_NE(back, nullptr);
            BITMAPINFOHEADER header;
            GetImageHeader(back, &header);
            EXPECT_EQ(header.biBitCount, bits);
            EXPECT_TRUE(ImageToRgb(back) == ImageToRgb(image));
            MemFree(back);
            MemFree(image);
        }
    }
}

// The writer's file: signature, IHDR of the depth (palette for up to 8 bits,
// RGB for 24), the full table as PLTE, and IEND last.
TEST_F(PngTest, WrittenHeaderAndPalette) {
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        ImageHandle image = Picture(5, 3, bits);
        const std::string path = ScratchPath("header.png");
        ASSERT_EQ(WritePng(nullptr, path.c_str(), image), ERR_NONE);
        MemFree(image);
        const Bytes file = ReadFileBytes(path);
        ASSERT_GT(file.size(), 45u);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
        EXPECT_EQ(file[24], bits == 24 ? 8 : bits);
        EXPECT_EQ(file[25], bits == 24 ? 2 : 3);
        if (bits != 24) {
            EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "PLTE");
            EXPECT_EQ((file[33] << 24 | file[34] << 16 | file[35] << 8 | file[36]), 3 << bits);
            EXPECT_EQ(file[41 + 3], (uint8_t)(TestPalette(1) >> 16));
        }
        EXPECT_EQ(std::string(file.end() - 8, file.end() - 4), "IEND");
    }
}

// Greys of every depth become the image depth the reader promises, with the
// levels spread from black to white; 16-bit samples are rounded to 8 bits.
TEST_F(PngTest, GreyOfEveryDepth) {
    struct Case {
        uint8_t depth;
        Bytes row;  // one row of 4 pixels, filter 0
        WORD bits;
        std::initializer_list<uint32_t> picture;
    } cases[] = {
        {1, {0, 0xA0}, 1, {0xFFFFFF, 0, 0xFFFFFF, 0}},
        {2, {0, 0x1B}, 4, {0, 0x555555, 0xAAAAAA, 0xFFFFFF}},
        {4, {0, 0x0F, 0x79}, 4, {0, 0xFFFFFF, 0x777777, 0x999999}},
        {8, {0, 0, 1, 128, 255}, 8, {0, 0x010101, 0x808080, 0xFFFFFF}},
        {16, {0, 0, 0, 0, 128, 0x80, 0x80, 0xFF, 0xFF}, 8, {0, 0, 0x808080, 0xFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.depth);
        HandMade file;
        file.width = 4;
        file.height = 1;
        file.colorType = 0;
        file.depth = c.depth;
        file.raw = c.row;
        EXPECT_EQ(DepthOf(file), c.bits);
        EXPECT_TRUE(PictureOf(file) == Rgb(4, 1, c.picture));
    }
}

// Alpha is composited over white: full coverage keeps the colour, none gives
// white, half gives the mean (rounded).
TEST_F(PngTest, AlphaIsCompositedOverWhite) {
    HandMade rgba;
    rgba.width = 3;
    rgba.height = 1;
    rgba.colorType = 6;
    rgba.raw = {0, 10, 20, 30, 255, 10, 20, 30, 0, 0, 100, 200, 128};
    EXPECT_EQ(DepthOf(rgba), 24);
    EXPECT_TRUE(PictureOf(rgba) == Rgb(3, 1, {0x0A141E, 0xFFFFFF, 0x7FB1E3}));

    HandMade rgba16 = rgba;
    rgba16.depth = 16;
    rgba16.raw = {0, 0, 10, 0, 20, 0, 30, 0xFF, 0xFF, 0, 10, 0, 20, 0, 30, 0, 0, 0, 0, 100, 100, 200, 200, 0x80, 0x80};
    EXPECT_TRUE(PictureOf(rgba16) == Rgb(3, 1, {0x000000, 0xFFFFFF, 0x7FB1E3}));

    HandMade greyAlpha;
    greyAlpha.width = 3;
    greyAlpha.height = 1;
    greyAlpha.colorType = 4;
    greyAlpha.raw = {0, 40, 255, 40, 0, 100, 128};
    EXPECT_EQ(DepthOf(greyAlpha), 8);
    EXPECT_TRUE(PictureOf(greyAlpha) == Rgb(3, 1, {0x282828, 0xFFFFFF, 0xB1B1B1}));
}

// The transparency chunk: palette alphas mix the entries with white; a grey
// or RGB key turns exactly that colour white (compared at the file's depth).
TEST_F(PngTest, TransparencyChunkOfEachKind) {
    HandMade palette;
    palette.width = 4;
    palette.height = 1;
    palette.colorType = 3;
    palette.depth = 2;
    palette.palette = {10, 20, 30, 200, 100, 0, 0, 0, 255};
    palette.transparency = {255, 0};
    palette.raw = {0, 0x1B};  // indices 0, 1, 2, 3 (3 is past the palette: black)
    EXPECT_EQ(DepthOf(palette), 4);
    EXPECT_TRUE(PictureOf(palette) == Rgb(4, 1, {0x0A141E, 0xFFFFFF, 0x0000FF, 0}));

    HandMade grey;
    grey.width = 3;
    grey.height = 1;
    grey.colorType = 0;
    grey.transparency = {0, 7};
    grey.raw = {0, 7, 8, 6};
    EXPECT_TRUE(PictureOf(grey) == Rgb(3, 1, {0xFFFFFF, 0x080808, 0x060606}));

    HandMade grey16 = grey;
    grey16.depth = 16;
    grey16.transparency = {0x12, 0x34};
    grey16.raw = {0, 0x12, 0x34, 0x12, 0x35, 0, 0};
    EXPECT_TRUE(PictureOf(grey16) == Rgb(3, 1, {0xFFFFFF, 0x121212, 0}));

    HandMade rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.transparency = {0, 1, 0, 2, 0, 3};
    rgb.raw = {0, 1, 2, 3, 1, 2, 4};
    EXPECT_TRUE(PictureOf(rgb) == Rgb(2, 1, {0xFFFFFF, 0x010204}));
}

// Each filter type restores its row (the Paeth and average predictors need
// the row above and the pixel to the left).
TEST_F(PngTest, EachFilterType) {
    HandMade file;
    file.width = 3;
    file.height = 2;
    file.colorType = 0;
    // Top row 10 20 30, bottom row 15 25 35, bottom filtered with each type.
    const Bytes top = {10, 20, 30}, bottom = {15, 25, 35};
    const Bytes filtered[5] = {
        {15, 25, 35},
        {15, 10, 10},
        {5, 5, 5},
        {(uint8_t)(15 - 5), (uint8_t)(25 - (15 + 20) / 2), (uint8_t)(35 - (25 + 30) / 2)},
        {5, 5, 5},  // Paeth picks the byte above: a + b - c is nearest to b here
    };
    for (uint8_t type = 0; type < 5; ++type) {
        SCOPED_TRACE((int)type);
        file.raw = {0};
        file.raw.insert(file.raw.end(), top.begin(), top.end());
        file.raw.push_back(type);
        file.raw.insert(file.raw.end(), filtered[type].begin(), filtered[type].end());
        EXPECT_TRUE(PictureOf(file) == Rgb(3, 2, {0x0A0A0A, 0x141414, 0x1E1E1E, 0x0F0F0F, 0x191919, 0x232323}));
    }
    file.raw[4] = 5;  // no such filter
    Read(Write(file.Build()), ERR_BAD_PNG);
}

// An interlaced image of every size up to 9 x 9 (some passes empty) gives the
// pixels of the same image without interlacing.
TEST_F(PngTest, InterlacedImagesOfEverySmallSize) {
    for (uint32_t width = 1; width <= 9; ++width) {
        for (uint32_t height = 1; height <= 9; ++height) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            auto pixel = [](uint32_t x, uint32_t y) { return (uint8_t)(x * 16 + y); };
            HandMade plain;
            plain.width = width;
            plain.height = height;
            plain.colorType = 0;
            for (uint32_t y = 0; y < height; ++y) {
                plain.raw.push_back(0);
                for (uint32_t x = 0; x < width; ++x) plain.raw.push_back(pixel(x, y));
            }
            HandMade interlaced = plain;
            interlaced.interlace = 1;
            interlaced.raw.clear();
            const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
            for (const auto& pass : passes) {
                if (width <= (uint32_t)pass[0] || height <= (uint32_t)pass[1]) continue;
                for (uint32_t y = pass[1]; y < height; y += pass[3]) {
                    interlaced.raw.push_back(1);  // Sub: each byte less the one before
                    uint8_t left = 0;
                    for (uint32_t x = pass[0]; x < width; x += pass[2]) {
                        interlaced.raw.push_back((uint8_t)(pixel(x, y) - left));
                        left = pixel(x, y);
                    }
                }
            }
            const RgbPicture expected = PictureOf(plain);
            EXPECT_TRUE(PictureOf(interlaced) == expected);
        }
    }
}

// The image data may be split over any number of IDAT chunks; a file whose
// IEND is missing behind complete data loses nothing.
TEST_F(PngTest, DataSplitOverChunksAndAMissingEnd) {
    HandMade file;
    file.width = 40;
    file.height = 30;
    for (uint32_t y = 0; y < 30; ++y) {
        file.raw.push_back(0);
        for (uint32_t x = 0; x < 120; ++x) file.raw.push_back((uint8_t)(x * y));
    }
    const RgbPicture whole = PictureOf(file);
    ASSERT_EQ(whole.width, 40);
    for (int chunks : {2, 7, 50}) {
        file.idatChunks = chunks;
        EXPECT_TRUE(PictureOf(file) == whole) << chunks;
    }
    file.iend = false;
    EXPECT_TRUE(PictureOf(file) == whole);
}

TEST_F(PngTest, DamagedFilesGetTheirErrorCodes) {
    HandMade good;
    good.width = 20;
    good.height = 10;
    for (uint32_t y = 0; y < 10; ++y) {
        good.raw.push_back(0);
        for (uint32_t x = 0; x < 60; ++x) good.raw.push_back((uint8_t)(x + y * 3));
    }
    good.idatChunks = 2;
    const Bytes file = good.Build();
    ImageHandle fine = Read(Write(file));
    ASSERT_NE(fine, nullptr);
    MemFree(fine);

    auto damaged = [&](const std::function<void(Bytes&)>& damage) {
        Bytes copy = file;
        damage(copy);
        return copy;
    };
    auto chunkAt = [&](const Bytes& bytes, const char* type) {
        for (size_t at = 8; at + 8 <= bytes.size();) {
            if (std::memcmp(&bytes[at + 4], type, 4) == 0) return at;
            at += 12 + (bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
        }
        return (size_t)0;
    };
    const size_t idat = chunkAt(file, "IDAT");
    const size_t text = chunkAt(file, "tEXt");
    const size_t end = chunkAt(file, "IEND");
    ASSERT_TRUE(idat && text && end);
    HandMade wrongSize = good;
    wrongSize.height = 11;  // one row more than the data hold: the stream ends first
    HandMade noPalette = good;
    noPalette.colorType = 3;
    noPalette.depth = 8;
    HandMade badDepth = good;
    badDepth.depth = 4;  // RGB has 8 and 16 only
    HandMade badInterlace = good;
    badInterlace.interlace = 2;
    Bytes truncatedStream = Deflate(good.raw);
    truncatedStream.resize(truncatedStream.size() - 6);  // the last bits and the check value
    HandMade cutStream = good;
    cutStream.compressed = truncatedStream;
    Bytes badCheck = Deflate(good.raw);
    badCheck.back() ^= 1;
    HandMade checkFails = good;
    checkFails.compressed = badCheck;
    HandMade garbage = good;
    garbage.compressed = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};

    struct Case {
        const char* what;
        Bytes bytes;
        ErrorCode code;
    } cases[] = {
        {"empty", {}, ERR_READ_FILE},
        {"short signature", Bytes(file.begin(), file.begin() + 5), ERR_READ_FILE},
        {"short header", Bytes(file.begin(), file.begin() + 20), ERR_READ_FILE},
        {"bad signature", damaged([](Bytes& b) { b[1] = 'Q'; }), ERR_BAD_PNG},
        {"header CRC", damaged([](Bytes& b) { b[29] ^= 1; }), ERR_BAD_PNG},
        {"text CRC", damaged([&](Bytes& b) { b[text + 8] ^= 1; }), ERR_BAD_PNG},
        {"data CRC", damaged([&](Bytes& b) { b[idat + 9] ^= 1; }), ERR_BAD_PNG},
        {"end CRC", damaged([&](Bytes& b) { b[end + 9] ^= 1; }), ERR_BAD_PNG},
        {"cut inside the data", Bytes(file.begin(), file.begin() + idat + 20), ERR_UNEXPECTED_EOF},
        {"cut before the data", Bytes(file.begin(), file.begin() + idat), ERR_UNEXPECTED_EOF},
        {"cut inside the end", Bytes(file.begin(), file.end() - 2), ERR_UNEXPECTED_EOF},
        {"unknown critical chunk", damaged([&](Bytes& b) { b[text + 4] = 'T'; }), ERR_BAD_PNG},
        {"chunk longer than 2^31 - 1", damaged([&](Bytes& b) { b[text] = 0x80; }), ERR_BAD_PNG},
        {"stream ends early", wrongSize.Build(), ERR_BAD_PNG},
        {"stream cut short", cutStream.Build(), ERR_BAD_PNG},
        {"stream check", checkFails.Build(), ERR_BAD_PNG},
        {"not deflate data", garbage.Build(), ERR_BAD_PNG},
        {"palette type without palette", noPalette.Build(), ERR_NO_COLOR_MAP},
        {"bad depth", badDepth.Build(), ERR_BAD_PNG},
        {"bad interlace", badInterlace.Build(), ERR_BAD_PNG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read(Write(c.bytes), c.code);
    }
    // A file without image data at all.
    Bytes headerOnly(file.begin(), file.begin() + 33);
    AppendChunk(headerOnly, "IEND", {});
    Read(Write(headerOnly), ERR_NO_IMAGE_DATA);
    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadPng(nullptr, ScratchPath("no-such-file.png").c_str(), &image), ERR_OPEN_FILE);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(ReadPng(nullptr, "", &image), ERR_BAD_ARGUMENT);
}

// A header of 100000 x 100000 is refused before anything but the read buffer
// is allocated; data that inflate past the declared size (a few kilobytes
// that would give a hundred megabytes) are refused at the first byte too
// many, in a heap of 2 MB.
TEST_F(PngTest, HostileSizesAreRefusedWithBoundedMemory) {
    for (uint8_t colorType : {0, 2, 6}) {
        HandMade huge;
        huge.width = huge.height = 100000;
        huge.colorType = colorType;
        huge.raw = {0, 0, 0, 0, 0};
        const std::string path = Write(huge.Build());
        HeapSetCapacity(1 << 20, 1 << 20);
        Read(path, ERR_BAD_PNG);
        HeapClearLimits();
    }
    HandMade wide;  // 2^31 - 1 bytes in a row: no pair of row buffers for it
    wide.width = 0x7FFFFFFF;
    wide.height = 1;
    wide.colorType = 0;
    wide.raw = {0};
    Read(Write(wide.Build()), ERR_BAD_PNG);
    HandMade tooWide = wide;
    tooWide.width = 0x80000000u;
    Read(Write(tooWide.Build()), ERR_BAD_PNG);

    HandMade bomb;
    bomb.width = 16;
    bomb.height = 16;
    bomb.colorType = 0;
    bomb.raw.assign(100u << 20, 0);
    bomb.compressed = Deflate(bomb.raw);
    bomb.raw.clear();
    ASSERT_LT(bomb.compressed.size(), 200000u);
    const std::string path = Write(bomb.Build(), "bomb.png");
    HeapSetCapacity(2 << 20, 2 << 20);
    const uint64_t callsBefore = HeapAllocationCalls();
    Read(path, ERR_BAD_PNG);
    EXPECT_LT(HeapAllocationCalls() - callsBefore, 10u);
    HeapClearLimits();
}

TEST_F(PngTest, ReportsProgressAndStopsOnEscape) {
    ImageHandle image = Noise(300, 200);
    const std::string path = ScratchPath("progress.png");
    {
        ProgressRecorder progress;
        ASSERT_EQ(WritePng(progress.window(), path.c_str(), image), ERR_NONE);
        const std::vector<int> percents = progress.percents();
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.front(), 0);
        EXPECT_EQ(percents.back(), 100);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    }
    ASSERT_GT(ReadFileBytes(path).size(), 3 * 10240u);  // several pieces to read
    {
        ProgressRecorder progress;
        ImageHandle back = Read(path, ERR_NONE, progress.window());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(ImageToRgb(back) == ImageToRgb(image));
        MemFree(back);
        const std::vector<int> percents = progress.percents();
        ASSERT_GE(percents.size(), 4u);
        EXPECT_EQ(percents.front(), 0);
        EXPECT_EQ(percents.back(), 100);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    }
    {
        ProgressRecorder aborting;
        aborting.AbortAfter(3);
        Read(path, ERR_ABORTED, aborting.window());
        EXPECT_EQ(aborting.percents().size(), 3u);
    }
    const Bytes before = ReadFileBytes(path);
    {
        ProgressRecorder aborting;
        aborting.AbortAfter(5);
        EXPECT_EQ(WritePng(aborting.window(), path.c_str(), image), ERR_ABORTED);
    }
    EXPECT_EQ(ReadFileBytes(path), before) << "an aborted write replaced the file";
    MemFree(image);
}

TEST_F(PngTest, ReadingFailsCleanlyWhenMemoryRunsOut) {
    ImageHandle image = Picture(30, 30, 8);
    const std::string path = ScratchPath("memory.png");
    ASSERT_EQ(WritePng(nullptr, path.c_str(), image), ERR_NONE);
    MemFree(image);
    for (long successes = 0;; ++successes) {
        ASSERT_LT(successes, 20);
        HeapFailAfter(successes);
        ImageHandle read = reinterpret_cast<ImageHandle>(1);
        const ErrorCode code = ReadPng(nullptr, path.c_str(), &read);
        HeapClearLimits();
        if (code == ERR_NONE) {
            ASSERT_NE(read, nullptr);
            MemFree(read);
            EXPECT_GE(successes, 5);  // read buffer, image, rows, piece, the inflater's two blocks
            break;
        }
        EXPECT_EQ(code, ERR_OUT_OF_MEMORY) << successes;
        EXPECT_EQ(read, nullptr);
    }
}

TEST_F(PngTest, AFailedOrRefusedWriteLeavesNoFile) {
    ImageHandle rgb = Noise(400, 300);
    ImageHandle eight = Picture(20, 20, 8);
    const std::string path = ScratchPath("failed.png");
    std::filesystem::remove(path);
    {
        FileSizeLimit limit(20000);  // the disk fills up in the middle of the data
        EXPECT_EQ(WritePng(nullptr, path.c_str(), rgb), ERR_WRITE_FILE);
    }
    EXPECT_FALSE(FileExists(path));
    for (long successes = 0; successes < 3; ++successes) {
        HeapFailAfter(successes);
        EXPECT_EQ(WritePng(nullptr, path.c_str(), eight), ERR_OUT_OF_MEMORY) << successes;
        HeapClearLimits();
        EXPECT_FALSE(FileExists(path));
    }
    EXPECT_EQ(WritePng(nullptr, ScratchPath("no/such/dir.png").c_str(), rgb), ERR_CREATE_FILE);
    EXPECT_EQ(WritePng(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
    EXPECT_EQ(WritePng(nullptr, "", rgb), ERR_BAD_ARGUMENT);
    {
        // A header that claims more rows than the block holds.
        MemLockGuard lock(eight);
        lock.as<BITMAPINFOHEADER>()->biHeight = 2000;
    }
    EXPECT_EQ(WritePng(nullptr, path.c_str(), eight), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(path));
    for (ImageHandle image : {rgb, eight}) {
        EXPECT_EQ(MemLockCount(image), 0);
        MemFree(image);
    }
}

// PNG is the save type after the specified ones: any depth as it is, no
// sub-formats, the ".png" extension, and the same file as WritePng.
TEST_F(PngTest, SavedAsTheTypeAfterTheSpecifiedOnes) {
    const SaveType* type = FindSaveType(SAVE_TYPE_PNG);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(SAVE_TYPE_PNG, 20);
    EXPECT_STREQ(type->extension, ".png");
    EXPECT_EQ(SaveSubformatCount(*type), 0);
    EXPECT_EQ(SaveTypeOfPath("c:\\photos\\Sunset.PNG"), type);
    EXPECT_EQ(GetReadType("PNG"), READTYPE_PNG);
    EXPECT_EQ(GetReadTypeOfPath("/tmp/x.png"), READTYPE_PNG);
    for (int bits : {1, 4, 8, 24}) {
        ImageHandle image = Picture(9, 4, bits);
        const std::string direct = ScratchPath("direct.png"), saved = ScratchPath("saved.png");
        ASSERT_EQ(WritePng(nullptr, direct.c_str(), image), ERR_NONE);
        ASSERT_EQ(SaveImageFile(nullptr, saved.c_str(), image, SAVE_TYPE_PNG, 0), ERR_NONE);
        EXPECT_EQ(ReadFileBytes(saved), ReadFileBytes(direct));
        MemFree(image);
    }
}

}  // namespace
