// JPEG files written by cjpeg read to the pixels djpeg decodes with the same
// integer transform and sample repetition: every quality, sampling, restart
// interval, greyscale and optimised tables, odd sizes. Our chroma is centred
// at 127.5 and our first pass runs over rows, so the pixels may differ by a
// little; progressive files read the same way, arithmetic-coded ones are
// refused.
#include <gtest/gtest.h>

#include <string>

#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/jpegfiles.h"
#include "thumbkp/formats/readimage.h"

namespace {

class JpegInteropTest : public testsupport::FormatTest {
protected:
    void SetUp() override {
        if (!HaveProgram("cjpeg") || !HaveProgram("djpeg")) GTEST_SKIP() << "cjpeg and djpeg are not installed";
        FormatTest::SetUp();
    }
    void ExpectReadAsDjpeg(const RgbPicture& source, const std::string& options) {
        const std::string what = options + " " + std::to_string(source.width) + "x" + std::to_string(source.height);
        const jpegtest::Bytes file = jpegtest::CjpegFile(source, options);
        ASSERT_FALSE(file.empty()) << what;
        const std::string path = ScratchPath("interop.jpg");
        WriteFileBytes(path, file);
        RgbPicture peer;
        ASSERT_TRUE(jpegtest::DjpegPicture(path, &peer)) << what;
        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(path.c_str(), &image, READTYPE_JPG, nullptr, 0, FALSE), ERR_NONE) << what;
        const RgbPicture ours = ImageToRgb(image);
        MemFree(image);
        jpegtest::ExpectAgreement(ours, peer, options.find("-grayscale") != std::string::npos, what);
    }
};

TEST_F(JpegInteropTest, CjpegFilesReadAsDjpegDecodesThem) {
    const char* options[] = {
        "-quality 50", "-quality 75", "-quality 95",
        "-sample 1x1", "-sample 2x1", "-sample 2x2", "-sample 1x2",
        "-restart 2", "-restart 1B", "-restart 3B -sample 1x1",
        "-grayscale", "-grayscale -quality 95 -restart 1",
        "-optimize", "-optimize -quality 95 -sample 2x1",
        "-progressive", "-progressive -grayscale", "-progressive -restart 1 -sample 1x1",
    };
    const int sizes[][2] = {{61, 37}, {1, 1}, {7, 5}, {17, 9}, {33, 70}, {160, 96}};
    for (const char* option : options)
        for (const auto& size : sizes) ExpectReadAsDjpeg(jpegtest::TestPicture(size[0], size[1]), option);
}

TEST_F(JpegInteropTest, ArithmeticFilesAreRefused) {
    for (const char* option : {"-arithmetic -progressive", "-arithmetic", "-arithmetic -grayscale"}) {
        const jpegtest::Bytes file = jpegtest::CjpegFile(jpegtest::TestPicture(61, 37), option);
        ASSERT_FALSE(file.empty()) << option;
        const std::string path = ScratchPath("refused.jpg");
        WriteFileBytes(path, file);
        ImageHandle image = nullptr;
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_JPG, nullptr, 0, FALSE), ERR_JPEG_UNSUPPORTED_SOF) << option;
        EXPECT_EQ(image, nullptr);
    }
}

}  // namespace
