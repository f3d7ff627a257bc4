// Interoperability with netpbm and ImageMagick, both ways: bitmaps they write
// (Windows and OS/2 headers, 1/4/8/24 bits, RLE8, odd widths) read to the
// pixels they decode, and bitmaps we write in each subtype decode in both
// tools to our pixels.
#include <gtest/gtest.h>

#include "support/imagefixtures.h"
#include "support/peerdecode.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

// A picture of `bits` depth: indexes into a palette of distinct colours.
ImageHandle InteropPicture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) -> uint32_t {
                             // Red follows x, green follows y and blue mixes both, so swapped
                             // channels or shifted pixels change the picture: (5, 3) gives red 20,
                             // green 21, blue 6.
                             if (bits == 24) return (uint32_t)(x * 4 % 256) << 16 | (uint32_t)(y * 7 % 256) << 8 | ((x ^ y) & 255);
                             // At the sizes used here the index stays well below 200: the largest,
                             // at x = 63 and y = 10, is 31 + 30 = 61.
                             if (bits == 8) return (uint32_t)((x / 2 + y * 3) % 200);
                             // 1 << bits is the number of palette entries, so the index fits its
                             // depth: at 4 bits, x = 50 and y = 2 give 18 % 16 = 2.
                             return (uint32_t)((x / 3 + y) % (1 << bits));
                         },
                         [](int i) { return (uint32_t)((i * 53 + 7) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197 + 3) % 256; });
}

struct Decoder {
    const char* tool;
    const char* command;  // %1 the bitmap, %2 the PPM to write
};
// bmptopnm picks PBM, PGM or PPM by the picture's colours, and ppmtoppm makes a PPM of each;
// -depth 8 keeps ImageMagick's samples at one byte.
const Decoder kDecoders[] = {
    {"bmptopnm", "bmptopnm '%1' 2>/dev/null | ppmtoppm > '%2'"},
    {"convert", "convert 'bmp:%1' -depth 8 'ppm:%2'"},
};

using testsupport::Substitute;

bool Decode(const Decoder& decoder, const std::string& bitmap, RgbPicture* picture) {
    return testsupport::DecodeWithPeer(decoder.tool, decoder.command, bitmap, picture);
}

// GTEST_SKIP returns from this function alone, so SetUp carries on after it; the skip is recorded
// and the test body does not run.
void RequireTools() {
    for (const char* tool : {"bmptopnm", "ppmtobmp", "ppmtoppm", "convert"})
        if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
}

class BmpInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        RequireTools();
        // Taken even when the test is skipped, since TearDown still runs then and compares against
        // it.
        baseline_ = MemHandlesInUse();
    }
    // A test has to free each image it gets, or the count ends above the baseline.
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    int baseline_ = 0;
};

