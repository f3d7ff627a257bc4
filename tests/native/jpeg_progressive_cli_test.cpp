// Progressive JPEG files through thumbkp-cli: info names them as JPEG files of
// their size and depth, convert writes the pixels of their sequential twin,
// and albums take them with the thumbnail of those pixels.
#include <gtest/gtest.h>

#include <string>

#include "support/imagefixtures.h"
#include "support/jpegfiles.h"
#include "support/shellcommand.h"

namespace {

using testsupport::Quoted;
using testsupport::Shell;

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

TEST(JpegProgressiveCliTest, InfoConvertAndAlbumsTakeProgressiveFiles) {
    if (!HaveProgram("cjpeg") || !HaveProgram("jpegtran")) GTEST_SKIP() << "cjpeg and jpegtran are not installed";
    const std::string progressive = ScratchPath("cli-progressive.jpg");
    const std::string sequential = ScratchPath("cli-sequential.jpg");
    const std::string grey = ScratchPath("cli-progressive-grey.jpg");
    // With 2x2 sampling an MCU covers 16x16 pixels, so 61x37 is padded to 4 by 3 MCUs, 64x48. The
    // interleaved DC scan carries 8x6 luma blocks, but a luma AC scan only the 8x5 that hold
    // picture, so this size exercises both block counts.
    const jpegtest::Bytes file = jpegtest::CjpegFile(jpegtest::TestPicture(61, 37), "-progressive -sample 2x2");
    WriteFileBytes(progressive, file);
    // jpegtran carries the quantised coefficients over without decoding to pixels, so no second
    // lossy compression comes between the twins and their outputs can be compared byte for byte.
    WriteFileBytes(sequential, jpegtest::JpegtranFile(file, ""));
    WriteFileBytes(grey, jpegtest::CjpegFile(jpegtest::TestPicture(90, 45), "-progressive -grayscale -restart 1"));

    const auto info = Shell(kCli + " info " + Quoted(progressive) + " " + Quoted(grey));
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("cli-progressive.jpg: 61x37x24 JPEG"), std::string::npos) << info.out;
    // A greyscale file counts 8 bits a pixel, one sample, against 24 for the three of a colour
    // file.
    EXPECT_NE(info.out.find("cli-progressive-grey.jpg: 90x45x8 JPEG"), std::string::npos) << info.out;

    // COMMAND makes the same non-empty file of the progressive file as of its
    // sequential twin.
    const auto expectSameOutput = [&](const std::string& command, const std::string& prefix) {
        // The prefix keeps the outputs of the two commands apart, as in cli-progressive.bmp and
        // thumb-progressive.bmp.
        const std::string fromProgressive = ScratchPath(prefix + "-progressive.bmp");
        const std::string fromSequential = ScratchPath(prefix + "-sequential.bmp");
        const std::string run = kCli + " " + command + " ";
        // A failed ASSERT here leaves only the lambda; the test goes on after the call.
        ASSERT_EQ(Shell(run + Quoted(progressive) + " " + Quoted(fromProgressive) + " --yes").status, 0);
        ASSERT_EQ(Shell(run + Quoted(sequential) + " " + Quoted(fromSequential) + " --yes").status, 0);
        // Two empty outputs would compare equal below, so emptiness is ruled out first.
        EXPECT_FALSE(ReadFileBytes(fromProgressive).empty());
        EXPECT_EQ(ReadFileBytes(fromProgressive), ReadFileBytes(fromSequential));
    };
    expectSameOutput("convert", "cli");

    const std::string album = ScratchPath("progressive.alb");
    std::remove(album.c_str());
    // Fatal on failure, since the add and list commands below need this album.
    ASSERT_EQ(Shell(kCli + " album create " + Quoted(album) + " --title Progressive").status, 0);
    const auto add = Shell(kCli + " album add " + Quoted(album) + " " + Quoted(progressive) + " " + Quoted(grey));
    EXPECT_EQ(add.status, 0) << add.out;
    const auto list = Shell(kCli + " album list " + Quoted(album));
    // The tab after the depth ends the field, so 24 cannot match the start of a longer number.
    EXPECT_NE(list.out.find("cli-progressive.jpg\t61\t37\t24\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("cli-progressive-grey.jpg\t90\t45\t8\t"), std::string::npos) << list.out;
    expectSameOutput("thumbnail", "thumb");
}

}  // namespace
