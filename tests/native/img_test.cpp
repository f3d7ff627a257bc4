// GEM paint images: planes to depths and the grey ramp, the order of the
// planes, every item (cut at the plane line's end), repeated scan lines, the
// writer's header and items, round trips, damaged and truncated files.
#include <gtest/gtest.h>

#include <cstring>

#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/img.h"
#include "thumbkp/formats/readimage.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void PutBe16(Bytes& bytes, size_t offset, uint16_t value) {
    bytes[offset] = (uint8_t)(value >> 8);
    bytes[offset + 1] = (uint8_t)value;
}

// A file of the given header and body (the pixel size 85 by 85).
Bytes ImgFile(int planes, int patternBytes, int width, int height, const Bytes& body, int headerWords = 8) {
    Bytes file(2 * (size_t)headerWords, 0);
    const uint16_t fields[8] = {1, (uint16_t)headerWords, (uint16_t)planes, (uint16_t)patternBytes, 85, 85,
                                (uint16_t)width, (uint16_t)height};
    for (size_t index = 0; index < 8; ++index) PutBe16(file, 2 * index, fields[index]);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

class ImgTest : public ManagedHandleTest {
protected:
    // Reads the bytes as a file through ReadImage; the view of what came.
    imagingtest::ImageView ReadBytes(const Bytes& file, ErrorCode expected = ERR_NONE) {
        const std::string path = ScratchPath("made.img");
        WriteFileBytes(path, file);
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_IMG, nullptr, 0, FALSE), expected);
        imagingtest::ImageView view;
        if (image) {
            view = imagingtest::View(image);
            MemFree(image);
        }
        return view;
    }
};

uint32_t Grey(const RGBQUAD& color) {
    EXPECT_EQ(color.rgbRed, color.rgbGreen);
    EXPECT_EQ(color.rgbRed, color.rgbBlue);
    return color.rgbRed;
}

TEST_F(ImgTest, PlanesGiveDepthsOverAGreyRamp) {
    struct Case {
        int planes;
        DWORD depth;
        std::vector<uint32_t> greys;  // the first entries; the rest up to the full table black
    } cases[] = {
        {1, 1, {0, 255}},
        {2, 4, {0, 64, 128, 255}},
        {3, 4, {0, 32, 64, 96, 128, 160, 192, 255}},
        {4, 4, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 255}},
        {5, 8, {}},
        {8, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planes);
        Bytes body;
        for (int plane = 0; plane < c.planes; ++plane) body.push_back(0x01);  // one clear byte a plane
        const imagingtest::ImageView view = ReadBytes(ImgFile(c.planes, 1, 8, 1, body));
        ASSERT_EQ(view.bits(), c.depth);
        std::vector<uint32_t> greys = c.greys;
        const DWORD levels = 1u << c.planes;
        if (greys.empty())
            for (DWORD j = 0; j < levels; ++j) greys.push_back(j == levels - 1 ? 255 : j * (256 / levels));
        for (DWORD j = 0; j < (1u << c.depth); ++j) EXPECT_EQ(Grey(view.color(j)), j < greys.size() ? greys[j] : 0) << j;
        // No ink in any plane: the last entry, white.
        EXPECT_EQ(view.pixel(0, 0), levels - 1);
    }
}

