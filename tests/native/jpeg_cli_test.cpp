// JPEG files through thumbkp-cli: info names their size and depth, albums
// take them with thumbnails made from the decoded pixels.
#include <gtest/gtest.h>

#include <string>

#include "support/imagefixtures.h"
#include "support/jpegfiles.h"
#include "support/shellcommand.h"

namespace {

using testsupport::Quoted;
using testsupport::Shell;

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

class JpegCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test goes on to use paths
        // that were never filled.
        if (!HaveProgram("cjpeg")) GTEST_SKIP() << "cjpeg is not installed";
        colour_ = ScratchPath("cli-colour.jpg");
        grey_ = ScratchPath("cli-grey.jif");
        // With 2x2 sampling a block unit covers 16 by 16 pixels. 61 is 3 * 16 + 13 and 37 is 2 *
        // 16 + 5, so the right and bottom units are only partly picture, and the size reported
        // must be the true one, not 64x48.
        WriteFileBytes(colour_, jpegtest::CjpegFile(jpegtest::TestPicture(61, 37), "-sample 2x2"));
        // Grey JPEGs have a single 8-bit component, hence the depth of 8 expected below against 24
        // for the colour file.
        WriteFileBytes(grey_, jpegtest::CjpegFile(jpegtest::TestPicture(90, 45), "-grayscale"));
    }
    std::string colour_;
    std::string grey_;
};

TEST_F(JpegCliTest, InfoNamesSizeAndDepth) {
    const auto run = Shell(kCli + " info " + Quoted(colour_) + " " + Quoted(grey_));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("cli-colour.jpg: 61x37x24 JPEG"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("cli-grey.jif: 90x45x8 JPEG"), std::string::npos) << run.out;
}

TEST_F(JpegCliTest, AlbumsTakeJpegsWithThumbnailsOfTheirPixels) {
    const std::string album = ScratchPath("jpegs.alb");
    // ScratchPath may still hold an album from an earlier run; the result is ignored because
    // usually there is nothing to remove.
    std::remove(album.c_str());
    ASSERT_EQ(Shell(kCli + " album create " + Quoted(album) + " --title Jpegs").status, 0);
    const auto add = Shell(kCli + " album add " + Quoted(album) + " " + Quoted(colour_) + " " + Quoted(grey_));
    EXPECT_EQ(add.status, 0) << add.out;
    const auto list = Shell(kCli + " album list " + Quoted(album));
    // The closing tab ends the depth field, so a longer number that merely starts with 24 does not
    // match.
    EXPECT_NE(list.out.find("cli-colour.jpg\t61\t37\t24\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("cli-grey.jif\t90\t45\t8\t"), std::string::npos) << list.out;

    // The thumbnail of the JPEG is that of a bitmap of its decoded pixels.
    const std::string bitmap = ScratchPath("cli-colour.bmp");
    ASSERT_EQ(Shell(kCli + " convert " + Quoted(colour_) + " " + Quoted(bitmap) + " --subformat 1 --yes").status, 0);
    const std::string fromJpeg = ScratchPath("thumb-jpeg.bmp");
    const std::string fromBitmap = ScratchPath("thumb-bmp.bmp");
    ASSERT_EQ(Shell(kCli + " thumbnail " + Quoted(colour_) + " " + Quoted(fromJpeg) + " --yes").status, 0);
    ASSERT_EQ(Shell(kCli + " thumbnail " + Quoted(bitmap) + " " + Quoted(fromBitmap) + " --yes").status, 0);
    EXPECT_EQ(ReadFileBytes(fromJpeg), ReadFileBytes(fromBitmap));
    // Two empty results would pass the comparison above, so this makes sure there was something to
    // compare.
    EXPECT_FALSE(ReadFileBytes(fromJpeg).empty());
}

}  // namespace
