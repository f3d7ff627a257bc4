// Interoperability with Pillow, both ways: version-1 files it writes (widths
// that are and are not multiples of 8) read to the source pixels and to the
// pixels Pillow decodes; version-2 files we write decode in Pillow to our
// pixels.
#include <gtest/gtest.h>

#include "support/imagefixtures.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/msp.h"
#include "thumbkp/formats/readimage.h"

namespace {

// The x * y term shifts the pattern from row to row, so a reader that swaps, skips or misaligns
// rows gets other pixels. Index 1 is white: at (0,0) the sum is 0, which is below 2, so the pixel
// is white; at (6,0) it is 2, so the pixel is black.
ImageHandle InteropPicture(int width, int height) {
    return MakeTestImage(width, height, 1,
                         [](int x, int y) -> uint32_t { return (uint32_t)((x / 3 + y * 5 + (x * y) % 7) % 4 < 2); },
                         [](int i) { return i ? 0xFFFFFFu : 0u; });
}

// A Python that has Pillow (the system's, whatever else is first on the PATH).
std::string PythonWithPillow() {
    // Exit status 0 means the import worked. The error text of a Python without Pillow is thrown
    // away, since that is an expected outcome here.
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (RunCommand(std::string(python) + " -c 'import PIL' 2>/dev/null") == 0) return python;
    return "";
}

class MspInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        python_ = PythonWithPillow();
        // GTEST_SKIP leaves SetUp at once and the test body does not run.
        if (python_.empty()) GTEST_SKIP() << "Pillow is not installed";
        baseline_ = MemHandlesInUse();
    }
    // Each test must free the handles it makes: the count in use has to be back at the value SetUp
    // took.
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    // Runs a Pillow one-liner on files %1 and %2.
    int Pillow(const std::string& script, const std::string& first, const std::string& second) {
        // The script stands in double quotes for the shell, so its own Python strings must use
        // single quotes. With -c the two paths arrive as sys.argv[1] and sys.argv[2], and the
        // script has to import sys itself.
        return RunCommand(python_ + " -c \"from PIL import Image; " + script + "\" '" + first + "' '" + second + "'");
    }
    std::string python_;
    int baseline_ = 0;
};

// Only 8 fills its last byte. 301 pixels, for instance, need 38 bytes, the last holding 5 pixels.
const int kWidths[] = {1, 8, 13, 100, 301};

TEST_F(MspInteropTest, WeReadWhatPillowWrites) {
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        ImageHandle picture = InteropPicture(width, 19);
        // Taken before the handle is freed; from here on the test works from this copy.
        const RgbPicture expected = ImageToRgb(picture);
        MemFree(picture);
        const std::string ppm = ScratchPath("source.ppm"), msp = ScratchPath("pillow.msp");
        const std::string decoded = ScratchPath("pillow.ppm");
        ASSERT_TRUE(WritePpm(ppm, expected));
        // The source holds pure black and white only, so convert('1') has nothing to dither and
        // keeps each pixel.
        ASSERT_EQ(Pillow("import sys; Image.open(sys.argv[1]).convert('1').save(sys.argv[2], 'MSP')", ppm, msp), 0);
        const std::vector<uint8_t> written = ReadFileBytes(msp);
        // The size is checked first because the next line takes four bytes from the front.
        ASSERT_GE(written.size(), 32u);
        ASSERT_EQ(std::string(written.begin(), written.begin() + 4), "DanM");
        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(msp.c_str(), &image, READTYPE_MSP, nullptr, 0, FALSE), ERR_NONE);
        const RgbPicture ours = ImageToRgb(image);
        MemFree(image);
        EXPECT_TRUE(ours == expected) << "differs from the source picture";
        ASSERT_EQ(Pillow("import sys; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')", msp, decoded), 0);
        RgbPicture theirs;
        ASSERT_TRUE(ReadPnm(decoded, &theirs));
        EXPECT_TRUE(ours == theirs) << "differs from Pillow";
    }
}

TEST_F(MspInteropTest, PillowReadsWhatWeWrite) {
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        ImageHandle picture = InteropPicture(width, 19);
        const std::string msp = ScratchPath("ours.msp"), decoded = ScratchPath("ours.ppm");
        ASSERT_EQ(WriteMsp(nullptr, msp.c_str(), picture), ERR_NONE);
        // The reference is the picture in memory, not our own reading of the file, so an error
        // shared by our writer and reader would still show.
        const RgbPicture ours = ImageToRgb(picture);
        MemFree(picture);
        ASSERT_EQ(Pillow("import sys; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')", msp, decoded), 0);
        RgbPicture theirs;
        ASSERT_TRUE(ReadPnm(decoded, &theirs));
        EXPECT_TRUE(ours == theirs) << "Pillow decodes other pixels";
    }
}

}  // namespace
