// Interoperability with ImageMagick and Pillow: Photo CD files that
// ImageMagick writes (the three base images, no refinements; a portrait
// picture stored turned) read at every choice's size, at Base within 4 per
// channel of Pillow's decode (landscape: Pillow cannot read turned files),
// and at the three base resolutions with luma that follows ImageMagick's
// decode (which converts colour its own way: correlation at least 0.95).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/imagefixtures.h"
#include "support/peerdecode.h"
#include "thumbkp/formats/readimage.h"

namespace {

using namespace testsupport;

// Soft shapes over the whole frame, different in every corner, so that a
// turn the wrong way or a shift shows.
RgbPicture SourcePicture(int width, int height) {
    // Starts with no pixels; the loops append them row by row from the top, three bytes each.
    RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For 768 x 512 the box covers x 97 to 255 and y 86 to 255, in the upper left, while
            // the disc lies in the lower right around (537.6, 358.4) with a radius of about 85.
            const bool box = x > width / 8 && x < width / 3 && y > height / 6 && y < height / 2;
            const bool disc = std::hypot(x - width * 0.7, y - height * 0.7) < height / 6.0;
            const uint8_t red = box ? 230 : (uint8_t)(x * 255 / width);
            const uint8_t green = disc ? 40 : (uint8_t)(y * 255 / height);
            // The slope reaches 126 at most, so with the disc's 120 the sum is no more than 246
            // and cannot wrap in a byte.
            const uint8_t blue = (uint8_t)((x + y) * 127 / (width + height) + (disc ? 120 : 0));
            picture.rgb.insert(picture.rgb.end(), {red, green, blue});
        }
    return picture;
}

std::string PillowPython() {
    // Takes the first interpreter that can import PIL, judged by its exit status. An empty result
    // means that neither can, and the caller skips its test.
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (RunCommand(std::string(python) + " -c 'import PIL' 2>/dev/null") == 0) return python;
    return "";
}

// Pearson's correlation of the two brightnesses, gathered in one pass. It ignores a constant
// offset or gain: if b were 2a + 10 everywhere, the result would still be 1. The size of a is used
// for both, so b must have at least as many pixels, and neither picture may be of one even
// brightness, which would make the divisor zero.
double LumaCorrelation(const RgbPicture& a, const RgbPicture& b) {
    const size_t count = (size_t)a.width * a.height;
    double sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
    for (size_t index = 0; index < count; ++index) {
        const uint8_t* p = &a.rgb[3 * index];
        const uint8_t* q = &b.rgb[3 * index];
        // The weights add up to 1, so luma keeps the 0 to 255 range of the channels.
        const double la = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        const double lb = 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2];
        sumA += la, sumB += lb, sumAA += la * la, sumBB += lb * lb, sumAB += la * lb;
    }
    const double n = (double)count;
    return (sumAB - sumA * sumB / n) / std::sqrt((sumAA - sumA * sumA / n) * (sumBB - sumB * sumB / n));
}

class PcdInteropTest : public QuietHeapTest {
protected:
    void SetUp() override {
        QuietHeapTest::SetUp();
        // Stands after the base SetUp because googletest runs TearDown for a skipped test too;
        // baseline_ then still has its initial 0.
        if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override {
        EXPECT_EQ(MemHandlesInUse(), baseline_);
        QuietHeapTest::TearDown();
    }
    // A Photo CD file that ImageMagick makes of the source picture.
    std::string Written(const char* name, int width, int height) {
        const std::string ppm = ScratchPath(std::string(name) + ".ppm"), pcd = ScratchPath(std::string(name) + ".pcd");
        EXPECT_TRUE(WritePpm(ppm, SourcePicture(width, height)));
        // convert chooses the output format by the .pcd extension. A failure is recorded but the
        // path is returned anyway, so the read that follows fails as well.
        EXPECT_EQ(RunCommand("convert '" + ppm + "' '" + pcd + "'"), 0);
        return pcd;
    }
    RgbPicture Read(const std::string& pcd, int choice) {
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(pcd.c_str(), &image, READTYPE_PCD, nullptr, choice, FALSE), ERR_NONE);
        // After a failed read the caller gets a picture of size 0 x 0, which its size checks then
        // report.
        RgbPicture picture = image ? ImageToRgb(image) : RgbPicture{};
        if (image) MemFree(image);
        return picture;
    }

private:
    int baseline_ = 0;
};

