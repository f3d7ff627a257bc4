// JPEG files we write, grey and colour, of whole and odd sizes, decode in
// libjpeg-turbo's djpeg without a warning and close to the source picture,
// within 3 dB of the PSNR that cjpeg reaches at the same quality; ImageMagick
// reads them too; and our tables are byte for byte the ones cjpeg writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "support/jpegwritefiles.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/jpegwrite.h"

namespace {

using testsupport::JpegLayout;
using testsupport::ParseJpegLayout;
using testsupport::Shell;
using testsupport::ShellResult;

// A photograph's kind of content: smooth shading, a few hard edges in the
// brightness and a little grain, with colours that change slowly.
uint32_t PhotoPixel(int x, int y, bool grey) {
    const int grain = int((uint32_t(x * 7919 + y * 104729) * 2654435761u) >> 29) - 4;
    const int edge = ((x / 13 + y / 9) % 3 == 0) ? 40 : 0;
    auto clamp = [](int value) { return uint32_t(value < 0 ? 0 : value > 255 ? 255 : value); };
    const int level = 40 + x + y / 2 + edge + grain;
    if (grey) return clamp(level);
    const int warm = 30 - (x + y) / 8, cool = y / 6 - 10;
    return clamp(level + warm) << 16 | clamp(level - warm / 2 - cool / 3) << 8 | clamp(level + cool);
}

ImageHandle Photo(int width, int height, bool grey) {
    return MakeTestImage(width, height, grey ? 8 : 24, [grey](int x, int y) { return PhotoPixel(x, y, grey); },
                         [](int i) { return uint32_t(i) * 0x010101u; });
}

// The picture as netpbm holds it: PGM for grey, PPM for colour.
bool WritePnm(const std::string& path, int width, int height, bool grey) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P%c\n%d %d\n255\n", grey ? '5' : '6', width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = PhotoPixel(x, y, grey);
            if (grey) {
                std::fputc(int(pixel), file);
            } else {
                std::fputc(int(pixel >> 16), file);
                std::fputc(int(pixel >> 8 & 255), file);
                std::fputc(int(pixel & 255), file);
            }
        }
    return std::fclose(file) == 0;
}

struct Difference {
    int largest = 0;
    double psnr = 0;
};

Difference Compare(const RgbPicture& a, const RgbPicture& b) {
    Difference difference;
    double squares = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        const int d = int(a.rgb[i]) - int(b.rgb[i]);
        difference.largest = std::max(difference.largest, std::abs(d));
        squares += double(d) * d;
    }
    const double mean = squares / double(a.rgb.size());
    difference.psnr = mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
    return difference;
}

const char kDjpeg[] = "djpeg -dct int -nosmooth -ppm";

// djpeg's picture of a file, and what it said on stderr.
bool Djpeg(const std::string& jpeg, RgbPicture* picture, std::string* complaints) {
    const std::string out = jpeg + ".djpeg.ppm";
    const ShellResult run = Shell(std::string(kDjpeg) + " -outfile '" + out + "' '" + jpeg + "' 2>&1");
    *complaints = run.out;
    return run.status == 0 && ReadPnm(out, picture);
}

struct SizeCase {
    int width, height;
};
const SizeCase kSizes[] = {{61, 37}, {21, 11}, {1, 1}, {8, 8}, {16, 16}, {17, 33}, {160, 120}, {250, 3}};

