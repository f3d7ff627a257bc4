// What every reader and writer of MacPaint, Microsoft Paint and GEM paint
// files owes its callers: ESC while reading or writing gives 100 with no
// image and no file, missing arguments and files their codes, a failed
// allocation at each step 102 with nothing left behind, a full disk 203 and
// no file.
#include <gtest/gtest.h>

#include <functional>

#include "platform/posix/testhooks.h"
#include "support/filesizelimit.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/img.h"
#include "thumbkp/formats/mac.h"
#include "thumbkp/formats/msp.h"
#include "thumbkp/formats/readimage.h"

namespace {

// Puts every row of kFormats through the same checks, so that a reader and writer pair is
// described once, by a picture it accepts and the allocations it makes. PictureFor builds that
// picture, and the tests then provoke failures with a progress window that aborts, a limit on
// allocations or a limit on file size. Each limit has to be lifted before the next step, or it
// would spoil that step as well. The fixture compares managed handles before and after each test,
// so images must be freed on every path.
struct PaintFormat {
    const char* name;
    const char* extension;
    ErrorCode (*read)(HWND, const char*, ImageHandle*);
    // A std::function, so that a row can hold a plain writer or a lambda that supplies the extra
    // last argument of WriteMac.
    std::function<ErrorCode(HWND, const char*, ImageHandle)> write;
    int width, height, bits;  // a picture the writer takes
    // Must be exact, as must the reader's count: the tests expect failure with one allocation
    // fewer and success with this many.
    long writeAllocations;    // the work buffers the writer asks for
    long readAllocations;     // the image and the reader's buffers
};

// WritersRefuseImagesTheirFormatCannotHold picks rows by index, so a new row belongs at the end,
// or the indices there must change too.
const PaintFormat kFormats[] = {
    {"MacPaint", ".mac", ReadMac, [](HWND w, const char* p, ImageHandle i) { return WriteMac(w, p, i, 1); },
     MACPAINT_WIDTH, MACPAINT_HEIGHT, 1, 1, 2},
    {"MacBinary MacPaint", ".mac", ReadMac, [](HWND w, const char* p, ImageHandle i) { return WriteMac(w, p, i, 0); },
     MACPAINT_WIDTH, MACPAINT_HEIGHT, 1, 1, 2},
    {"Microsoft Paint", ".msp", ReadMsp, WriteMsp, 300, 200, 1, 3, 2},
    {"GEM paint, 1 bit", ".img", ReadImg, WriteImg, 300, 200, 1, 3, 3},
    {"GEM paint, 8 bits", ".img", ReadImg, WriteImg, 300, 200, 8, 3, 3},
};

// The caller frees the image. Pixel (10, 7) has the value 2 + 2 = 4, which stays 4 with 8 bits and
// wraps to 0 with 1 bit. Table entries have three equal channels, so the 8-bit picture is grey.
ImageHandle PictureFor(const PaintFormat& format) {
    return MakeTestImage(format.width, format.height, format.bits,
                         [&](int x, int y) { return (uint32_t)((x / 4 + y / 3) % (1 << format.bits)); },
                         [](int i) { return (uint32_t)i * 0x010101u; });
}

// Quiet message boxes (the memory manager explains each failed allocation),
// and the managed handles back where they were after each test.
class PaintContractTest : public testsupport::QuietHeapTest {
protected:
    void SetUp() override {
        QuietHeapTest::SetUp();
        // Counted after the base class has set up, and checked before it tears down, so handles of
        // its own do not disturb the comparison.
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override {
        EXPECT_EQ(MemHandlesInUse(), baseline_) << "a managed handle was left behind";
        QuietHeapTest::TearDown();
    }

private:
    int baseline_ = 0;
};

TEST_F(PaintContractTest, ReadersAbortFailAndRefuseCleanly) {
    for (const PaintFormat& format : kFormats) {
        SCOPED_TRACE(format.name);
        ImageHandle picture = PictureFor(format);
        const std::string path = ScratchPath(std::string("contract") + format.extension);
        // The reader's input comes from the matching writer, so a broken writer stops this test
        // before any reading.
        ASSERT_EQ(format.write(nullptr, path.c_str(), picture), ERR_NONE);
        MemFree(picture);

        ProgressRecorder progress;
        progress.AbortAfter(5);
        // A pointer that is never followed, only a mark: finding nullptr afterwards proves that
        // the reader cleared the result itself.
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), progress.window(), 0, FALSE),
                  ERR_ABORTED);
        EXPECT_EQ(image, nullptr);
        // Exactly as many reports as AbortAfter allowed, so the read made no further report once
        // it was told to stop.
        EXPECT_EQ(progress.percents().size(), 5u);

        // Lets 0, 1, 2 and so on allocations succeed before one fails. A reader that needs fewer
        // than the table says succeeds in the last round and fails the test; one that needs more
        // fails in the full read after the loop.
        for (long successes = 0; successes < format.readAllocations; ++successes) {
            HeapFailAfter(successes);
            image = reinterpret_cast<ImageHandle>(1);
            EXPECT_EQ(format.read(nullptr, path.c_str(), &image), ERR_OUT_OF_MEMORY) << successes;
            EXPECT_EQ(image, nullptr);
            HeapClearLimits();
        }
        // With every allocation it needs, it reads.
        HeapFailAfter(format.readAllocations);
        EXPECT_EQ(format.read(nullptr, path.c_str(), &image), ERR_NONE);
        HeapClearLimits();
        if (image) MemFree(image);

