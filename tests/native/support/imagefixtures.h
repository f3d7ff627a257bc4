// The fixtures of the image tests (formats, imaging, album): images built in
// memory pixel by pixel and read back, the tests that check the memory
// manager's table and the heap are left as found, and scratch files, peer
// programs and byte pokes for the file tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/posix/testhooks.h"
#include "support/recordingprogress.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/formats/image.h"

namespace testsupport {

inline int QuietMessageBox(HWND, const char*, const char*, UINT) { return IDOK; }

// Pixel x of a row of the given depth: a colour index, or the colour packed
// as 0xRRGGBB for 24 bits.
inline DWORD ReadRowPixel(const BYTE* row, DWORD x, DWORD bits) {
    switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 ? (row[x / 2] & 15) : (row[x / 2] >> 4);
    case 8: return row[x];
    default: return row[3 * x] | (row[3 * x + 1] << 8) | (DWORD(row[3 * x + 2]) << 16);
    }
}

// Sets pixel x of a zeroed row (see ReadRowPixel).
inline void WriteRowPixel(BYTE* row, DWORD x, DWORD bits, DWORD value) {
    switch (bits) {
    case 1: row[x / 8] |= BYTE((value & 1) << (7 - x % 8)); break;
    case 4: row[x / 2] |= BYTE((value & 15) << (x % 2 ? 0 : 4)); break;
    case 8: row[x] = BYTE(value); break;
    default:
        row[3 * x] = BYTE(value);
        row[3 * x + 1] = BYTE(value >> 8);
        row[3 * x + 2] = BYTE(value >> 16);
    }
}

// A normalised image from the image buffer's CreateImage: colour-table entry
// i is color(i), and the pixel at (x, y), y counted from the top row, is
// value(x, y). 0 when the shape is refused.
ImageHandle BuildImage(LONG width, LONG height, WORD bits, const std::function<RGBQUAD(DWORD index)>& color,
                       const std::function<DWORD(LONG x, LONG y)>& value);

// Quiet message boxes and an unlimited heap for every test, with the memory
// manager's own table made before the test takes its baseline.
class QuietHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousHandler_ = SetMessageBoxHandler(QuietMessageBox);
        HeapClearLimits();
        MemFree(MemAlloc(MEM_FLAGS, 16));
    }
    void TearDown() override {
        HeapClearLimits();
        SetMessageBoxHandler(previousHandler_);
    }

private:
    MessageBoxHandler previousHandler_ = nullptr;
};

}  // namespace testsupport

// A test that must leave the memory manager's table as it found it; the heap's
// limits are lifted after each test.
class ManagedHandleTest : public ::testing::Test {
protected:
    void SetUp() override { baseline_ = MemHandlesInUse(); }
    void TearDown() override {
        HeapClearLimits();
        EXPECT_EQ(MemHandlesInUse(), baseline_) << "a managed handle was left behind";
    }

private:
    int baseline_ = 0;
};

// An RGB picture, top row first (as the netpbm tools write it).
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    bool operator==(const RgbPicture& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};

// A normalised image of the given shape: colour-table entry i is palette(i)
// (packed 0xRRGGBB), and the pixel at (x, y), y counted from the top, is
// value(x, y) (an index, or 0xRRGGBB for 24 bits).
ImageHandle MakeTestImage(int width, int height, int bitCount, const std::function<uint32_t(int, int)>& value,
                          const std::function<uint32_t(int)>& palette);
// Index of the pixel at (x, y from the top) of a locked image block.
uint32_t PixelValue(const void* block, int x, int y);
// The colours of an image's pixels.
RgbPicture ImageToRgb(ImageHandle image);
// The colours of the pixels of an image file read as ReadImage reads it (the
// format from the name); a failed read is a test failure and gives no pixels.
RgbPicture ReadImageFileToRgb(const std::string& path);
// Reads a binary PPM (P6) or PGM (P5) file, as netpbm and ImageMagick write them.
bool ReadPnm(const std::string& path, RgbPicture* picture);
bool WritePpm(const std::string& path, const RgbPicture& picture);

std::string ScratchPath(const std::string& name);  // in a per-process scratch directory
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// Runs a shell command; returns its exit status (-1 when it could not run).
int RunCommand(const std::string& command);
// True when the program is on the PATH.
bool HaveProgram(const std::string& name);

// Little-endian pokes for building and damaging files.
void PutLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void PutLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t GetLe32(const std::vector<uint8_t>& bytes, size_t offset);

