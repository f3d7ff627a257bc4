// Interoperability with netpbm and macutils, both ways: MacPaint pages that
// pbmtomacp writes, plain and wrapped in MacBinary by macstream, read to the
// pixels macptopbm decodes; pages we write with and without the MacBinary
// header decode in macptopbm to our pixels.
#include <gtest/gtest.h>

#include "support/imagefixtures.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/mac.h"
#include "thumbkp/formats/readimage.h"

namespace {

// Pages of white, black, stripes, a checkerboard and noise.
ImageHandle InteropPage(int kind) {
    // The function gives a palette index and the palette makes 0 black and 1 white, so kind 0 is a
    // blank page and kind 1 a solid black one.
    return MakeTestImage(
        MACPAINT_WIDTH, MACPAINT_HEIGHT, 1,
        [kind](int x, int y) -> uint32_t {
            switch (kind) {
            case 0: return 1;
            case 1: return 0;
            case 2: return (uint32_t)((x / 9 + y / 13) % 2);
            // Eight pixels to a square make every packed byte 0x00 or 0xFF, and neighbours in a
            // row always differ, so no byte repeats.
            case 3: return (uint32_t)((x / 8 + y) % 2);
            // The unsigned factors let the sums wrap without undefined behaviour, and the same x
            // and y always give the same pixel.
            default: return (uint32_t)(((x * 7919u + y * 104729u) >> 5) % 3 == 0);
            }
        },
        [](int i) { return i ? 0xFFFFFFu : 0u; });
}
// Noise is the default case above, so a higher count without a new case would only repeat the
// noise page.
constexpr int kPageKinds = 5;

// macptopbm's pixels of a file, as RGB.
bool DecodeWithMacptopbm(const std::string& file, RgbPicture* picture) {
    const std::string ppm = file + ".ppm";
    // ppmtoppm turns the bitmap from macptopbm into a PPM, which gives RGB samples to compare.
    if (RunCommand("macptopbm '" + file + "' 2>/dev/null | ppmtoppm > '" + ppm + "'") != 0) return false;
    return ReadPnm(ppm, picture);
}

class MacInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pbmtomacp", "macptopbm", "macstream", "ppmtopgm", "pgmtopbm", "ppmtoppm"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        baseline_ = MemHandlesInUse();
    }
    // Each test must free its pages and images itself, or the count of handles stays above the
    // baseline.
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    int baseline_ = 0;
};

TEST_F(MacInteropTest, WeReadWhatTheToolsWrite) {
    for (int kind = 0; kind < kPageKinds; ++kind) {
        SCOPED_TRACE(kind);
        ImageHandle page = InteropPage(kind);
        const RgbPicture expected = ImageToRgb(page);
        MemFree(page);
        const std::string ppm = ScratchPath("page.ppm"), pbm = ScratchPath("page.pbm");
        const std::string plain = ScratchPath("theirs.mac"), wrapped = ScratchPath("theirs-wrapped.mac");
        ASSERT_TRUE(WritePpm(ppm, expected));
        // pgmtopbm dithers unless told otherwise; with a plain threshold pure black and white pass
        // through unchanged.
        ASSERT_EQ(RunCommand("ppmtopgm '" + ppm + "' | pgmtopbm -threshold > '" + pbm + "'"), 0);
        ASSERT_EQ(RunCommand("pbmtomacp '" + pbm + "' > '" + plain + "'"), 0);
        // The type matters: our reader takes a file as MacBinary only when it finds PNTG there.
        ASSERT_EQ(RunCommand("macstream -d -t PNTG '" + plain + "' > '" + wrapped + "'"), 0);
        for (const std::string& file : {plain, wrapped}) {
            SCOPED_TRACE(file);
            ImageHandle image = nullptr;
            ASSERT_EQ(ReadImage(file.c_str(), &image, READTYPE_MAC, nullptr, 0, FALSE), ERR_NONE);
            const RgbPicture ours = ImageToRgb(image);
            MemFree(image);
            RgbPicture theirs;
            ASSERT_TRUE(DecodeWithMacptopbm(file, &theirs));
            // This compares the two decoders on one file; the check against the source page covers
            // the tools' writing as well.
            EXPECT_TRUE(ours == theirs) << "differs from macptopbm";
            EXPECT_TRUE(ours == expected) << "differs from the source page";
        }
    }
}

TEST_F(MacInteropTest, MacptopbmReadsWhatWeWrite) {
    for (int kind = 0; kind < kPageKinds; ++kind) {
        for (int noHeader : {0, 1}) {
            SCOPED_TRACE(testing::Message() << kind << (noHeader ? ", no header" : ", MacBinary"));
            ImageHandle page = InteropPage(kind);
            const std::string file = ScratchPath("ours.mac");
            ASSERT_EQ(WriteMac(nullptr, file.c_str(), page, noHeader), ERR_NONE);
            // Taken from the page in memory and not read back from the file, so an error in our
            // reader cannot hide one in the writer.
            const RgbPicture ours = ImageToRgb(page);
            MemFree(page);
            RgbPicture theirs;
            ASSERT_TRUE(DecodeWithMacptopbm(file, &theirs));
            EXPECT_TRUE(ours == theirs) << "macptopbm decodes other pixels";
        }
    }
}

}  // namespace