TEST_F(PcdInteropTest, ReadsImageMagicksFilesAtEverySize) {
    const std::string landscape = Written("im-landscape", 768, 512);
    const std::string portrait = Written("im-portrait", 512, 768);
    // Width and height of the landscape picture, doubling from one choice to the next; the
    // portrait picture swaps them. Choices 4 and 5 are larger than any image stored in these
    // files.
    const int sizes[5][2] = {{192, 128}, {384, 256}, {768, 512}, {1536, 1024}, {3072, 2048}};
    for (int choice = 1; choice <= 5; ++choice) {
        const RgbPicture wide = Read(landscape, choice), tall = Read(portrait, choice);
        EXPECT_EQ(wide.width, sizes[choice - 1][0]);
        EXPECT_EQ(wide.height, sizes[choice - 1][1]);
        EXPECT_EQ(tall.width, sizes[choice - 1][1]);
        EXPECT_EQ(tall.height, sizes[choice - 1][0]);
    }
}

TEST_F(PcdInteropTest, FollowsImageMagicksDecodeAtTheBaseResolutions) {
    for (const bool turned : {false, true}) {
        const std::string pcd = turned ? Written("im-luma-portrait", 512, 768) : Written("im-luma", 768, 512);
        const int sizes[3][2] = {{192, 128}, {384, 256}, {768, 512}};
        for (int choice = 1; choice <= 3; ++choice) {
            // turned serves as the index: false takes width from column 0 and height from column
            // 1, true the other way round. Choice 2 turned is therefore 256 x 384.
            const int width = sizes[choice - 1][turned], height = sizes[choice - 1][!turned];
            RgbPicture theirs;
            // The size given to convert is the landscape one even for the portrait file, while the
            // decoded picture is expected to come out turned.
            ASSERT_TRUE(DecodeWithPeer("im" + std::to_string(choice),
                                       "convert -size " + std::to_string(sizes[choice - 1][0]) + "x" +
                                           std::to_string(sizes[choice - 1][1]) + " '%1' -depth 8 '%2'",
                                       pcd, &theirs));
            const RgbPicture ours = Read(pcd, choice);
            // The sizes come first because LumaCorrelation walks both pictures with a single pixel
            // count.
            ASSERT_EQ(theirs.width, width);
            ASSERT_EQ(theirs.height, height);
            ASSERT_EQ(ours.width, width);
            EXPECT_GE(LumaCorrelation(ours, theirs), 0.95) << "choice " << choice << (turned ? " portrait" : "");
        }
    }
}

TEST_F(PcdInteropTest, MatchesPillowsDecodeAtBase) {
    const std::string python = PillowPython();
    if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
    const std::string pcd = Written("im-pillow", 768, 512);
    RgbPicture theirs;
    // Converting to RGB gives three channels per pixel like ours, and naming PPM makes the output
    // format independent of the file's name.
    ASSERT_TRUE(DecodeWithPeer("pillow",
                               python + " -c \"import sys; from PIL import Image; "
                                        "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')\" '%1' '%2'",
                               pcd, &theirs));
    // Choice 3 is Base, 768 x 512, the size at which the source was drawn.
    const RgbPicture ours = Read(pcd, 3);
    // Equal sizes are required before the loop, which indexes their pixels by the length of ours.
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    int worst = 0;
    for (size_t index = 0; index < ours.rgb.size(); ++index)
        worst = std::max(worst, std::abs((int)ours.rgb[index] - (int)theirs.rgb[index]));
    // The limit applies to the worst channel of the whole picture, not to an average: 120 against
    // 117 passes, but a single difference of 5 fails.
    EXPECT_LE(worst, 4);
}

}  // namespace
