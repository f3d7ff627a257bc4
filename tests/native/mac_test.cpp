// MacPaint pictures: the round trip with and without the MacBinary header,
// the headers written, the type that tells the two apart, control byte 128,
// the writer's runs and literals, short and truncated files.
#include <gtest/gtest.h>

#include <cstring>

#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/mac.h"
#include "thumbkp/formats/readimage.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A page with stripes, a diagonal and plain areas: runs and literals alike.
ImageHandle Page() {
    return MakeTestImage(
        MACPAINT_WIDTH, MACPAINT_HEIGHT, 1,
        [](int x, int y) -> uint32_t {
            if (y == 0) return x % 3 ? 1 : 0;
            if (y < 100) return 1;
            if (y < 300) return (uint32_t)(((x / 7) + (y / 5)) % 2);
            if (y < 500) return x == y ? 0 : 1;
            return (uint32_t)((x * 31 + y * 17) % 5 == 0);
        },
        [](int i) { return i ? 0xFFFFFFu : 0u; });
}

class MacTest : public ManagedHandleTest {
protected:
    ImageHandle Read(const std::string& path, HWND progress = nullptr) {
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_MAC, progress, 0, FALSE), ERR_NONE) << path;
        return image;
    }
    // The picture decoded from the MacPaint rows `stream` behind a plain
    // MacPaint header.
    RgbPicture ReadRows(const Bytes& stream) {
        Bytes file = stream;
        file.insert(file.begin(), 512, 0);
        const std::string path = ScratchPath("rows.mac");
        WriteFileBytes(path, file);
        ImageHandle image = Read(path);
        RgbPicture picture = ImageToRgb(image);
        if (image) MemFree(image);
        return picture;
    }
};

uint8_t Grey(const RgbPicture& picture, int x, int y) { return picture.rgb[((size_t)y * picture.width + x) * 3]; }

TEST_F(MacTest, ThePageComesBackWithAndWithoutTheMacBinaryHeader) {
    ImageHandle page = Page();
    const RgbPicture expected = ImageToRgb(page);
    for (int noHeader : {0, 1}) {
        SCOPED_TRACE(noHeader ? "no header" : "MacBinary");
        const std::string path = ScratchPath(noHeader ? "plain.mac" : "wrapped.mac");
        ProgressRecorder writing;
        ASSERT_EQ(WriteMac(writing.window(), path.c_str(), page, noHeader), ERR_NONE);
        EXPECT_EQ(writing.percents().front(), 0);
        EXPECT_EQ(writing.percents().back(), 100);
        EXPECT_EQ(MemLockCount(page), 0);
        ProgressRecorder reading;
        ImageHandle back = Read(path, reading.window());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(ImageToRgb(back) == expected);
        // One report before each row: rows started out of 720.
        ASSERT_EQ(reading.percents().size(), 721u);
        EXPECT_EQ(reading.percents()[1], 0);
        EXPECT_EQ(reading.percents()[8], 1);
        EXPECT_EQ(reading.percents().back(), 100);
        BITMAPINFOHEADER header;
        GetImageHeader(back, &header);
        EXPECT_EQ(header.biBitCount, 1);
        MemFree(back);
    }
    MemFree(page);
}

TEST_F(MacTest, TheHeadersWritten) {
    ImageHandle page = Page();
    const std::string plainPath = ScratchPath("plain.mac");
    // A name longer than the 63 characters MacBinary holds.
    const std::string wrappedPath = ScratchPath(std::string(70, 'n') + ".mac");
    ASSERT_EQ(WriteMac(nullptr, plainPath.c_str(), page, 1), ERR_NONE);
    ASSERT_EQ(WriteMac(nullptr, wrappedPath.c_str(), page, 0), ERR_NONE);
    MemFree(page);
    const Bytes plain = ReadFileBytes(plainPath);
    const Bytes wrapped = ReadFileBytes(wrappedPath);
    ASSERT_GT(plain.size(), 512u);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), (Bytes{0, 0, 0, 2}));
    EXPECT_EQ(Bytes(plain.begin() + 4, plain.begin() + 512), Bytes(508, 0));
    ASSERT_EQ(wrapped.size(), plain.size() + 128);
    EXPECT_EQ(Bytes(wrapped.begin() + 128, wrapped.end()), plain);
    EXPECT_EQ(wrapped[0], 0);
    EXPECT_EQ(wrapped[1], 63);
    EXPECT_EQ(std::string(wrapped.begin() + 2, wrapped.begin() + 65), wrappedPath.substr(0, 63));
    EXPECT_EQ(std::string(wrapped.begin() + 65, wrapped.begin() + 73), "PNTGMPNT");
    const uint32_t dataLength = (uint32_t)wrapped[83] << 24 | wrapped[84] << 16 | wrapped[85] << 8 | wrapped[86];
    EXPECT_EQ(dataLength, wrapped.size() - 128);
    for (size_t at : {73u, 80u, 87u, 127u}) EXPECT_EQ(wrapped[at], 0) << at;
}

