// Interoperability with netpbm and the fixture script, both ways: 1-plane
// images that pbmtogem writes read to the pixels gemtopnm decodes; 1-bit
// images we write decode in gemtopnm to our pixels; the script's images of 1
// to 8 planes read to the indices it says, and its 4-plane image to the
// colours gemtopnm gives each index (a fixed palette of its own).
#include <gtest/gtest.h>

#include <map>

#include "support/imagefixtures.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/img.h"
#include "thumbkp/formats/readimage.h"

namespace {

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/img/";

ImageHandle InteropPicture(int width, int height) {
    return MakeTestImage(width, height, 1,
                         [](int x, int y) -> uint32_t {
                             if (y < 3) return 1;
                             if (y < 6) return (uint32_t)(x / 8 % 2);
                             return (uint32_t)((x / 3 + y * 5 + (x * y) % 7) % 4 < 2);
                         },
                         [](int i) { return i ? 0xFFFFFFu : 0u; });
}

// gemtopnm's pixels of a file, as RGB (its 4-plane palette has levels of 0 to 3).
bool DecodeWithGemtopnm(const std::string& file, RgbPicture* picture) {
    const std::string ppm = ScratchPath("gemtopnm.ppm");
    if (RunCommand("gemtopnm '" + file + "' 2>/dev/null | ppmtoppm | pamdepth 255 > '" + ppm + "'") != 0) return false;
    return ReadPnm(ppm, picture);
}

ImageHandle ReadOurs(const std::string& file) {
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadImage(file.c_str(), &image, READTYPE_IMG, nullptr, 0, FALSE), ERR_NONE) << file;
    return image;
}

class ImgInteropTest : public ::testing::Test {
protected:
    void SetUp() override { baseline_ = MemHandlesInUse(); }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    void RequireNetpbm() {
        for (const char* tool : {"pbmtogem", "gemtopnm", "ppmtopgm", "pgmtopbm", "ppmtoppm", "pamdepth"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    int baseline_ = 0;
};

const int kWidths[] = {1, 8, 13, 100, 301};

TEST_F(ImgInteropTest, WeReadWhatPbmtogemWrites) {
    RequireNetpbm();
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        ImageHandle picture = InteropPicture(width, 17);
        const RgbPicture expected = ImageToRgb(picture);
        MemFree(picture);
        const std::string ppm = ScratchPath("source.ppm"), pbm = ScratchPath("source.pbm"), img = ScratchPath("theirs.img");
        ASSERT_TRUE(WritePpm(ppm, expected));
        ASSERT_EQ(RunCommand("ppmtopgm '" + ppm + "' | pgmtopbm -threshold > '" + pbm + "'"), 0);
        ASSERT_EQ(RunCommand("pbmtogem '" + pbm + "' > '" + img + "' 2>/dev/null"), 0);
        ImageHandle image = ReadOurs(img);
        const RgbPicture ours = ImageToRgb(image);
        if (image) MemFree(image);
        EXPECT_TRUE(ours == expected) << "differs from the source picture";
        RgbPicture theirs;
        ASSERT_TRUE(DecodeWithGemtopnm(img, &theirs));
        EXPECT_TRUE(ours == theirs) << "differs from gemtopnm";
    }
}

TEST_F(ImgInteropTest, GemtopnmReadsWhatWeWrite) {
    RequireNetpbm();
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        ImageHandle picture = InteropPicture(width, 17);
        const std::string img = ScratchPath("ours.img");
        ASSERT_EQ(WriteImg(nullptr, img.c_str(), picture), ERR_NONE);
        const RgbPicture ours = ImageToRgb(picture);
        MemFree(picture);
        RgbPicture theirs;
        ASSERT_TRUE(DecodeWithGemtopnm(img, &theirs));
        EXPECT_TRUE(ours == theirs) << "gemtopnm decodes other pixels";
    }
}

TEST_F(ImgInteropTest, TheScriptsImagesReadToTheIndicesItGives) {
    for (int planes : {1, 2, 3, 4, 5, 8}) {
        SCOPED_TRACE(planes);
        const std::string name = kFixtures + "planes" + std::to_string(planes);
        RgbPicture indices;
        ASSERT_TRUE(ReadPnm(name + ".pgm", &indices));
        ImageHandle image = ReadOurs(name + ".img");
        ASSERT_NE(image, nullptr);
        MemLockGuard lock(image);
        ASSERT_EQ(ImageHeader(lock.get())->biWidth, indices.width);
        ASSERT_EQ(ImageHeader(lock.get())->biHeight, indices.height);
        for (int y = 0; y < indices.height; ++y)
            for (int x = 0; x < indices.width; ++x)
                ASSERT_EQ(PixelValue(lock.get(), x, y), indices.rgb[((size_t)y * indices.width + x) * 3]) << x << "," << y;
        lock.Release();
        MemFree(image);
    }
}

TEST_F(ImgInteropTest, GemtopnmGivesEachIndexOfFourPlanesOneColour) {
    RequireNetpbm();
    const std::string file = kFixtures + "planes4.img";
    RgbPicture theirs;
    ASSERT_TRUE(DecodeWithGemtopnm(file, &theirs));
    ImageHandle image = ReadOurs(file);
    ASSERT_NE(image, nullptr);
    MemLockGuard lock(image);
    ASSERT_EQ(ImageHeader(lock.get())->biWidth, theirs.width);
    // Our index to their colour and back: the same pixels, one to one.
    std::map<uint32_t, uint32_t> colourOfIndex, indexOfColour;
    for (int y = 0; y < theirs.height; ++y) {
        for (int x = 0; x < theirs.width; ++x) {
            const uint8_t* rgb = &theirs.rgb[((size_t)y * theirs.width + x) * 3];
            const uint32_t colour = (uint32_t)rgb[0] << 16 | rgb[1] << 8 | rgb[2];
            const uint32_t index = PixelValue(lock.get(), x, y);
            EXPECT_EQ(colourOfIndex.emplace(index, colour).first->second, colour) << x << "," << y;
            EXPECT_EQ(indexOfColour.emplace(colour, index).first->second, index) << x << "," << y;
        }
    }
    EXPECT_GE(colourOfIndex.size(), 12u);  // the picture uses most of the 16 indices
    // No ink in any plane is white in both, ink in every plane black.
    EXPECT_EQ(colourOfIndex.at(15), 0xFFFFFFu);
    EXPECT_EQ(colourOfIndex.at(0), 0x000000u);
    // gemtopnm shows ink in the first plane alone red, in the second green, in
    // the third blue: the planes come in the same order.
    EXPECT_EQ(colourOfIndex.at(15 - 1), 0xFF0000u);
    EXPECT_EQ(colourOfIndex.at(15 - 2), 0x00FF00u);
    EXPECT_EQ(colourOfIndex.at(15 - 4), 0x0000FFu);
    lock.Release();
    MemFree(image);
}

}  // namespace