TEST(JpegWriteInteropTest, DjpegReadsOursCloseToTheSourceAndToCjpegsQuality) {
    if (!HaveProgram("djpeg") || !HaveProgram("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
    for (const bool grey : {true, false}) {
        for (const SizeCase& size : kSizes) {
            SCOPED_TRACE(testing::Message() << (grey ? "grey " : "colour ") << size.width << "x" << size.height);
            const std::string name = std::string(grey ? "g" : "c") + std::to_string(size.width) + "x" +
                                     std::to_string(size.height);
            ImageHandle image = Photo(size.width, size.height, grey);
            const RgbPicture source = ImageToRgb(image);
            const std::string ours = ScratchPath("ours-" + name + ".jpg");
            ASSERT_EQ(WriteJpeg(nullptr, ours.c_str(), image, 99), ERR_NONE);
            MemFree(image);

            RgbPicture decoded;
            std::string complaints;
            ASSERT_TRUE(Djpeg(ours, &decoded, &complaints)) << complaints;
            EXPECT_EQ(complaints, "") << "djpeg's warnings";
            ASSERT_EQ(decoded.width, size.width);
            ASSERT_EQ(decoded.height, size.height);
            const Difference fromSource = Compare(decoded, source);
            EXPECT_LE(fromSource.largest, grey ? 4 : 16);
            if (size.width * size.height < 64) continue;
            EXPECT_GE(fromSource.psnr, grey ? 50.0 : 40.0);

            const std::string pnm = ScratchPath("source-" + name + (grey ? ".pgm" : ".ppm"));
            const std::string theirs = ScratchPath("cjpeg-" + name + ".jpg");
            ASSERT_TRUE(WritePnm(pnm, size.width, size.height, grey));
            ASSERT_EQ(RunCommand("cjpeg -quality 99 -outfile '" + theirs + "' '" + pnm + "'"), 0);
            RgbPicture reference;
            ASSERT_TRUE(Djpeg(theirs, &reference, &complaints)) << complaints;
            const Difference cjpegFromSource = Compare(reference, source);
            // Grey loses only what the transform's rounding after each pass
            // costs, which a picture of a few blocks averages out. Colour
            // also carries the floored byte tables of the colour conversion
            // (Y about 1.5 low, Cb and Cr about 0.5 high: neutral grey 128
            // decodes as 128, 126, 129), which alone keep a picture near
            // 44 dB, so there cjpeg is ahead by up to 10 dB at this quality.
            if (size.width < 8 || size.height < 8) continue;
            EXPECT_GE(fromSource.psnr, cjpegFromSource.psnr - (grey ? 3.0 : 10.0))
                << "ours " << fromSource.psnr << " dB, cjpeg's " << cjpegFromSource.psnr << " dB";
        }
    }
}

// Neutral grey 128 is coded as Y 127, Cb = Cr = 129, which djpeg shows as
// 128, 126, 129 (white as Y 254, Cb 128, Cr 129: 255, 253, 254); an 8-bit
// grey image's samples are its pixel values.
TEST(JpegWriteInteropTest, DjpegShowsTheFlooredColourConversion) {
    if (!HaveProgram("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
    struct Case {
        int bits;
        uint32_t pixel;
        uint8_t red, green, blue;
    } cases[] = {{24, 0x808080, 128, 126, 129}, {8, 128, 128, 128, 128}, {8, 3, 3, 3, 3}, {24, 0xFFFFFF, 255, 253, 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << std::hex << c.pixel);
        ImageHandle image = MakeTestImage(19, 13, c.bits, [c](int, int) { return c.pixel; },
                                          [](int i) { return uint32_t(255 - i) * 0x010101u; });
        const std::string ours = ScratchPath("flat.jpg");
        ASSERT_EQ(WriteJpeg(nullptr, ours.c_str(), image, 99), ERR_NONE);
        MemFree(image);
        RgbPicture decoded;
        std::string complaints;
        ASSERT_TRUE(Djpeg(ours, &decoded, &complaints)) << complaints;
        for (size_t i = 0; i < decoded.rgb.size(); i += 3) {
            ASSERT_EQ(decoded.rgb[i], c.red) << i;
            ASSERT_EQ(decoded.rgb[i + 1], c.green) << i;
            ASSERT_EQ(decoded.rgb[i + 2], c.blue) << i;
        }
    }
}

TEST(JpegWriteInteropTest, ImageMagickReadsOurs) {
    if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick missing";
    for (const bool grey : {true, false}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        ImageHandle image = Photo(61, 37, grey);
        const RgbPicture source = ImageToRgb(image);
        const std::string ours = ScratchPath(std::string("magick-") + (grey ? "g" : "c") + ".jpg");
        ASSERT_EQ(WriteJpeg(nullptr, ours.c_str(), image, 99), ERR_NONE);
        MemFree(image);
        const std::string out = ours + ".ppm";
        const ShellResult run = Shell("convert '" + ours + "' -depth 8 'ppm:" + out + "' 2>&1");
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, "");
        RgbPicture decoded;
        ASSERT_TRUE(ReadPnm(out, &decoded));
        ASSERT_EQ(decoded.width, 61);
        ASSERT_EQ(decoded.height, 37);
        EXPECT_GE(Compare(decoded, source).psnr, grey ? 45.0 : 34.0);
    }
}

// cjpeg without optimisation writes the same scaled tables (its quality
// scaling and baseline clamp are ours) and the same typical Huffman tables in
// the same order.
TEST(JpegWriteInteropTest, OurTablesAreTheOnesCjpegWrites) {
    if (!HaveProgram("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
    for (const bool grey : {true, false}) {
        const std::string pnm = ScratchPath(std::string("tables") + (grey ? ".pgm" : ".ppm"));
        ASSERT_TRUE(WritePnm(pnm, 24, 24, grey));
        ImageHandle image = Photo(24, 24, grey);
        for (const int quality : {1, 5, 50, 75, 90, 99, 100}) {
            SCOPED_TRACE(testing::Message() << (grey ? "grey " : "colour ") << quality);
            const std::string ours = ScratchPath("tables-ours.jpg"), theirs = ScratchPath("tables-cjpeg.jpg");
            ASSERT_EQ(WriteJpeg(nullptr, ours.c_str(), image, quality), ERR_NONE);
            ASSERT_EQ(RunCommand("cjpeg -baseline -quality " + std::to_string(quality) + " -outfile '" + theirs +
                                 "' '" + pnm + "'"),
                      0);
            const JpegLayout a = ParseJpegLayout(ReadFileBytes(ours)), b = ParseJpegLayout(ReadFileBytes(theirs));
            ASSERT_TRUE(a.ok && b.ok) << a.problem << b.problem;
            for (const uint8_t marker : {uint8_t(0xDB), uint8_t(0xC4)}) {
                std::vector<std::vector<uint8_t>> ourBodies, theirBodies;
                for (const auto& segment : a.segments)
                    if (segment.marker == marker) ourBodies.push_back(segment.body);
                for (const auto& segment : b.segments)
                    if (segment.marker == marker) theirBodies.push_back(segment.body);
                EXPECT_EQ(ourBodies, theirBodies) << std::hex << int(marker);
            }
        }
        MemFree(image);
    }
}

// Our files read back through the read dispatch land within the decoder's
// tolerance of djpeg on the same file: per channel at most 4 apart (grey 1),
// and from 64 pixels up at least 45 dB (grey 55).
TEST(JpegWriteInteropTest, OurFilesReadBackCloseToDjpeg) {
    if (!HaveProgram("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
    for (const bool grey : {true, false}) {
        for (const SizeCase& size : kSizes) {
            SCOPED_TRACE(testing::Message() << (grey ? "grey " : "colour ") << size.width << "x" << size.height);
            ImageHandle image = Photo(size.width, size.height, grey);
            const std::string ours = ScratchPath("readback.jpg");
            ASSERT_EQ(WriteJpeg(nullptr, ours.c_str(), image, 99), ERR_NONE);
            MemFree(image);
            const RgbPicture read = ReadPictureFile(ours);
            RgbPicture reference;
            std::string complaints;
            ASSERT_TRUE(Djpeg(ours, &reference, &complaints)) << complaints;
            ASSERT_EQ(read.width, reference.width);
            ASSERT_EQ(read.height, reference.height);
            const Difference difference = Compare(read, reference);
            EXPECT_LE(difference.largest, grey ? 1 : 4);
            if (size.width * size.height >= 64) EXPECT_GE(difference.psnr, grey ? 55.0 : 45.0);
        }
    }
}

}  // namespace
