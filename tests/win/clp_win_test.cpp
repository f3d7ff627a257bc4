// Clipboard files whose picture is a device bitmap, read through the display
// driver: monochrome bitmaps (the fixtures, with and without a palette, and
// rows wider than a device bitmap takes), a colour bitmap of the display's
// own depth, and one of another depth, which this display cannot take.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "thumbkp/base/memory.h"
#include "thumbkp/formats/clp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

// Builds clipboard files byte by byte, or takes the fixtures, reads them into images and checks
// header and pixels against the formulas that filled the rows. DeviceBitmapFile lays out the
// bytes, WriteScratch gives them a path the reader can open, and ShownColor turns a pixel of the
// result into one comparable colour. The test class compares the number of memory handles in use
// before and after a test, so a test has to free the image it gets.
typedef std::vector<BYTE> Bytes;

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/clp/";

// Low byte first, so 0xC350 is stored as 50 C3. The vector is not grown: both bytes must exist
// already.
void PutWord(Bytes& bytes, size_t offset, WORD value) {
    bytes[offset] = (BYTE)value;
    bytes[offset + 1] = (BYTE)(value >> 8);
}
void PutDword(Bytes& bytes, size_t offset, DWORD value) {
    PutWord(bytes, offset, (WORD)value);
    PutWord(bytes, offset + 2, (WORD)(value >> 16));
}

// A clipboard file holding one device bitmap: its record and rows (top row
// first, `rowBytes` apart, pixel(x, y) bytes or bits each).
Bytes DeviceBitmapFile(WORD width, WORD height, WORD rowBytes, BYTE bitsPerPixel,
                       const std::vector<Bytes>& rows) {
    // Bytes not set below stay zero: the word at 0 and the four bytes from 10 on.
    Bytes record(14);
    PutWord(record, 2, width);
    PutWord(record, 4, height);
    PutWord(record, 6, rowBytes);
    record[8] = 1;
    record[9] = bitsPerPixel;
    for (const Bytes& row : rows) {
        Bytes padded = row;
        // A shorter row is filled up with zeros, a longer one would be cut: five 24-bit pixels are
        // 15 bytes and become 16.
        padded.resize(rowBytes);
        record.insert(record.end(), padded.begin(), padded.end());
    }
    // A 4-byte file header and one 89-byte directory entry: format 2 (CF_BITMAP), the record's
    // length, and its offset 93, right behind the entry. The entry's name stays empty.
    Bytes file(4 + 89);
    PutWord(file, 0, 0xC350);
    PutWord(file, 2, 1);
    PutWord(file, 4, 2);
    PutDword(file, 6, (DWORD)record.size());
    PutDword(file, 10, 4 + 89);
    file.insert(file.end(), record.begin(), record.end());
    return file;
}