TEST_F(ImgTest, UpToFourPlanesTheFirstIsTheLowestBitFromFiveTheHighest) {
    // Plane k leaves only pixel k without ink, so only pixel k has that plane's bit.
    for (int planes : {2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(planes);
        Bytes body;
        for (int plane = 0; plane < planes; ++plane) body.insert(body.end(), {0x80, 1, (uint8_t)~(0x80 >> plane)});
        const imagingtest::ImageView view = ReadBytes(ImgFile(planes, 1, 8, 1, body));
        for (int x = 0; x < 8; ++x) {
            const uint32_t expected = x >= planes ? 0 : planes <= 4 ? 1u << x : 1u << (planes - 1 - x);
            EXPECT_EQ(view.pixel(x, 0), expected) << x;
        }
    }
}

TEST_F(ImgTest, EveryItemIsCutAtThePlaneLinesEnd) {
    // One plane of 5 bytes, patterns of 2 bytes; ink (a set bit) is index 0.
    const Bytes body = {
        0x00, 3, 0xF0, 0x0F,                  // a pattern 3 times: 6 bytes cut to 5
        0x83, 0x05,                           // 3 bytes of ink, 5 clear cut to 2
        0x80, 7, 1, 2, 3, 4, 5, 6, 7,         // 7 literals cut to 5
        0x04, 0x00, 1, 0xAA, 0xBB,            // 4 clear bytes, then a pattern cut to its first byte
        0x85,                                 // all ink
    };
    const imagingtest::ImageView view = ReadBytes(ImgFile(1, 2, 40, 5, body));
    ASSERT_EQ(view.height(), 5u);
    const Bytes expected[5] = {{0x0F, 0xF0, 0x0F, 0xF0, 0x0F},
                               {0x00, 0x00, 0x00, 0xFF, 0xFF},
                               {0xFE, 0xFD, 0xFC, 0xFB, 0xFA},
                               {0xFF, 0xFF, 0xFF, 0xFF, 0x55},
                               {0x00, 0x00, 0x00, 0x00, 0x00}};
    for (DWORD y = 0; y < 5; ++y)
        EXPECT_EQ(Bytes(view.row(4 - y), view.row(4 - y) + 5), expected[y]) << y;
}

TEST_F(ImgTest, ARepeatedScanLineFillsTheRowsBelowItUpToTheLast) {
    // One plane: a line used 3 times, then one used 5 times with 2 rows left.
    imagingtest::ImageView view = ReadBytes(ImgFile(1, 1, 8, 5, {0, 0, 0xFF, 3, 0x80, 1, 0x81, 0, 0, 0xFF, 5, 0x01}));
    ASSERT_EQ(view.height(), 5u);
    for (DWORD y = 0; y < 5; ++y) EXPECT_EQ(view.row(4 - y)[0], y < 3 ? 0x7E : 0xFF) << y;
    // Two planes: the whole scan line is repeated.
    view = ReadBytes(ImgFile(2, 1, 8, 3, {0, 0, 0xFF, 2, 0x80, 1, 0x0F, 0x80, 1, 0x33, 0x81, 0x81}));
    ASSERT_EQ(view.height(), 3u);
    const uint32_t first[8] = {3, 3, 1, 1, 2, 2, 0, 0};
    for (DWORD y = 0; y < 3; ++y)
        for (DWORD x = 0; x < 8; ++x) EXPECT_EQ(view.pixel(x, 2 - y), y < 2 ? first[x] : 0) << x << "," << y;
}

TEST_F(ImgTest, TheWriterHeaderAndItems) {
    // The top row as the file holds it (ink set): FF FF 00 00 00 12 34 34 56 78.
    const uint8_t line[10] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x12, 0x34, 0x34, 0x56, 0x78};
    ImageHandle image = MakeTestImage(
        80, 2, 1, [&](int x, int y) -> uint32_t { return y == 0 ? ((line[x / 8] >> (7 - x % 8)) & 1) ^ 1 : 1; },
        [](int i) { return i ? 0xFFFFFFu : 0u; });
    const std::string path = ScratchPath("items.img");
    ProgressRecorder progress;
    ASSERT_EQ(WriteImg(progress.window(), path.c_str(), image), ERR_NONE);
    EXPECT_EQ(progress.percents(), (std::vector<int>{0, 0, 50, 100}));
    MemFree(image);
    const Bytes file = ReadFileBytes(path);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 16), (Bytes{0, 1, 0, 8, 0, 1, 0, 1, 0, 85, 0, 85, 0, 80, 0, 2}));
    EXPECT_EQ(Bytes(file.begin() + 16, file.end()),
              (Bytes{0x82, 0x03, 0x80, 1, 0x12, 0x00, 2, 0x34, 0x80, 2, 0x56, 0x78, 0x0A}));

    // 130 bytes that never repeat: literals of 127 and 3.
    image = MakeTestImage(1040, 1, 1, [](int x, int) -> uint32_t { return (uint32_t)(((x / 8 * 239) % 256) >> (7 - x % 8)) & 1; },
                          [](int i) { return i ? 0xFFFFFFu : 0u; });
    ASSERT_EQ(WriteImg(nullptr, path.c_str(), image), ERR_NONE);
    MemFree(image);
    const Bytes literals = ReadFileBytes(path);
    ASSERT_EQ(literals.size(), 16u + 2 + 127 + 2 + 3);
    EXPECT_EQ(Bytes(literals.begin() + 16, literals.begin() + 18), (Bytes{0x80, 127}));
    EXPECT_EQ(Bytes(literals.begin() + 145, literals.begin() + 147), (Bytes{0x80, 3}));
}

TEST_F(ImgTest, TheWriterPutsFourPlanesLowestFirstAndEightHighestFirst) {
    for (int bits : {4, 8}) {
        SCOPED_TRACE(bits);
        // Every pixel 1: only the plane of bit 0 has no ink. Two bytes a
        // plane line: one run each.
        ImageHandle image = MakeTestImage(16, 1, bits, [](int, int) { return 1u; }, [](int) { return 0u; });
        const std::string path = ScratchPath("planes.img");
        ASSERT_EQ(WriteImg(nullptr, path.c_str(), image), ERR_NONE);
        MemFree(image);
        const Bytes file = ReadFileBytes(path);
        EXPECT_EQ(file[5], bits);
        Bytes expected(bits, 0x82);
        expected[bits == 4 ? 0 : 7] = 0x02;
        EXPECT_EQ(Bytes(file.begin() + 16, file.end()), expected);
    }
}