// The source goes out as a PPM, a tool makes a bitmap of it, and the pixels from ReadImage are
// held against the source and against both decoders. When only the source differs, the tool
// changed the picture; when the decoders differ too, the reader is the likelier cause.
TEST_F(BmpInteropTest, WeReadWhatTheToolsWrite) {
    struct Case {
        const char* name;
        const char* command;  // %1 the source PPM, %2 the bitmap
        int bits;             // of the source picture
        // Odd widths leave unused bits or padding at the end of a row: 61 pixels of 4 bits take 31
        // bytes, stored as 32, and 13 pixels of 1 bit take 2, stored as 4.
        int width;
    } cases[] = {
        {"netpbm-win1", "ppmtobmp -windows -bpp=1 '%1' > '%2'", 1, 61},
        {"netpbm-win4", "ppmtobmp -windows -bpp=4 '%1' > '%2'", 4, 61},
        {"netpbm-win8", "ppmtobmp -windows -bpp=8 '%1' > '%2'", 8, 61},
        {"netpbm-win24", "ppmtobmp -windows -bpp=24 '%1' > '%2'", 24, 61},
        {"netpbm-os2-1", "ppmtobmp -os2 -bpp=1 '%1' > '%2'", 1, 13},
        {"netpbm-os2-4", "ppmtobmp -os2 -bpp=4 '%1' > '%2'", 4, 13},
        {"netpbm-os2-8", "ppmtobmp -os2 -bpp=8 '%1' > '%2'", 8, 61},
        {"netpbm-os2-24", "ppmtobmp -os2 -bpp=24 '%1' > '%2'", 24, 1},
        {"im-bmp3-palette-1", "convert '%1' -type Palette -compress None 'BMP3:%2'", 1, 61},
        {"im-bmp3-palette-4", "convert '%1' -type Palette -compress None 'BMP3:%2'", 4, 13},
        {"im-bmp3-palette-8", "convert '%1' -type Palette -compress None 'BMP3:%2'", 8, 61},
        {"im-bmp3-truecolor", "convert '%1' -type TrueColor 'BMP3:%2'", 24, 61},
        {"im-bmp2-palette", "convert '%1' -type Palette 'BMP2:%2'", 8, 61},
        {"im-bmp2-truecolor", "convert '%1' -type TrueColor 'BMP2:%2'", 24, 13},
        // Its RLE8 rows are right only when the width is a multiple of 4.
        {"im-bmp3-rle8", "convert '%1' -type Palette -compress RLE 'BMP3:%2'", 8, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHandle source = InteropPicture(c.width, 9, c.bits);
        // Colours are compared, not indexes, because a tool may order its palette in its own way.
        const RgbPicture expected = ImageToRgb(source);
        MemFree(source);
        const std::string ppm = ScratchPath(std::string(c.name) + ".ppm");
        const std::string bitmap = ScratchPath(std::string(c.name) + ".bmp");
        ASSERT_TRUE(WritePpm(ppm, expected));
        ASSERT_EQ(RunCommand(Substitute(c.command, ppm, bitmap)), 0);

        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(bitmap.c_str(), &image, READTYPE_BMP, nullptr, 0, FALSE), ERR_NONE);
        ASSERT_NE(image, nullptr);
        const RgbPicture ours = ImageToRgb(image);
        MemFree(image);
        EXPECT_TRUE(ours == expected) << "differs from the source picture";
        for (const Decoder& decoder : kDecoders) {
            RgbPicture theirs;
            ASSERT_TRUE(Decode(decoder, bitmap, &theirs)) << decoder.tool;
            EXPECT_TRUE(ours == theirs) << "differs from " << decoder.tool;
        }
    }
}

TEST_F(BmpInteropTest, TheToolsReadWhatWeWrite) {
    int cases = 0;
    for (int bits : {1, 4, 8, 24}) {
        for (int subtype : {BMP_SUBTYPE_OS2, BMP_SUBTYPE_WINDOWS, BMP_SUBTYPE_WINDOWS_RLE}) {
            // Windows bitmaps have run-length coding for 4 and 8 bits only.
            if (subtype == BMP_SUBTYPE_WINDOWS_RLE && (bits == 1 || bits == 24)) continue;
            // A width of 64 fills whole multiples of 4 bytes at each depth, while 13 pixels of 24
            // bits take 39 bytes and leave one to pad.
            for (int width : {1, 13, 61, 64}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, subtype " << subtype << ", width " << width);
                ImageHandle image = InteropPicture(width, 11, bits);
                // Each combination writes to the same path, so both decoders must be done with the
                // file before the next WriteBmp.
                const std::string bitmap = ScratchPath("ours.bmp");
                ASSERT_EQ(WriteBmp(nullptr, bitmap.c_str(), image, subtype), ERR_NONE);
                const RgbPicture ours = ImageToRgb(image);
                MemFree(image);
                for (const Decoder& decoder : kDecoders) {
                    RgbPicture theirs;
                    ASSERT_TRUE(Decode(decoder, bitmap, &theirs)) << decoder.tool;
                    EXPECT_TRUE(ours == theirs) << decoder.tool << " decodes other pixels";
                    ++cases;
                }
            }
        }
    }
    // Two decoders, four widths and ten pairs of depth and subtype (two uncompressed subtypes at
    // four depths, RLE at two) make 80. A combination that the loops leave out shows here.
    EXPECT_EQ(cases, 2 * 4 * (4 * 2 + 2));
}

}  // namespace