std::string WriteScratch(const char* name, const Bytes& bytes) {
    char directory[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    const std::string path = std::string(directory) + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// The colour (0xRRGGBB) of pixel (x, y from the top) of an image.
DWORD ShownColor(ImageHandle image, int x, int y) {
    MemLockGuard lock(image);
    const BITMAPINFOHEADER& header = *ImageHeader(lock.get());
    // Rows are stored bottom-up: in an image 7 high, y 0 is row 6.
    const BYTE* row = ImageRow(lock.get(), (DWORD)(header.biHeight - 1 - y));
    if (header.biBitCount == 24) return (DWORD)row[3 * x + 2] << 16 | (DWORD)row[3 * x + 1] << 8 | row[3 * x];
    DWORD index = 0;
    // The leftmost pixel is the highest bit: x 10 is in byte 1, shifted right by 5.
    if (header.biBitCount == 1) index = (row[x / 8] >> (7 - x % 8)) & 1;
    else if (header.biBitCount == 4) index = x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
    else index = row[x];
    const RGBQUAD& color = ImageColors(lock.get())[index];
    return (DWORD)color.rgbRed << 16 | (DWORD)color.rgbGreen << 8 | color.rgbBlue;
}

class ClpDeviceBitmap : public ::testing::Test {
protected:
    // Handles already in use before the test are part of the baseline, so only what the test
    // itself leaves behind counts.
    void SetUp() override { baseline_ = MemHandlesInUse(); }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    int DisplayBitsPerPixel() {
        HDC screen = GetDC(nullptr);
        const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
        ReleaseDC(nullptr, screen);
        return bits;
    }

private:
    int baseline_ = 0;
};

TEST_F(ClpDeviceBitmap, MonochromeBitmapsBecomeBlackAndWhiteImages) {
    // The fixtures' bitmap: 13 by 7, pixel (x + y) % 2, a set bit white.
    Bytes wideRows;
    std::vector<Bytes> rows;
    for (int y = 0; y < 7; ++y) {
        Bytes row(4);
        // Row 0 becomes 55 50 00 00: thirteen pixels fill two bytes, and the other two are only
        // distance between rows.
        for (int x = 0; x < 13; ++x)
            if ((x + y) % 2) row[x / 8] |= (BYTE)(0x80 >> (x % 8));
        rows.push_back(row);
    }
    // Rows 4 bytes apart where the bitmap takes 2: copied to its pitch first.
    const std::string wide = WriteScratch("wide-rows.clp", DeviceBitmapFile(13, 7, 4, 1, rows));
    for (const std::string& path : {kFixtures + "bitmap.clp", kFixtures + "bitmap-palette.clp", wide}) {
        SCOPED_TRACE(path);
        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(path.c_str(), &image, READTYPE_CLP, nullptr, 0, FALSE), ERR_NONE);
        ASSERT_NE(image, nullptr);
        BITMAPINFOHEADER header;
        GetImageHeader(image, &header);
        EXPECT_EQ(header.biWidth, 13);
        EXPECT_EQ(header.biHeight, 7);
        EXPECT_EQ(header.biBitCount, 1);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(ShownColor(image, x, y), (x + y) % 2 ? 0xFFFFFFu : 0u) << x << "," << y;
        MemFree(image);
    }
}

TEST_F(ClpDeviceBitmap, AColourBitmapOfTheDisplaysDepthIsRead) {
    const int bits = DisplayBitsPerPixel();
    // The rows below hold one whole byte per colour, which fits only these two depths.
    if (bits != 24 && bits != 32) GTEST_SKIP() << "a " << bits << "-bit display";
    const int bytes = bits / 8;
    std::vector<Bytes> rows;
    for (int y = 0; y < 3; ++y) {
        Bytes row;
        for (int x = 0; x < 5; ++x) {
            // Each colour follows its own formula, so swapped channels, rows or columns show up.
            // The largest values, at (4, 2), are 200, 200 and 42 and still fit a byte.
            const BYTE pixel[4] = {(BYTE)(x * 50), (BYTE)(y * 100), (BYTE)(x * 10 + y), 0};  // blue, green, red
            row.insert(row.end(), pixel, pixel + bytes);
        }
        rows.push_back(row);
    }
    // Device bitmap rows end on a 16-bit boundary: 16 bytes at 24 bits, 20 at 32.
    const WORD rowBytes = (WORD)((5 * bits + 15) / 16 * 2);
    const std::string path = WriteScratch("colour.clp", DeviceBitmapFile(5, 3, rowBytes, (BYTE)bits, rows));
    ImageHandle image = nullptr;
    ASSERT_EQ(ReadImage(path.c_str(), &image, READTYPE_CLP, nullptr, 0, FALSE), ERR_NONE);
    ASSERT_NE(image, nullptr);
    BITMAPINFOHEADER header;
    GetImageHeader(image, &header);
    EXPECT_EQ(header.biBitCount, 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(ShownColor(image, x, y), (DWORD)(x * 10 + y) << 16 | (DWORD)(y * 100) << 8 | (DWORD)(x * 50))
                << x << "," << y;
    MemFree(image);
}

TEST_F(ClpDeviceBitmap, ABitmapOfAnotherDisplaysDepthIsRefused) {
    // Differs from the display's depth whatever that is: 8, or 32 on an 8-bit display.
    const BYTE other = DisplayBitsPerPixel() == 8 ? 32 : 8;
    std::vector<Bytes> rows(2, Bytes(4 * other / 8));
    const std::string path = WriteScratch("other-depth.clp", DeviceBitmapFile(4, 2, (WORD)(4 * other / 8), other, rows));
    // Starts as something other than null, so the last check proves that ReadClp clears the handle
    // when it fails.
    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadClp(nullptr, path.c_str(), &image), ERR_INCOMPATIBLE_BITMAP);
    EXPECT_EQ(image, nullptr);
}

// The file holds both forms of the picture at different depths, so the depth of the result tells
// which one was read.
TEST_F(ClpDeviceBitmap, TheDeviceIndependentBitmapIsPreferred) {
    ImageHandle image = nullptr;
    ASSERT_EQ(ReadImage((kFixtures + "bitmap-and-dib.clp").c_str(), &image, READTYPE_CLP, nullptr, 0, FALSE),
              ERR_NONE);
    ASSERT_NE(image, nullptr);
    BITMAPINFOHEADER header;
    GetImageHeader(image, &header);
    EXPECT_EQ(header.biBitCount, 8);  // the device bitmap is 1-bit
    MemFree(image);
}

}  // namespace
