// Bitmaps as current programs write them, read to the pixels that
// ImageMagick and Pillow decode (alpha laid over white): ImageMagick's
// default 124-byte headers at 1/4/8/24/32 bits and its 16-bit subtypes,
// GIMP's bitmaps in every pixel format it offers, Pillow's 40-byte headers,
// and 108-byte and top-down files made from them here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/imagefixtures.h"
#include "support/peerdecode.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

using testsupport::Substitute;

typedef std::vector<uint8_t> Bytes;

// Decoders; each leaves an 8-bit PPM of the picture over white.
enum Oracle : unsigned {
    IM = 1,     // ImageMagick
    IM_A1 = 2,  // ImageMagick, which reads a set 1-bit alpha as half opaque
    IM_4 = 4,   // ImageMagick, which widens 4-bit channels by a shift (15 to 240)
    PIL = 8,    // Pillow
};
struct Decoder {
    Oracle oracle;
    const char* tool;
    const char* command;  // %1 the bitmap, %2 the PPM
};
const Decoder kDecoders[] = {
    {IM, "im", "convert 'bmp:%1' -background white -alpha remove -alpha off -depth 8 'ppm:%2'"},
    {IM_A1, "im-a1",
     "convert 'bmp:%1' -channel A -threshold 0 +channel -background white -alpha remove -alpha off -depth 8 'ppm:%2'"},
    {IM_4, "im-4",
     "convert 'bmp:%1' -channel RGBA -evaluate multiply 1.0625 +channel -background white -alpha remove -alpha off "
     "-depth 8 'ppm:%2'"},
    {PIL, "pil",
     "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('%1').convert('RGBA'); "
     "white = Image.new('RGBA', im.size, (255, 255, 255, 255)); "
     "Image.alpha_composite(white, im).convert('RGB').save('%2', 'PPM')\""},
};

// The source pictures: `bits` 1, 4 and 8 are palette pictures of that many
// colours, 24 an RGB picture, 32 the RGB picture with an alpha that steps
// through seven levels from transparent to opaque.
RgbPicture SourcePicture(int bits) {
    const int pictureBits = bits == 32 ? 24 : bits;
    ImageHandle image = MakeTestImage(
        61, 9, pictureBits,
        [pictureBits](int x, int y) -> uint32_t {
            if (pictureBits == 24) return (uint32_t)(x * 4 % 256) << 16 | (uint32_t)(y * 29 % 256) << 8 | ((x ^ y) * 5 & 255);
            if (pictureBits == 8) return (uint32_t)((x / 2 + y * 3) % 200);
            return (uint32_t)((x / 3 + y) % (1 << pictureBits));
        },
        [](int i) { return (uint32_t)((i * 53 + 7) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197 + 3) % 256; });
    RgbPicture picture = ImageToRgb(image);
    MemFree(image);
    return picture;
}

// The source as a PNG (palette, RGB or RGBA) for the programs to load.
std::string SourcePng(int bits) {
    const std::string ppm = ScratchPath("source" + std::to_string(bits) + ".ppm");
    const std::string png = ScratchPath("source" + std::to_string(bits) + ".png");
    EXPECT_TRUE(WritePpm(ppm, SourcePicture(bits)));
    const char* how = bits == 32 ? "-alpha set -channel A -fx '((i+j)%7)/6' +channel -depth 8 'PNG32:%2'"
                      : bits == 24 ? "-depth 8 'PNG24:%2'"
                                   : "-depth 8 'PNG8:%2'";
    EXPECT_EQ(RunCommand(Substitute(std::string("convert '%1' ") + how, ppm, png)), 0);
    return png;
}

bool Near(const RgbPicture& a, const RgbPicture& b, int tolerance, std::string* why) {
    if (a.width != b.width || a.height != b.height) {
        *why = "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
        return false;
    }
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        if (std::abs(a.rgb[i] - b.rgb[i]) > tolerance) {
            *why = "pixel " + std::to_string(i / 3) + " channel " + std::to_string(i % 3) + ": " +
                   std::to_string(a.rgb[i]) + " against " + std::to_string(b.rgb[i]);
            return false;
        }
    }
    return true;
}

class BmpModernInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"convert"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        havePillow_ = RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0;
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }

    // Reads the bitmap and compares it with each oracle's decoding.
    void ExpectOraclePixels(const std::string& bitmap, unsigned oracles, int tolerance) {
        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(bitmap.c_str(), &image, READTYPE_BMP, nullptr, 0, FALSE), ERR_NONE);
        ASSERT_NE(image, nullptr);
        const RgbPicture ours = ImageToRgb(image);
        MemFree(image);
        for (const Decoder& decoder : kDecoders) {
            if (!(oracles & decoder.oracle) || (decoder.oracle == PIL && !havePillow_)) continue;
            RgbPicture theirs;
            ASSERT_TRUE(testsupport::DecodeWithPeer(decoder.tool, decoder.command, bitmap, &theirs)) << decoder.tool;
            std::string why;
            EXPECT_TRUE(Near(ours, theirs, tolerance, &why)) << "differs from " << decoder.tool << ": " << why;
        }
    }

    bool havePillow_ = false;
    int baseline_ = 0;
};