TEST_F(MacTest, OnlyTheTypePntgMeansAMacBinaryHeader) {
    ImageHandle page = Page();
    const RgbPicture expected = ImageToRgb(page);
    const std::string path = ScratchPath("typed.mac");
    ASSERT_EQ(WriteMac(nullptr, path.c_str(), page, 0), ERR_NONE);
    MemFree(page);
    Bytes file = ReadFileBytes(path);
    std::memcpy(&file[65], "PICT", 4);
    WriteFileBytes(path, file);
    // Read as a plain picture: its rows start at 512, inside the MacPaint header.
    ImageHandle image = Read(path);
    const RgbPicture misread = ImageToRgb(image);
    MemFree(image);
    EXPECT_FALSE(misread == expected);
    EXPECT_TRUE(misread == ReadRows(Bytes(file.begin() + 512, file.end())));
}

TEST_F(MacTest, ControlByte128IsARunOf129CutAtTheRowsEnd) {
    // Row 0: 128 repeats 0x0F; row 1 starts on the next control byte, a run
    // of 72 set bytes; row 2: two literals, then a run of 70; then 64 clear
    // rows (the file must be as long as both headers) and the file ends.
    Bytes stream = {128, 0x0F, 185, 0xFF, 1, 0x80, 0x01, 187, 0x00};
    for (int row = 0; row < 64; ++row) stream.insert(stream.end(), {185, 0x00});
    const RgbPicture picture = ReadRows(stream);
    ASSERT_EQ(picture.width, MACPAINT_WIDTH);
    for (int x : {0, 3, 4, 575}) EXPECT_EQ(Grey(picture, x, 0), x % 8 < 4 ? 255 : 0) << x;
    EXPECT_EQ(Grey(picture, 0, 1), 0);
    EXPECT_EQ(Grey(picture, 575, 1), 0);
    EXPECT_EQ(Grey(picture, 0, 2), 0);    // 0x80: a set bit is black
    EXPECT_EQ(Grey(picture, 1, 2), 255);
    EXPECT_EQ(Grey(picture, 15, 2), 0);   // 0x01
    EXPECT_EQ(Grey(picture, 16, 2), 255);
    EXPECT_EQ(Grey(picture, 575, 2), 255);
    EXPECT_EQ(Grey(picture, 0, 3), 255);
    EXPECT_EQ(Grey(picture, 575, 66), 255);
    // The rows the file did not reach stay black.
    EXPECT_EQ(Grey(picture, 0, 67), 0);
    EXPECT_EQ(Grey(picture, 300, 719), 0);
}

TEST_F(MacTest, TheWriterKeepsPairsAmongTheLiterals) {
    // The top row as the file holds it (a set bit black): two 0xAA, three
    // 0x55, then 67 zero bytes.
    ImageHandle page = MakeTestImage(
        MACPAINT_WIDTH, MACPAINT_HEIGHT, 1,
        [](int x, int y) -> uint32_t {
            if (y > 0 || x >= 40) return 1;
            const uint8_t fileByte = x < 16 ? 0xAA : 0x55;
            return ((fileByte >> (7 - x % 8)) & 1) ? 0 : 1;
        },
        [](int i) { return i ? 0xFFFFFFu : 0u; });
    const std::string path = ScratchPath("pairs.mac");
    ASSERT_EQ(WriteMac(nullptr, path.c_str(), page, 1), ERR_NONE);
    MemFree(page);
    const Bytes file = ReadFileBytes(path);
    const Bytes firstRow(file.begin() + 512, file.begin() + 512 + 7);
    EXPECT_EQ(firstRow, (Bytes{1, 0xAA, 0xAA, 254, 0x55, 190, 0x00}));
    // Every other row: one run of 72 clear bytes.
    EXPECT_EQ(Bytes(file.begin() + 519, file.begin() + 521), (Bytes{185, 0x00}));
    EXPECT_EQ(file.size(), 512u + 7 + 719 * 2);
}

TEST_F(MacTest, ShortAndTruncatedFiles) {
    // Both headers must be there, whatever the file is.
    const std::string path = ScratchPath("short.mac");
    for (size_t size : {0u, 100u, 639u}) {
        WriteFileBytes(path, Bytes(size, 0));
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadMac(nullptr, path.c_str(), &image), ERR_READ_FILE) << size;
        EXPECT_EQ(image, nullptr);
    }
    // A page cut in its rows keeps the rows it has.
    ImageHandle page = Page();
    const RgbPicture expected = ImageToRgb(page);
    ASSERT_EQ(WriteMac(nullptr, path.c_str(), page, 1), ERR_NONE);
    MemFree(page);
    Bytes file = ReadFileBytes(path);
    // The top row is 72 literals (no byte repeats), the next 99 white runs.
    file.resize(512 + 73 + 99 * 2 + 1);
    WriteFileBytes(path, file);
    ImageHandle image = Read(path);
    ASSERT_NE(image, nullptr);
    const RgbPicture cut = ImageToRgb(image);
    MemFree(image);
    EXPECT_EQ(std::memcmp(cut.rgb.data(), expected.rgb.data(), 100 * 576 * 3), 0);
    for (int y : {100, 400, 719}) EXPECT_EQ(Grey(cut, 7, y), 0) << y;
}

}  // namespace
