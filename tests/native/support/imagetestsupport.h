// Helpers for the image-format tests: a progress window that records what it
// is sent and can ask for an abort, images built from a pixel function, pixel
// comparison and scratch files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/testhooks.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/base/memory.h"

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

// A window that records every SBM_PROGRESS percentage; after `abortAfter`
// reports (if set) it posts WMU_ABORT, as ESC in the status bar would.
class ProgressRecorder {
public:
    ProgressRecorder();
    ~ProgressRecorder();
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    HWND window() const { return window_; }
    void AbortAfter(int reports) { abortAfter_ = reports; }
    const std::vector<int>& percents() const { return percents_; }

    // Called by the window procedure.
    void Record(int percent);

private:
    HWND window_ = nullptr;
    std::vector<int> percents_;
    int abortAfter_ = -1;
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