// Channels of fewer than 8 bits are widened by rounding, which the oracles do
// by bit copies or truncation; alpha is laid over white with rounding too.
constexpr int WIDENED = 1;

TEST_F(BmpModernInteropTest, WeReadWhatImageMagickWrites) {
    struct Case {
        const char* name;
        int source;
        const char* options;  // before the output
        unsigned oracles;
        int tolerance;
    } cases[] = {
        {"im-v5-1", 1, "-type Palette -compress None", IM | PIL, 0},
        {"im-v5-4", 4, "-type Palette -compress None", IM | PIL, 0},
        {"im-v5-8", 8, "-type Palette -compress None", IM | PIL, 0},
        {"im-v5-24", 24, "-type TrueColor", IM | PIL, 0},
        {"im-v5-32-alpha", 32, "", IM | PIL, WIDENED},
        {"im-v5-32-opaque", 24, "-type TrueColorAlpha", IM | PIL, 0},
        {"im-v5-rgb565", 24, "-define bmp:subtype=RGB565", IM | PIL, WIDENED},
        {"im-v5-rgb555", 24, "-define bmp:subtype=RGB555", IM | PIL, WIDENED},
        {"im-v5-argb4444", 32, "-define bmp:subtype=ARGB4444", IM_4, WIDENED},
        {"im-v5-argb1555", 32, "-define bmp:subtype=ARGB1555", IM_A1, WIDENED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bitmap = ScratchPath(std::string(c.name) + ".bmp");
        ASSERT_EQ(RunCommand(Substitute(std::string("convert '%1' ") + c.options + " 'BMP:%2'", SourcePng(c.source), bitmap)), 0);
        ASSERT_EQ(GetLe32(ReadFileBytes(bitmap), 14), 124u);
        ExpectOraclePixels(bitmap, c.oracles, c.tolerance);
    }
}

TEST_F(BmpModernInteropTest, WeReadWhatGimpWrites) {
    if (!HaveProgram("gimp")) GTEST_SKIP() << "gimp is not installed";
    struct Case {
        const char* name;
        int source;
        int rle;          // run-length coding of palette pictures
        int colorSpace;   // 0: a 124-byte header, 1: the smallest header that holds the masks
        int rgbFormat;    // 0 RGB565, 1 RGBA5551, 2 RGB555, 3 RGB888, 4 RGBA8888, 5 RGBX8888
        unsigned oracles;
        int tolerance;
    } cases[] = {
        {"gimp-1", 1, 0, 0, 0, IM | PIL, 0},
        {"gimp-4", 4, 0, 0, 0, IM | PIL, 0},
        {"gimp-4-rle", 4, 1, 1, 0, IM, 0},  // Pillow refuses its RLE4 rows
        {"gimp-8", 8, 0, 1, 0, IM | PIL, 0},
        {"gimp-8-rle", 8, 1, 0, 0, IM | PIL, 0},
        {"gimp-rgb565", 24, 0, 0, 0, IM | PIL, WIDENED},
        {"gimp-rgb565-56", 24, 0, 1, 0, IM, WIDENED},
        {"gimp-rgba5551", 32, 0, 1, 1, IM_A1, WIDENED},
        // Its alpha bits are all 0: a picture without alpha, not an invisible one.
        {"gimp-rgba5551-opaque", 24, 0, 0, 1, IM_A1, WIDENED},
        {"gimp-rgb555", 24, 0, 0, 2, IM | PIL, WIDENED},
        {"gimp-rgb888", 24, 0, 0, 3, IM | PIL, 0},
        {"gimp-rgba8888", 32, 0, 0, 4, IM | PIL, WIDENED},
        {"gimp-rgba8888-56", 32, 0, 1, 4, IM, WIDENED},
        {"gimp-rgbx8888", 24, 0, 0, 5, IM | PIL, 0},
    };
    // One batch run writes them all.
    std::string script = "(begin";
    for (const Case& c : cases) {
        const std::string png = SourcePng(c.source);
        const std::string bitmap = ScratchPath(std::string(c.name) + ".bmp");
        script += " (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"" + png + "\" \"" + png +
                  "\"))) (drawable (car (gimp-image-get-active-layer image)))) (file-bmp-save2 RUN-NONINTERACTIVE "
                  "image drawable \"" + bitmap + "\" \"" + bitmap + "\" " + std::to_string(c.rle) + " " +
                  std::to_string(c.colorSpace) + " " + std::to_string(c.rgbFormat) + ") (gimp-image-delete image))";
    }
    script += ")";
    const std::string home = ScratchPath("gimp-home");
    ASSERT_EQ(RunCommand("mkdir -p '" + home + "' && HOME='" + home + "' gimp -i -b '" + script +
                         "' -b '(gimp-quit 0)' >/dev/null 2>&1"),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOraclePixels(ScratchPath(std::string(c.name) + ".bmp"), c.oracles, c.tolerance);
    }
}

TEST_F(BmpModernInteropTest, WeReadWhatPillowWrites) {
    if (!havePillow_) GTEST_SKIP() << "Pillow is not installed";
    // Pillow writes 40-byte headers; its RGBA pictures are 32-bit BGRX pixels
    // whose fourth byte is no alpha, as Pillow itself reads them back.
    struct Case {
        const char* name;
        int source;
        const char* mode;
    } cases[] = {
        {"pil-1", 1, "1"}, {"pil-8", 8, "P"}, {"pil-grey", 24, "L"}, {"pil-24", 24, "RGB"}, {"pil-32", 32, "RGBA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bitmap = ScratchPath(std::string(c.name) + ".bmp");
        ASSERT_EQ(RunCommand(Substitute(std::string("/usr/bin/python3 -c \"from PIL import Image; Image.open('%1').convert('") +
                                            c.mode + "').save('%2')\"",
                                        SourcePng(c.source), bitmap)),
                  0);
        ExpectOraclePixels(bitmap, c.source == 32 ? PIL : IM | PIL, 0);
    }
}

// Where no program at hand writes a layout, it is made here from one that
// does: a 108-byte header cut from a 124-byte one, rows turned over with a
// negative height.
Bytes CutToV4Header(Bytes file) {
    file.erase(file.begin() + 14 + 108, file.begin() + 14 + 124);
    PutLe32(file, 14, 108);
    PutLe32(file, 10, GetLe32(file, 10) - 16);
    PutLe32(file, 2, (uint32_t)file.size());
    return file;
}

Bytes TurnedOver(Bytes file) {
    const uint32_t bitsOffset = GetLe32(file, 10);
    const int32_t width = (int32_t)GetLe32(file, 18), height = (int32_t)GetLe32(file, 22);
    const uint32_t bits = file[28] | file[29] << 8;
    const size_t stride = ((bits * width + 31) / 32) * 4;
    Bytes turned(file.begin(), file.begin() + bitsOffset);
    for (int32_t row = height; row-- > 0;) {
        auto start = file.begin() + bitsOffset + row * stride;
        turned.insert(turned.end(), start, start + stride);
    }
    PutLe32(turned, 22, (uint32_t)-height);
    return turned;
}

TEST_F(BmpModernInteropTest, WeReadHeadersAndRowOrdersMadeFromTheirFiles) {
    struct Case {
        const char* name;
        int source;
        const char* options;
        std::function<Bytes(const Bytes&)> make;
        unsigned oracles;
        int tolerance;
    } cases[] = {
        {"v4-8", 8, "-type Palette -compress None 'BMP:%2'", CutToV4Header, IM | PIL, 0},
        {"v4-32-alpha", 32, "'BMP:%2'", CutToV4Header, IM | PIL, WIDENED},
        {"v4-rgb565", 24, "-define bmp:subtype=RGB565 'BMP:%2'", CutToV4Header, IM | PIL, WIDENED},
        {"top-down-24", 24, "-type TrueColor 'BMP3:%2'", TurnedOver, IM | PIL, 0},
        {"top-down-8", 8, "-type Palette -compress None 'BMP3:%2'", TurnedOver, IM | PIL, 0},
        {"top-down-v5-32-alpha", 32, "'BMP:%2'", TurnedOver, IM | PIL, WIDENED},
        {"top-down-v5-rgb565", 24, "-define bmp:subtype=RGB565 'BMP:%2'", TurnedOver, IM | PIL, WIDENED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = ScratchPath(std::string(c.name) + "-original.bmp");
        const std::string bitmap = ScratchPath(std::string(c.name) + ".bmp");
        ASSERT_EQ(RunCommand(Substitute(std::string("convert '%1' ") + c.options, SourcePng(c.source), original)), 0);
        WriteFileBytes(bitmap, c.make(ReadFileBytes(original)));
        ExpectOraclePixels(bitmap, c.oracles, c.tolerance);
    }
}

}  // namespace