        image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(format.read(nullptr, ScratchPath("absent.img").c_str(), &image), ERR_OPEN_FILE);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(format.read(nullptr, "", &image), ERR_BAD_ARGUMENT);
        EXPECT_EQ(format.read(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
    }
}

// One picture serves all attempts of a format, so a writer must leave it usable and unlocked after
// each failure.
TEST_F(PaintContractTest, WritersAbortFailAndRefuseWithoutLeavingAFile) {
    for (const PaintFormat& format : kFormats) {
        SCOPED_TRACE(format.name);
        ImageHandle picture = PictureFor(format);
        const std::string path = ScratchPath(std::string("written") + format.extension);
        {
            ProgressRecorder progress;
            progress.AbortAfter(3);
            EXPECT_EQ(format.write(progress.window(), path.c_str(), picture), ERR_ABORTED);
            EXPECT_FALSE(FileExists(path));
        }
        // A row with 3 allocations is tried with 0, 1 and 2 successes, so each buffer in turn is
        // the one refused.
        for (long successes = 0; successes < format.writeAllocations; ++successes) {
            HeapFailAfter(successes);
            EXPECT_EQ(format.write(nullptr, path.c_str(), picture), ERR_OUT_OF_MEMORY) << successes;
            HeapClearLimits();
            EXPECT_FALSE(FileExists(path));
        }
        HeapFailAfter(format.writeAllocations);
        EXPECT_EQ(format.write(nullptr, path.c_str(), picture), ERR_NONE);
        HeapClearLimits();
        // Taken from a complete write, to place the size limit below. The file is then deleted,
        // since otherwise its presence would be mistaken for a leftover of the failed write.
        const size_t size = ReadFileBytes(path).size();
        std::remove(path.c_str());
        {
            // One byte short: for a file of 1000 bytes the limit is 999, so even an error on the
            // very last byte has to be reported. The limit object lives only in this block.
            FileSizeLimit limit(size - 1);  // the disk fills up before the end
            EXPECT_EQ(format.write(nullptr, path.c_str(), picture), ERR_WRITE_FILE);
        }
        EXPECT_FALSE(FileExists(path));
        EXPECT_EQ(format.write(nullptr, ScratchPath("no/such/dir.img").c_str(), picture), ERR_CREATE_FILE);
        EXPECT_EQ(format.write(nullptr, path.c_str(), nullptr), ERR_BAD_ARGUMENT);
        EXPECT_EQ(format.write(nullptr, "", picture), ERR_BAD_ARGUMENT);
        EXPECT_FALSE(FileExists(path));
        // Checked after successes and failures alike: every lock a writer took on the picture must
        // have been released.
        EXPECT_EQ(MemLockCount(picture), 0);
        MemFree(picture);
    }
}

TEST_F(PaintContractTest, WritersRefuseImagesTheirFormatCannotHold) {
    struct Case {
        size_t format;  // in kFormats
        int width, height, bits;
    } cases[] = {
        // MacPaint: the one page, 1 bit.
        {0, MACPAINT_WIDTH - 1, MACPAINT_HEIGHT, 1}, {1, MACPAINT_WIDTH, MACPAINT_HEIGHT - 1, 1},
        {0, MACPAINT_WIDTH, MACPAINT_HEIGHT, 4}, {1, MACPAINT_WIDTH, MACPAINT_HEIGHT, 8},
        // Microsoft Paint: 1 bit, sizes of 16 bits.
        {2, 8, 8, 4}, {2, 8, 8, 8}, {2, 8, 8, 24}, {2, 65536, 1, 1}, {2, 1, 65536, 1},
        // GEM paint: 1, 4 or 8 bits, sizes of 16 bits.
        {3, 8, 8, 24}, {3, 65536, 1, 1}, {4, 1, 65536, 8},
    };
    for (const Case& c : cases) {
        const PaintFormat& format = kFormats[c.format];
        SCOPED_TRACE(testing::Message() << format.name << ", " << c.width << "x" << c.height << "x" << c.bits);
        const std::string path = ScratchPath(std::string("refused") + format.extension);
        std::remove(path.c_str());
        // All pixels are 0, as only shape and depth matter here. A side of 65536 is the smallest
        // that no longer fits 16 bits, whose largest value is 65535.
        ImageHandle image = MakeTestImage(c.width, c.height, c.bits, [](int, int) { return 0u; }, [](int) { return 0u; });
        // Needed because the writers also answer ERR_BAD_ARGUMENT to a null image, so a picture
        // that could not be made would pass for a proper refusal.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(format.write(nullptr, path.c_str(), image), ERR_BAD_ARGUMENT);
        EXPECT_FALSE(FileExists(path));
        EXPECT_EQ(MemLockCount(image), 0);
        MemFree(image);
    }
}

}  // namespace