// The imaging operations' tests: images with a colour list, read back at
// leisure, and every operation's leak and out-of-memory checks.
namespace imagingtest {

// A pixel as the tests see it: a colour index for palette images, or the
// colour packed as 0xRRGGBB for 24-bit images.
typedef std::function<DWORD(DWORD x, DWORD y)> PixelFunction;

inline DWORD Rgb(DWORD red, DWORD green, DWORD blue) { return red << 16 | green << 8 | blue; }

inline DWORD Stride(DWORD bits, DWORD width) { return ((bits * width + 31) / 32) * 4; }

// A normalised image: full colour table from `colors` (the rest black) and
// every pixel (x, storage row y) from `pixel`.
inline ImageHandle MakeImage(DWORD width, DWORD height, DWORD bits, const std::vector<RGBQUAD>& colors,
                             const PixelFunction& pixel) {
    return testsupport::BuildImage(
        LONG(width), LONG(height), WORD(bits),
        [&](DWORD i) { return i < colors.size() ? RGBQUAD{colors[i].rgbBlue, colors[i].rgbGreen, colors[i].rgbRed, 0}
                                                : RGBQUAD{0, 0, 0, 0}; },
        [&](LONG x, LONG y) { return pixel(DWORD(x), height - 1 - DWORD(y)); });
}

inline RGBQUAD Quad(BYTE red, BYTE green, BYTE blue) { return RGBQUAD{blue, green, red, 0}; }

// A grey ramp of `count` entries from black to white.
inline std::vector<RGBQUAD> GreyColors(DWORD count) {
    std::vector<RGBQUAD> colors;
    for (DWORD i = 0; i < count; ++i) {
        const BYTE level = BYTE(count == 1 ? 0 : i * 255 / (count - 1));
        colors.push_back(Quad(level, level, level));
    }
    return colors;
}

// A copy of an image's block, header and pixels, to read at leisure.
struct ImageView {
    std::vector<BYTE> block;
    const BITMAPINFOHEADER& header() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(block.data()); }
    DWORD width() const { return DWORD(header().biWidth); }
    DWORD height() const { return DWORD(header().biHeight); }
    DWORD bits() const { return header().biBitCount; }
    DWORD stride() const { return Stride(bits(), width()); }
    const RGBQUAD& color(DWORD i) const { return reinterpret_cast<const RGBQUAD*>(block.data() + 40)[i]; }
    const BYTE* row(DWORD y) const { return block.data() + 40 + 4 * header().biClrUsed + y * stride(); }
    DWORD pixel(DWORD x, DWORD y) const { return testsupport::ReadRowPixel(row(y), x, bits()); }
    // The colour a pixel shows, for any depth.
    DWORD shown(DWORD x, DWORD y) const {
        if (bits() == 24) return pixel(x, y);
        const RGBQUAD& c = color(pixel(x, y));
        return Rgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    // True when every row's bits beyond the last pixel are zero.
    bool paddingIsZero() const {
        const DWORD usedBits = bits() * width();
        for (DWORD y = 0; y < height(); ++y) {
            const BYTE* r = row(y);
            for (DWORD bit = usedBits; bit < stride() * 8; ++bit)
                if ((r[bit / 8] >> (7 - bit % 8)) & 1) return false;
        }
        return true;
    }
};

inline ImageView View(ImageHandle image) {
    ImageView view;
    void* block = MemLock(image);
    view.block.assign(static_cast<BYTE*>(block), static_cast<BYTE*>(block) + GlobalSize(image));
    MemUnlock(image);
    return view;
}

using ProgressRecorder = testsupport::RecordingProgress;

// Every test starts with an unlimited heap and silent message boxes, and ends
// with the handles of the memory manager back where they were.
class ImagingTest : public testsupport::QuietHeapTest {
protected:
    void SetUp() override {
        QuietHeapTest::SetUp();
        baselineHandles = MemHandlesInUse();
        baselineBlocks = HeapLiveBlocks();
    }
    void TearDown() override {
        HeapClearLimits();
        for (ImageHandle image : owned) MemFree(image);
        owned.clear();
        EXPECT_EQ(MemHandlesInUse(), baselineHandles);
        EXPECT_EQ(HeapLiveBlocks(), baselineBlocks);
        QuietHeapTest::TearDown();
    }
    // Images the test keeps to the end (freed by TearDown).
    ImageHandle Keep(ImageHandle image) {
        if (image) owned.push_back(image);
        return image;
    }
    ImageHandle Make(DWORD width, DWORD height, DWORD bits, const std::vector<RGBQUAD>& colors,
                     const PixelFunction& pixel) {
        return Keep(MakeImage(width, height, bits, colors, pixel));
    }
    void ExpectNothingLeaked(size_t keptImages) {
        EXPECT_EQ(MemHandlesInUse(), baselineHandles + int(keptImages));
        EXPECT_EQ(HeapLiveBlocks(), baselineBlocks + keptImages);
    }
    // Runs `operation` with the heap failing at the n-th allocation, for n = 0
    // until the operation succeeds. Every failing run must report failure
    // (through `failed`) and leave nothing behind; the successful result is freed.
    // Returns the number of failing runs.
    int FailEachAllocation(const std::function<ImageHandle(bool& failed)>& operation) {
        int failures = 0;
        for (long n = 0; n < 64; ++n) {
            const int handlesBefore = MemHandlesInUse();
            const size_t blocksBefore = HeapLiveBlocks();
            HeapFailAfter(n);
            bool failed = false;
            ImageHandle result = operation(failed);
            HeapClearLimits();
            if (!failed) {
                EXPECT_NE(result, nullptr);
                if (result) MemFree(result);
                return failures;
            }
            ++failures;
            EXPECT_EQ(result, nullptr) << "allocation " << n;
            EXPECT_EQ(MemHandlesInUse(), handlesBefore) << "allocation " << n;
            EXPECT_EQ(HeapLiveBlocks(), blocksBefore) << "allocation " << n;
        }
        ADD_FAILURE() << "operation never succeeded";
        return failures;
    }

    int baselineHandles = 0;
    size_t baselineBlocks = 0;
    std::vector<ImageHandle> owned;
};

}  // namespace imagingtest
