// Interoperability of GIF and CompuServe RLE files with netpbm, ImageMagick,
// Pillow and giflib's gif2rgb, both ways and to the exact pixel: files they
// write (interlaced or not, 87a and 89a with a graphic-control extension, 2,
// 16 and 256 colours, odd widths) read to giftopnm's or cistopbm's pixels, and
// the files we write decode in every tool to our pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/imagefixtures.h"
#include "thumbkp/formats/cisrle.h"
#include "thumbkp/formats/gif.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

// Checks the GIF and CompuServe RLE code against external programs, with RgbPicture as the common
// form in which pixels are compared. A command template gets its two file names from Substitute,
// runs through RunCommand, and its PPM or raw output is read back. The names must not contain %1
// or %2 themselves, because the search starts again from the front after a replacement. The
// fixtures skip their tests when a program is absent, so a machine without the tools reports no
// failure.
std::string Substitute(std::string text, const std::string& first, const std::string& second) {
    for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, first);
    for (size_t at; (at = text.find("%2")) != std::string::npos;) text.replace(at, 2, second);
    return text;
}

// The Python that has Pillow (the system's; a user's interpreter may lack it).
const std::string& PillowPython() {
    // A static initialised by a lambda, so the interpreters are probed once per process, on the
    // first call. An empty result means that neither could import PIL, and the GIF fixture skips
    // on it.
    static const std::string python = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"})
            if (RunCommand(std::string(candidate) + " -c 'import PIL' 2>/dev/null") == 0) return std::string(candidate);
        return std::string();
    }();
    return python;
}

// Pixel colours: distinct for every index of a palette of `colors` entries.
uint32_t Colour(int index) {
    // Red alone keeps the colours apart: 53 is odd, so index * 53 + 7 takes 256 different values
    // modulo 256. Index 1 gives red 60, green 101 and blue 200. Distinct colours make a wrong
    // index visible once a picture has been turned into RGB.
    return (uint32_t)((index * 53 + 7) % 256) << 16 | (uint32_t)((index * 101 + index / 3) % 256) << 8 |
           (uint32_t)((index * 197 + 3) % 256);
}

ImageHandle InteropPicture(int width, int height, int bits, int colors) {
    // At x = 5, y = 2 with 16 colours the sum is 2 + 6 + 10 = 18, so the index is 2. `colors` may
    // be smaller than the depth allows, such as 200 at 8 bits.
    return MakeTestImage(width, height, bits,
                         [colors](int x, int y) { return (uint32_t)((x / 2 + y * 3 + x * y) % colors); }, Colour);
}

bool ReadWithTool(const std::string& command, const std::string& file, RgbPicture* picture) {
    const std::string ppm = file + ".tool.ppm";
    // An output left by an earlier call under the same name would otherwise pass for the result of
    // a tool that wrote nothing.
    std::remove(ppm.c_str());
    if (RunCommand(Substitute(command, file, ppm)) != 0) return false;
    return ReadPnm(ppm, picture);
}

// giftopnm must read our streams without a word on stderr (a partial code at
// the end is one).
bool ReadWithGiftopnm(const std::string& gif, RgbPicture* picture, std::string* complaint) {
    const std::string err = gif + ".err";
    // ppmtoppm turns the PBM or PGM that giftopnm may choose for plain pictures into the PPM that
    // ReadPnm is given here. The messages go to a file of their own, so they do not mix with the
    // pixels in the pipe.
    if (!ReadWithTool("giftopnm '%1' 2>'" + err + "' | ppmtoppm > '%2'", gif, picture)) return false;
    const std::vector<uint8_t> text = ReadFileBytes(err);
    complaint->assign(text.begin(), text.end());
    return true;
}

// gif2rgb writes the bare RGB triples of the picture, top row first.
bool ReadWithGif2rgb(const std::string& gif, int width, int height, RgbPicture* picture) {
    const std::string raw = gif + ".rgb";
    std::remove(raw.c_str());
    if (RunCommand("gif2rgb -1 -o '" + raw + "' '" + gif + "' 2>/dev/null") != 0) return false;
    // The raw file carries no dimensions, so the caller has to supply the size it expects.
    picture->width = width;
    picture->height = height;
    picture->rgb = ReadFileBytes(raw);
    return true;
}

RgbPicture ReadOurs(const std::string& path, ReadType type) {
    ImageHandle image = nullptr;
    // The caller names the format, so the file's ending plays no part here.
    EXPECT_EQ(ReadImage(path.c_str(), &image, type, nullptr, 0, FALSE), ERR_NONE) << path;
    RgbPicture picture = ImageToRgb(image);
    if (image) MemFree(image);
    return picture;
}

class GifInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running.
        for (const char* tool : {"giftopnm", "pamtogif", "ppmtoppm", "convert", "gif2rgb"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        if (PillowPython().empty()) GTEST_SKIP() << "Pillow is not installed";
        // TearDown expects this same count again, so an image that a test makes or reads has to be
        // freed before the test ends.
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    int baseline_ = 0;
};

TEST_F(GifInteropTest, WeReadWhatTheToolsWrite) {
    // quantize(256) gives Pillow a palette picture to save. The sources have at most 256 colours,
    // so the pixels are still expected to match exactly.
    const std::string pillow = PillowPython() +
                               " -c 'import sys; from PIL import Image; "
                               "Image.open(sys.argv[1]).quantize(256).save(sys.argv[2])' '%1' '%2'";
    struct Writer {
        const char* name;
        std::string command;  // %1 the source PPM, %2 the GIF
    } writers[] = {
        {"pamtogif", "pamtogif '%1' > '%2' 2>/dev/null"},
        {"pamtogif-interlaced", "pamtogif -interlace '%1' > '%2' 2>/dev/null"},
        {"imagemagick-89a", "convert '%1' -delay 5 'GIF:%2'"},
        {"pillow", pillow},
    };
    // Depths 1, 4 and 8 with full palettes, then 200 colours in a picture one pixel wide. That
    // last one uses just 23 of its colours, since with x = 0 the index is 3 * y for 23 rows.
    struct Shape {
        int colors, bits, width;
    } shapes[] = {{2, 1, 61}, {16, 4, 13}, {256, 8, 61}, {200, 8, 1}};
    for (const Writer& writer : writers) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(testing::Message() << writer.name << ", " << shape.colors << " colours, width " << shape.width);
            ImageHandle source = InteropPicture(shape.width, 23, shape.bits, shape.colors);
            const RgbPicture picture = ImageToRgb(source);
            // The RGB copy is enough from here on. Freeing the handle now keeps a later failed
            // ASSERT, which leaves the function at once, from leaving it in use.
            MemFree(source);
            const std::string name = std::string(writer.name) + "-" + std::to_string(shape.colors);
            const std::string ppm = ScratchPath(name + ".ppm"), gif = ScratchPath(name + ".gif");
            ASSERT_TRUE(WritePpm(ppm, picture));
            ASSERT_EQ(RunCommand(Substitute(writer.command, ppm, gif)), 0);
            const std::vector<uint8_t> file = ReadFileBytes(gif);
            ASSERT_GT(file.size(), 13u);
            if (std::string(writer.name) == "imagemagick-89a") {
                EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
                const std::string text(file.begin(), file.end());
                // 0x21 introduces an extension and 0xF9 labels it as graphic control, the block
                // that holds the delay asked for with -delay.
                EXPECT_NE(text.find("\x21\xF9"), std::string::npos) << "no graphic-control extension";
            }
            RgbPicture theirs;
            std::string complaint;
            ASSERT_TRUE(ReadWithGiftopnm(gif, &theirs, &complaint));
            const RgbPicture ours = ReadOurs(gif, READTYPE_GIF);
            // Two separate checks: agreement with giftopnm tests our decoding, agreement with the
            // source also covers what the writing tool did. The complaint text is not examined, as
            // these streams are not ours.
            EXPECT_TRUE(ours == theirs) << "differs from giftopnm";
            EXPECT_TRUE(ours == picture) << "differs from the source picture";
        }
    }
}

