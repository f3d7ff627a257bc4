// Shared pieces of the imaging tests: images built in memory pixel by pixel,
// a scripted progress window, and the leak and out-of-memory checks every
// operation goes through.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/testhooks.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "support/recordingprogress.h"

namespace imagingtest {

inline int QuietMessageBox(HWND, const char*, const char*, UINT) { return IDOK; }

// A pixel as the tests see it: a colour index for palette images, or the
// colour packed as 0xRRGGBB for 24-bit images.
typedef std::function<DWORD(DWORD x, DWORD y)> PixelFunction;

inline DWORD Rgb(DWORD red, DWORD green, DWORD blue) { return red << 16 | green << 8 | blue; }

inline DWORD Stride(DWORD bits, DWORD width) { return ((bits * width + 31) / 32) * 4; }

// A normalised image: full colour table from `colors` (the rest black) and
// every pixel (x, storage row y) from `pixel`.
inline ImageHandle MakeImage(DWORD width, DWORD height, DWORD bits, const std::vector<RGBQUAD>& colors,
                             const PixelFunction& pixel) {
    const DWORD entries = bits == 24 ? 0 : (1u << bits);
    const DWORD stride = Stride(bits, width);
    ImageHandle image = MemAlloc(MEM_FLAGS, 40 + 4 * entries + stride * height);
    BYTE* block = static_cast<BYTE*>(MemLock(image));
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    header->biSize = 40;
    header->biWidth = LONG(width);
    header->biHeight = LONG(height);
    header->biPlanes = 1;
    header->biBitCount = WORD(bits);
    header->biSizeImage = stride * height;
    header->biClrUsed = header->biClrImportant = entries;
    for (DWORD i = 0; i < entries && i < colors.size(); ++i) {
        reinterpret_cast<RGBQUAD*>(block + 40)[i] = colors[i];
        reinterpret_cast<RGBQUAD*>(block + 40)[i].rgbReserved = 0;
    }
    BYTE* rows = block + 40 + 4 * entries;
    for (DWORD y = 0; y < height; ++y) {
        BYTE* row = rows + y * stride;
        for (DWORD x = 0; x < width; ++x) {
            const DWORD value = pixel(x, y);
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
    }
    MemUnlock(image);
    return image;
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
    DWORD pixel(DWORD x, DWORD y) const {
        const BYTE* r = row(y);
        switch (bits()) {
        case 1: return (r[x / 8] >> (7 - x % 8)) & 1;
        case 4: return x % 2 ? (r[x / 2] & 15) : (r[x / 2] >> 4);
        case 8: return r[x];
        default: return Rgb(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
        }
    }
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
class ImagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeapClearLimits();
        previousHandler = SetMessageBoxHandler(QuietMessageBox);
        // Make sure the handle table exists before the baseline is taken.
        MemFree(MemAlloc(MEM_FLAGS, 16));
        baselineHandles = MemHandlesInUse();
        baselineBlocks = HeapLiveBlocks();
    }
    void TearDown() override {
        HeapClearLimits();
        for (ImageHandle image : owned) MemFree(image);
        owned.clear();
        EXPECT_EQ(MemHandlesInUse(), baselineHandles);
        EXPECT_EQ(HeapLiveBlocks(), baselineBlocks);
        SetMessageBoxHandler(previousHandler);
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
    MessageBoxHandler previousHandler = nullptr;
    std::vector<ImageHandle> owned;
};

}  // namespace imagingtest
