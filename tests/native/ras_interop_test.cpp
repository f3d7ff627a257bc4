// Interoperability of raster files with netpbm, GraphicsMagick and
// ImageMagick, both ways: files they write (1, 8 and 24 bits, maps full and
// short) read to the pixels rasttopnm decodes, the run-length and RGB types
// they write refused, and files we write (1, 8, 24 bits at odd widths)
// decoded by rasttopnm and GraphicsMagick to our pixels.
#include <gtest/gtest.h>

#include "support/imagefixtures.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/ras.h"
#include "thumbkp/formats/readimage.h"

namespace {

// A picture of the given kind: black and white, a few dozen colours, or many.
enum class Kind { BlackAndWhite, Grey, FewColours, ManyColours };

// Fills the picture row by row from the top, three bytes a pixel. The kind decides how many
// colours appear, which decides the depth a tool can write. FewColours has at most 5 * 4 * 2 = 40
// and fits a map. ManyColours gives every pixel its own colour at the sizes used here, so at 61x9
// there are 549, too many for 256 map entries.
RgbPicture SourcePicture(Kind kind, int width, int height) {
    RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t r, g, b;
            switch (kind) {
            // Black falls where x + 2y is a multiple of 3, so row 0 is black at x = 0, 3, 6 and
            // row 1 at x = 1, 4, 7. The shift from row to row exposes swapped rows or bits.
            case Kind::BlackAndWhite: r = g = b = (x + 2 * y) % 3 ? 255 : 0; break;
            case Kind::Grey: r = g = b = (uint8_t)((x * 19 + y * 40) % 256); break;
            case Kind::FewColours: r = (uint8_t)(x % 5 * 60), g = (uint8_t)(y % 4 * 80), b = (uint8_t)((x + y) % 2 * 200); break;
            default: r = (uint8_t)(x * 4), g = (uint8_t)(y * 7), b = (uint8_t)(x ^ y); break;
            }
            picture.rgb.insert(picture.rgb.end(), {r, g, b});
        }
    }
    return picture;
}

// Each loop runs until its mark is gone, because some commands name %1 more than once. The text
// put in must not contain the mark itself, or the loop would not end.
std::string Substitute(std::string text, const std::string& first, const std::string& second) {
    for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, first);
    for (size_t at; (at = text.find("%2")) != std::string::npos;) text.replace(at, 2, second);
    return text;
}

struct Decoder {
    const char* tool;
    const char* command;  // %1 the raster file, %2 the PPM to write
};
// The order matters: WeReadWhatTheToolsWrite takes entry 0 as its reference decoder. rasttopnm may
// produce a bitmap or a grey map, and ppmtoppm turns either into the PPM that is compared.
const Decoder kDecoders[] = {
    {"rasttopnm", "rasttopnm '%1' 2>/dev/null | ppmtoppm > '%2'"},
    {"gm", "gm convert 'ras:%1' -depth 8 'ppm:%2'"},
};

bool Decode(const Decoder& decoder, const std::string& raster, RgbPicture* picture) {
    // The tool's name is part of the output name, so the two decoders do not overwrite each
    // other's result for the same raster file.
    const std::string ppm = raster + "." + decoder.tool + ".ppm";
    // A pipeline's exit status is that of its last command, so a failing rasttopnm shows up
    // through ppmtoppm or through ReadPnm below.
    if (RunCommand(Substitute(decoder.command, raster, ppm)) != 0) return false;
    return ReadPnm(ppm, picture);
}

class RasInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pnmtorast", "rasttopnm", "ppmtoppm", "ppmtopgm", "pgmtopbm", "gm", "convert"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        // TearDown compares against this count, so a test must free every image it gets, and a
        // refused read must not keep one.
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    int baseline_ = 0;
};