TEST_F(GifInteropTest, TheToolsReadWhatWeWrite) {
    const std::string pillow = PillowPython() +
                               " -c 'import sys; from PIL import Image; "
                               "Image.open(sys.argv[1]).convert(\"RGB\").save(sys.argv[2], \"PPM\")' '%1' '%2'";
    for (int bits : {1, 4, 8}) {
        for (int width : {1, 2, 13, 61}) {
            for (int interlace : {0, 1}) {
                for (int height : {1, 17}) {
                    SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " x " << height << ", interlace "
                                                    << interlace);
                    ImageHandle image = InteropPicture(width, height, bits, 1 << bits);
                    const std::string gif = ScratchPath("ours.gif");
                    // Version and row order change together: interlaced files are written with
                    // version 0, the others with version 1.
                    ASSERT_EQ(WriteGif(nullptr, gif.c_str(), image, interlace ? 0 : 1, interlace), ERR_NONE);
                    const RgbPicture ours = ImageToRgb(image);
                    MemFree(image);
                    RgbPicture theirs;
                    std::string complaint;
                    ASSERT_TRUE(ReadWithGiftopnm(gif, &theirs, &complaint));
                    EXPECT_TRUE(ours == theirs) << "giftopnm decodes other pixels";
                    // A decoder may warn and still deliver the right pixels, so silence is checked
                    // on its own.
                    EXPECT_EQ(complaint, "") << "giftopnm";
                    // The gif: and ppm: prefixes fix the formats whatever the file names say, and
                    // -depth 8 asks for one byte per sample.
                    ASSERT_TRUE(ReadWithTool("convert 'gif:%1' -depth 8 'ppm:%2'", gif, &theirs));
                    EXPECT_TRUE(ours == theirs) << "ImageMagick decodes other pixels";
                    ASSERT_TRUE(ReadWithTool(pillow, gif, &theirs));
                    EXPECT_TRUE(ours == theirs) << "Pillow decodes other pixels";
                    ASSERT_TRUE(ReadWithGif2rgb(gif, width, height, &theirs));
                    EXPECT_TRUE(ours == theirs) << "gif2rgb decodes other pixels";
                }
            }
        }
    }
}

// A PBM picture (1 is black) of the given size.
void WritePbm(const std::string& path, int width, int height, const std::function<bool(int, int)>& black) {
    std::string text = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Rows are padded to whole bytes. A width of 10 gives a stride of 2, and the second byte uses
    // its two high bits: x = 9 is byte 1, bit 1, mask 0x40.
    const int stride = (width + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (int byte = 0; byte < stride; ++byte) {
            uint8_t value = 0;
            for (int bit = 0; bit < 8 && byte * 8 + bit < width; ++bit)
                if (black(byte * 8 + bit, y)) value |= (uint8_t)(0x80 >> bit);
            bytes.push_back(value);
        }
    WriteFileBytes(path, bytes);
}

class CisRleInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without these programs there is nothing to compare with, so the test is skipped rather
        // than failed.
        for (const char* tool : {"pbmtocis", "cistopbm", "ppmtoppm"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    }
};

TEST_F(CisRleInteropTest, BothWaysWithNetpbm) {
    // Blocks of 9 by 4 pixels, one in three black, give long runs, and the diagonal cuts them with
    // single pixels. (0, 0) is black, (10, 0) is white and (27, 0) is black again.
    const auto black = [](int x, int y) { return ((x / 9 + y / 4) % 3 == 0) || x == y; };
    struct Size {
        int width, height;
    } sizes[] = {{256, 192}, {128, 96}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.width);
        const std::string pbm = ScratchPath("source.pbm"), theirs = ScratchPath("theirs.rle");
        WritePbm(pbm, size.width, size.height, black);
        ASSERT_EQ(RunCommand("pbmtocis '" + pbm + "' > '" + theirs + "' 2>/dev/null"), 0);
        RgbPicture decoded;
        ASSERT_TRUE(ReadWithTool("cistopbm '%1' | ppmtoppm > '%2'", theirs, &decoded));
        EXPECT_TRUE(ReadOurs(theirs, READTYPE_RLE) == decoded) << "differs from cistopbm";

        // The polarity is the reverse of the PBM's: index 0 is black here, while a set bit is
        // black there. Both describe the same picture once they are turned into RGB.
        ImageHandle image = MakeTestImage(
            size.width, size.height, 1, [&black](int x, int y) { return black(x, y) ? 0u : 1u; },
            [](int i) { return i ? 0xFFFFFFu : 0u; });
        const std::string ours = ScratchPath("ours.rle");
        ASSERT_EQ(WriteCisRle(nullptr, ours.c_str(), image), ERR_NONE);
        const RgbPicture picture = ImageToRgb(image);
        MemFree(image);
        ASSERT_TRUE(ReadWithTool("cistopbm '%1' | ppmtoppm > '%2'", ours, &decoded));
        EXPECT_TRUE(picture == decoded) << "cistopbm decodes other pixels";
        // Closes the circle: the PBM and our image come from the same predicate, so pbmtocis's
        // file read by us has to give our picture.
        EXPECT_TRUE(picture == ReadOurs(theirs, READTYPE_RLE)) << "pbmtocis's file differs from the picture";
    }
}

}  // namespace