TEST_F(ImgTest, EveryDepthComesBackUnchanged) {
    for (int bits : {1, 4, 8}) {
        for (int width : {1, 13, 64, 301}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            // Colours as the reader gives them: black, the ramp, white.
            ImageHandle image = MakeTestImage(
                width, 23, bits, [bits](int x, int y) { return (uint32_t)((x / 5 + y * 3 + (x * y) % 7) % (1 << bits)); },
                [bits](int i) {
                    const int levels = 1 << bits;
                    const uint32_t grey = i == levels - 1 ? 255u : (uint32_t)(i * (256 / levels));
                    return grey * 0x010101u;
                });
            const std::string path = ScratchPath("round.img");
            ASSERT_EQ(WriteImg(nullptr, path.c_str(), image), ERR_NONE);
            ImageHandle back = nullptr;
            ProgressRecorder progress;
            ASSERT_EQ(ReadImage(path.c_str(), &back, READTYPE_IMG, progress.window(), 0, FALSE), ERR_NONE);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(progress.percents().size(), 2u + 23);
            EXPECT_EQ(progress.percents().back(), 100);
            const imagingtest::ImageView ours = imagingtest::View(image), theirs = imagingtest::View(back);
            ASSERT_EQ(theirs.bits(), (DWORD)bits);
            for (DWORD y = 0; y < 23; ++y)
                for (DWORD x = 0; x < (DWORD)width; ++x) ASSERT_EQ(theirs.pixel(x, y), ours.pixel(x, y)) << x << "," << y;
            EXPECT_TRUE(ImageToRgb(back) == ImageToRgb(image));
            MemFree(back);
            MemFree(image);
        }
    }
}

TEST_F(ImgTest, HeadersTheReaderRefuses) {
    const Bytes body = {0x01};
    struct Case {
        const char* what;
        Bytes file;
        ErrorCode code;
    } cases[] = {
        {"version 2", [&] { Bytes f = ImgFile(1, 1, 8, 1, body); PutBe16(f, 0, 2); return f; }(), ERR_BAD_IMG},
        {"header of 7 words", [&] { Bytes f = ImgFile(1, 1, 8, 1, body); PutBe16(f, 2, 7); return f; }(), ERR_BAD_IMG},
        {"header of 10 words", ImgFile(1, 1, 8, 1, body, 10), ERR_BAD_IMG},
        {"no planes", ImgFile(0, 1, 8, 1, body), ERR_BAD_IMG},
        {"9 planes", ImgFile(9, 1, 8, 1, body), ERR_BAD_IMG},
        {"257 planes", ImgFile(257, 1, 8, 1, body), ERR_BAD_IMG},
        {"patterns of 0 bytes", ImgFile(1, 0, 8, 1, body), ERR_BAD_IMG},
        {"width 0", ImgFile(1, 1, 0, 1, body), ERR_BAD_IMG},
        {"height 0", ImgFile(1, 1, 8, 0, body), ERR_BAD_IMG},
        {"short header", Bytes(15, 0), ERR_READ_FILE},
        {"9 words, 17 bytes", [&] { Bytes f = ImgFile(1, 1, 8, 1, {}, 9); f.pop_back(); return f; }(), ERR_READ_FILE},
    };
    const std::string path = ScratchPath("refused.img");
    for (const Case& c : cases) {
        WriteFileBytes(path, c.file);
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImg(nullptr, path.c_str(), &image), c.code) << c.what;
        EXPECT_EQ(image, nullptr) << c.what;
    }
    // A header of 9 words: its last word says nothing.
    const imagingtest::ImageView view = ReadBytes(ImgFile(1, 1, 8, 1, {0x85}, 9));
    EXPECT_EQ(view.row(0)[0], 0x00);
}

TEST_F(ImgTest, ATruncatedFileKeepsTheRowsItFilled) {
    // Two planes, 3 rows: the second row's second plane line is cut short.
    const imagingtest::ImageView view = ReadBytes(ImgFile(2, 1, 16, 3, {0x82, 0x02, 0x02, 0x80, 1}));
    ASSERT_EQ(view.height(), 3u);
    for (DWORD x = 0; x < 16; ++x) {
        EXPECT_EQ(view.pixel(x, 2), 2u) << x;  // ink in plane 0 only
        EXPECT_EQ(view.pixel(x, 1), 1u) << x;  // plane 1 never came
        EXPECT_EQ(view.pixel(x, 0), 0u) << x;
    }
}

}  // namespace