// Each source picture goes through a tool's command into a raster file, which our reader then
// opens. Accepted files are checked twice, against the source picture and against rasttopnm, so
// that a failure shows whether the tool altered the pixels or our reader misread them.
TEST_F(RasInteropTest, WeReadWhatTheToolsWrite) {
    struct Case {
        const char* name;
        const char* command;  // %1 the source PPM, %2 the raster file
        Kind kind;
        int width;
        // Compared for accepted files alone; a refused case leaves the loop before the depth is
        // looked at.
        int bits;             // of the file
        ErrorCode code;
    } cases[] = {
        {"netpbm-8", "pnmtorast -standard '%1' > '%2' 2>/dev/null", Kind::FewColours, 13, 8, ERR_NONE},
        {"netpbm-grey", "ppmtopgm '%1' | pnmtorast -standard > '%2' 2>/dev/null", Kind::Grey, 13, 8, ERR_NONE},
        {"netpbm-24", "pnmtorast -standard '%1' > '%2' 2>/dev/null", Kind::ManyColours, 61, 24, ERR_NONE},
        // It writes the last byte of a row wrongly unless the width is a multiple of 8.
        {"netpbm-1", "ppmtopgm '%1' | pgmtopbm -threshold | pnmtorast -standard > '%2' 2>/dev/null",
         Kind::BlackAndWhite, 64, 1, ERR_NONE},
        {"netpbm-rle", "pnmtorast -rle '%1' > '%2' 2>/dev/null", Kind::FewColours, 13, 8, ERR_RAS_TYPE},
        {"gm-1", "ppmtopgm '%1' | pgmtopbm -threshold > '%1.pbm' && gm convert '%1.pbm' 'ras:%2'",
         Kind::BlackAndWhite, 13, 1, ERR_NONE},
        {"gm-1-wide", "ppmtopgm '%1' | pgmtopbm -threshold > '%1.pbm' && gm convert '%1.pbm' 'ras:%2'",
         Kind::BlackAndWhite, 61, 1, ERR_NONE},
        {"gm-8", "gm convert '%1' -type Palette 'ras:%2'", Kind::FewColours, 61, 8, ERR_NONE},
        // A map of only the colours used.
        {"im-8-short-map", "convert '%1' -type Palette 'ras:%2'", Kind::FewColours, 13, 8, ERR_NONE},
        {"im-24-rgb-type", "convert '%1' 'ras:%2'", Kind::ManyColours, 13, 24, ERR_RAS_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbPicture source = SourcePicture(c.kind, c.width, 9);
        const std::string ppm = ScratchPath(std::string(c.name) + ".ppm");
        const std::string raster = ScratchPath(std::string(c.name) + ".ras");
        ASSERT_TRUE(WritePpm(ppm, source));
        ASSERT_EQ(RunCommand(Substitute(c.command, ppm, raster)), 0);

        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(raster.c_str(), &image, READTYPE_RAS, nullptr, 0, FALSE), c.code);
        // A refused file must leave the handle null, so there is nothing to free before the next
        // case.
        if (c.code != ERR_NONE) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        BITMAPINFOHEADER header;
        GetImageHeader(image, &header);
        // The depth needs its own check: a 1-bit file widened to 24 bits would still pass the
        // pixel comparison.
        EXPECT_EQ(header.biBitCount, c.bits);
        const RgbPicture ours = ImageToRgb(image);
        // Freed before the assertions below, so that a failing decoder does not also report a
        // leaked handle.
        MemFree(image);
        EXPECT_TRUE(ours == source) << "differs from the source picture";
        RgbPicture theirs;
        ASSERT_TRUE(Decode(kDecoders[0], raster, &theirs));
        EXPECT_TRUE(ours == theirs) << "differs from rasttopnm";
    }
}

TEST_F(RasInteropTest, TheToolsReadWhatWeWrite) {
    for (int bits : {1, 8, 24}) {
        // At 24 bits these widths give rows of 3, 39 and 183 bytes, all odd, so each row needs a
        // padding byte that the decoders have to skip.
        for (int width : {1, 13, 61}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            ImageHandle image = MakeTestImage(
                width, 11, bits,
                [bits](int x, int y) -> uint32_t {
                    if (bits == 24) return (uint32_t)(x * 4 % 256) << 16 | (uint32_t)(y * 7 % 256) << 8 | ((x ^ y) & 255);
                    if (bits == 1) return (uint32_t)((x + y) % 3 == 0);
                    // The largest index is 60 / 2 + 10 * 3 = 60, well inside the 256 entries.
                    return (uint32_t)((x / 2 + y * 3) % 200);
                },
                [bits](int i) -> uint32_t {
                    if (bits == 1) return i ? 0xFFFFFF : 0;
                    // Colours are packed as red, green, blue from the high byte down. Entry 1 is
                    // 60, 101, 200; three different values reveal swapped channels.
                    return (uint32_t)((i * 53 + 7) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197 + 3) % 256;
                });
            const std::string raster = ScratchPath("ours.ras");
            ASSERT_EQ(WriteRas(nullptr, raster.c_str(), image), ERR_NONE);
            // Taken after the write on purpose: a writer that left the image altered would make it
            // differ from what the tools decode.
            const RgbPicture ours = ImageToRgb(image);
            MemFree(image);
            for (const Decoder& decoder : kDecoders) {
                RgbPicture theirs;
                ASSERT_TRUE(Decode(decoder, raster, &theirs)) << decoder.tool;
                EXPECT_TRUE(ours == theirs) << decoder.tool << " decodes other pixels";
            }
        }
    }
}

}  // namespace
