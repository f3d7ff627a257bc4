// Interoperability of Dr. Halo pictures with ImageMagick and GraphicsMagick,
// which both take the .pal beside the .cut: the script-made files read to the
// pixels both tools decode, and the files we write decode in both tools to our
// pixels. (Without a palette file the tools keep values 2 to 15 as they are;
// that case is checked against our own table in cut_test.cpp.)
#include <gtest/gtest.h>

#include "support/imagefixtures.h"
#include "thumbkp/formats/cut.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/cut/";

struct Decoder {
    const char* tool;
    const char* command;  // %1 the .cut file, %2 the PPM to write
};
const Decoder kDecoders[] = {
    {"convert", "convert 'cut:%1' -depth 8 'ppm:%2'"},
    {"gm", "gm convert 'cut:%1' -depth 8 'ppm:%2'"},
};

std::string Substitute(std::string text, const std::string& first, const std::string& second) {
    for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, first);
    for (size_t at; (at = text.find("%2")) != std::string::npos;) text.replace(at, 2, second);
    return text;
}

// The PPM goes to the scratch directory, beside nothing of the source tree.
bool Decode(const Decoder& decoder, const std::string& cut, RgbPicture* picture) {
    const std::string ppm = ScratchPath(std::string("decoded.") + decoder.tool + ".ppm");
    if (RunCommand(Substitute(decoder.command, cut, ppm)) != 0) return false;
    return ReadPnm(ppm, picture);
}

class CutInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Decoder& decoder : kDecoders)
            if (!HaveProgram(decoder.tool)) GTEST_SKIP() << decoder.tool << " is not installed";
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    int baseline_ = 0;
};

RgbPicture ReadOurs(const std::string& path) {
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_CUT, nullptr, 0, FALSE), ERR_NONE) << path;
    RgbPicture picture;
    if (image) picture = ImageToRgb(image);
    MemFree(image);
    return picture;
}

TEST_F(CutInteropTest, WeReadScriptMadeFilesToTheToolsPixels) {
    // With a palette file, of only 0 and 1 (black and white), and of values
    // above 15 (the grey ramp).
    for (const char* name : {"palette", "palette-wide", "bilevel", "grey256"}) {
        SCOPED_TRACE(name);
        const std::string cut = kFixtures + name + ".cut";
        const RgbPicture ours = ReadOurs(cut);
        ASSERT_GT(ours.width, 0);
        for (const Decoder& decoder : kDecoders) {
            RgbPicture theirs;
            ASSERT_TRUE(Decode(decoder, cut, &theirs)) << decoder.tool;
            EXPECT_TRUE(ours == theirs) << "differs from " << decoder.tool;
        }
    }
}

// Pictures with runs of every length, literal stretches longer than one
// literal code, single bytes and colours all over the table.
ImageHandle InteropPicture(int width, int height) {
    return MakeTestImage(width, height, 8,
                         [](int x, int y) -> uint32_t {
                             if (y % 4 == 0) return (uint32_t)(y * 11) % 256;
                             if (y % 4 == 1) return (uint32_t)(x * 7 + y) % 256;
                             return (uint32_t)(x / (y % 5 + 1) + y * 3) % 256;
                         },
                         [](int i) {
                             return (uint32_t)((i * 53 + 7) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 |
                                    (uint32_t)((i * 197 + 3) % 256);
                         });
}

TEST_F(CutInteropTest, TheToolsReadWhatWeWriteToOurPixels) {
    for (int width : {1, 13, 61, 300, 1000}) {
        SCOPED_TRACE(width);
        ImageHandle image = InteropPicture(width, 21);
        const std::string cut = ScratchPath("ours.cut");
        ASSERT_EQ(WriteCut(nullptr, cut.c_str(), image), ERR_NONE);
        const RgbPicture ours = ImageToRgb(image);
        MemFree(image);
        EXPECT_TRUE(ReadOurs(cut) == ours);
        for (const Decoder& decoder : kDecoders) {
            RgbPicture theirs;
            ASSERT_TRUE(Decode(decoder, cut, &theirs)) << decoder.tool;
            EXPECT_TRUE(ours == theirs) << "differs from " << decoder.tool;
        }
    }
}

}  // namespace
