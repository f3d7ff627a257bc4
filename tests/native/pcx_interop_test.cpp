// Interoperability with netpbm and Pillow, both ways: PCX files that ppmtopcx
// writes (black and white, 4 bit planes, packed 2 and 4 bits, 8 bits with a
// palette, 24 bits; odd widths) read to the pixels pcxtoppm decodes, and the
// files we write at every depth decode in pcxtoppm, and at 1, 8 and 24 bits in
// Pillow, to our pixels.
#include <gtest/gtest.h>

#include "support/imagefixtures.h"
#include "support/peerdecode.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/pcx.h"
#include "thumbkp/formats/readimage.h"

namespace {

// A picture of `colors` distinct colours held in an image of `bits` depth.
ImageHandle InteropPicture(int width, int height, int bits, int colors) {
    return MakeTestImage(
        width, height, bits,
        [colors](int x, int y) -> uint32_t {
            if (colors == 0) return (uint32_t)(x * 4 % 256) << 16 | (uint32_t)(y * 7 % 256) << 8 | ((x ^ y) & 255);
            return (uint32_t)((x / 2 + y * 3) % colors);
        },
        [colors](int i) {
            if (colors == 2) return i ? 0xFFFFFFu : 0u;
            return (uint32_t)((i * 53 + 7) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197 + 3) % 256;
        });
}

const char kPcxtoppm[] = "pcxtoppm '%1' > '%2' 2>/dev/null";

// The Python on the PATH may be another than the one the Debian package
// serves; empty when neither has Pillow.
std::string PillowPython() {
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (RunCommand(std::string(python) + " -c 'import PIL' 2>/dev/null") == 0) return python;
    return "";
}

std::string PillowCommand(const std::string& python) {
    return "'" + python +
           "' -c 'import sys; from PIL import Image; "
           "Image.open(sys.argv[1]).convert(\"RGB\").save(sys.argv[2], \"PPM\")' '%1' '%2'";
}

class PcxInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ppmtopcx", "pcxtoppm"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    int baseline_ = 0;
};

TEST_F(PcxInteropTest, WeReadWhatPpmtopcxWrites) {
    struct Case {
        const char* name;
        const char* options;
        int bits;     // of the source image
        int colors;   // it uses (0: 24-bit colour)
        int bitsPerPixel, planes;  // the file ppmtopcx makes of it
    } cases[] = {
        {"black-and-white", "", 1, 2, 1, 1},
        {"planes-16", "", 4, 16, 1, 4},
        {"packed-16", "-packed", 4, 16, 4, 1},
        {"packed-4", "-packed", 4, 4, 2, 1},
        {"8bit", "-8bit", 8, 200, 8, 1},
        {"24bit", "-24bit", 24, 0, 8, 3},
    };
    for (const Case& c : cases) {
        for (int width : {13, 61}) {
            SCOPED_TRACE(testing::Message() << c.name << ", width " << width);
            ImageHandle source = InteropPicture(width, 9, c.bits, c.colors);
            const RgbPicture expected = ImageToRgb(source);
            MemFree(source);
            const std::string ppm = ScratchPath(std::string(c.name) + ".ppm");
            const std::string pcx = ScratchPath(std::string(c.name) + ".pcx");
            ASSERT_TRUE(WritePpm(ppm, expected));
            ASSERT_EQ(RunCommand(testsupport::Substitute("ppmtopcx " + std::string(c.options) + " '%1' > '%2' 2>/dev/null",
                                                         ppm, pcx)),
                      0);
            const std::vector<uint8_t> file = ReadFileBytes(pcx);
            ASSERT_GE(file.size(), 128u);
            EXPECT_EQ(file[3], c.bitsPerPixel);
            EXPECT_EQ(file[65], c.planes);

            ImageHandle image = nullptr;
            ASSERT_EQ(ReadImage(pcx.c_str(), &image, READTYPE_PCX, nullptr, 0, FALSE), ERR_NONE);
            ASSERT_NE(image, nullptr);
            const RgbPicture ours = ImageToRgb(image);
            MemFree(image);
            EXPECT_TRUE(ours == expected) << "differs from the source picture";
            RgbPicture theirs;
            ASSERT_TRUE(testsupport::DecodeWithPeer("pcxtoppm", kPcxtoppm, pcx, &theirs));
            EXPECT_TRUE(ours == theirs) << "differs from pcxtoppm";
        }
    }
}

TEST_F(PcxInteropTest, PcxtoppmAndPillowReadWhatWeWrite) {
    const std::string python = PillowPython();
    const bool pillow = !python.empty();
    for (int bits : {1, 4, 8, 24}) {
        for (int width : {1, 13, 61, 64}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            ImageHandle image = InteropPicture(width, 11, bits, bits == 24 ? 0 : bits == 1 ? 2 : 1 << bits);
            const std::string pcx = ScratchPath("ours.pcx");
            ASSERT_EQ(WritePcx(nullptr, pcx.c_str(), image, 5, 150), ERR_NONE);
            const RgbPicture ours = ImageToRgb(image);
            MemFree(image);
            RgbPicture theirs;
            ASSERT_TRUE(testsupport::DecodeWithPeer("pcxtoppm", kPcxtoppm, pcx, &theirs));
            EXPECT_TRUE(ours == theirs) << "pcxtoppm decodes other pixels";
            // Pillow misreads 4-plane files whose lines are padded, and 24-bit
            // files 1 to 3 pixels wide (it guesses the planes from the length
            // of the line, and the padding makes it guess more than three).
            if (!pillow || bits == 4 || (bits == 24 && width < 4)) continue;
            ASSERT_TRUE(testsupport::DecodeWithPeer("pillow", PillowCommand(python), pcx, &theirs));
            EXPECT_TRUE(ours == theirs) << "Pillow decodes other pixels";
        }
    }
    if (!pillow) GTEST_SKIP() << "Pillow (python3-pil) is not installed: only pcxtoppm was asked";
}

}  // namespace
