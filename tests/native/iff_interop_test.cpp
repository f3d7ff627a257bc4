// Interoperability with netpbm, both ways: interleaved bitmaps that ppmtoilbm
// writes (1, 4 and 8 planes, ByteRun1 and raw, odd widths, a mask plane) read
// to the pixels ilbmtoppm decodes; interleaved bitmaps we write decode in
// ilbmtoppm to our pixels; and the chunky fixtures of the fixture script read
// to their own pixels, which ilbmtoppm agrees with at even widths (it does not
// skip the pad byte of an odd row).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/imagefixtures.h"
#include "thumbkp/formats/iff.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

// A picture of `bits` depth using `colors` colours (all of them when 0, 200
// for 8 bits).
ImageHandle InteropPicture(int width, int height, int bits, int colors = 0) {
    // Two colours for 1 bit, 16 for 4 bits. A caller's own count must stay within 1 << bits,
    // because the value is a palette index.
    if (colors == 0) colors = bits == 8 ? 200 : 1 << bits;
    return MakeTestImage(width, height, bits,
                         [bits, colors](int x, int y) -> uint32_t {
                             if (bits == 8) return (uint32_t)((x / 2 + y * 3) % colors);
                             return (uint32_t)((x / 3 + y) % colors);
                         },
                         [](int i) {
                             // The multipliers are odd, so indices 0 to 255 differ in each channel
                             // and equal RGB means equal index. Index 1 gives 0x3C65C8.
                             return (uint32_t)((i * 53 + 7) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 |
                                    (i * 197 + 3) % 256;
                         });
}

// The shell takes the path as one word, spaces included, provided it holds no single quote itself.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

bool DecodeWithIlbmtoppm(const std::string& file, RgbPicture* picture) {
    // The suffix is appended, not swapped: "x.lbm" decodes to "x.lbm.ppm", which leaves the
    // expected "x.ppm" beside a fixture untouched.
    const std::string ppm = file + ".ppm";
    if (RunCommand("ilbmtoppm " + Quote(file) + " 2>/dev/null > " + Quote(ppm)) != 0) return false;
    return ReadPnm(ppm, picture);
}

// A failed read is recorded but does not stop the test; the caller then gets an empty picture,
// which its comparison reports too.
RgbPicture ReadOurs(const std::string& path) {
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE), ERR_NONE) << path;
    RgbPicture picture;
    if (image) {
        picture = ImageToRgb(image);
        MemFree(image);
    }
    return picture;
}

// A plain PBM mask: every third column transparent.
void WriteMask(const std::string& path, int width, int height) {
    // The stream is closed when the function returns, so the whole mask is on disk before
    // ppmtoilbm opens it.
    std::ofstream out(path);
    out << "P1\n" << width << " " << height << "\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) out << ((x % 3 == 0) ? "0 " : "1 ");
        out << "\n";
    }
}

class IffInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ppmtoilbm", "ilbmtoppm"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        // Taken last in SetUp, so TearDown demands that the test body frees each image it made or
        // read.
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    int baseline_ = 0;
};

TEST_F(IffInteropTest, WeReadWhatPpmtoilbmWrites) {
    struct Case {
        // Passed as -fixplanes, so 1 << planes must cover `colors`. The source depth can be
        // larger: 3 planes come from a 4-bit picture limited to 8 colours.
        int planes;
        int bits;    // of the source picture
        int colors;  // it uses
        const char* options;
    } cases[] = {
        {1, 1, 2, ""}, {1, 1, 2, "-cmethod none"}, {4, 4, 16, ""}, {4, 4, 16, "-cmethod none"},
        {3, 4, 8, ""}, {6, 8, 64, "-cmethod none"}, {8, 8, 200, ""}, {8, 8, 200, "-cmethod none"},
        // A mask plane line after each row's planes.
        {4, 4, 16, "-maskfile '%m'"}, {8, 8, 200, "-cmethod none -maskfile '%m'"},
    };
    for (const Case& c : cases) {
        // Neither width fills its last word: 13 pixels leave 3 padding bits of 16, and 61 leave 3
        // of 64.
        for (int width : {13, 61}) {
            SCOPED_TRACE(testing::Message() << c.planes << " planes, " << c.options << ", width " << width);
            ImageHandle source = InteropPicture(width, 9, c.bits, c.colors);
            // Compared as RGB, not as indices, because ppmtoilbm sees only a PPM and builds a
            // colour map of its own.
            const RgbPicture expected = ImageToRgb(source);
            MemFree(source);
            const std::string ppm = ScratchPath("source.ppm"), mask = ScratchPath("mask.pbm");
            const std::string file = ScratchPath("theirs.iff");
            ASSERT_TRUE(WritePpm(ppm, expected));
            WriteMask(mask, width, 9);
            std::string options = c.options;
            // The table cannot know the scratch path, so %m stands for it until here; options
            // without it pass unchanged.
            if (size_t at = options.find("%m"); at != std::string::npos) options.replace(at, 2, mask);
            ASSERT_EQ(RunCommand("ppmtoilbm -fixplanes " + std::to_string(c.planes) + " " + options + " " + Quote(ppm) +
                                 " 2>/dev/null > " + Quote(file)),
                      0);
            const RgbPicture ours = ReadOurs(file);
            // If this fails while the comparison with ilbmtoppm holds, look at the conversion by
            // ppmtoilbm before the reader.
            EXPECT_TRUE(ours == expected) << "differs from the source picture";
            RgbPicture theirs;
            ASSERT_TRUE(DecodeWithIlbmtoppm(file, &theirs));
            EXPECT_TRUE(ours == theirs) << "differs from ilbmtoppm";
        }
    }
}

TEST_F(IffInteropTest, IlbmtoppmReadsWhatWeWrite) {
    for (int bits : {1, 4, 8}) {
        for (bool compress : {true, false}) {
            // Width 1 leaves 15 padding bits in its word, 16 leaves none, and 13 and 61 end inside
            // one.
            for (int width : {1, 13, 16, 61}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, compress " << compress << ", width " << width);
                ImageHandle image = InteropPicture(width, 11, bits);
                const std::string file = ScratchPath(compress ? "ours.iff" : "ours.lbm");
                ASSERT_EQ(WriteIff(nullptr, file.c_str(), image, compress), ERR_NONE);
                const RgbPicture ours = ImageToRgb(image);
                MemFree(image);
                RgbPicture theirs;
                ASSERT_TRUE(DecodeWithIlbmtoppm(file, &theirs));
                EXPECT_TRUE(ours == theirs) << "ilbmtoppm decodes other pixels";
            }
        }
    }
}

TEST_F(IffInteropTest, ChunkyFixturesOfTheScript) {
    const std::filesystem::path fixtures = std::filesystem::path(THUMBKP_SOURCE_DIR) / "tests/fixtures/iff";
    int even = 0, odd = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        // The directory also holds the .ppm files with the expected pixels.
        if (entry.path().extension() != ".lbm") continue;
        const std::string file = entry.path().string();
        SCOPED_TRACE(file);
        RgbPicture expected;
        ASSERT_TRUE(ReadPnm(std::filesystem::path(file).replace_extension(".ppm").string(), &expected));
        const RgbPicture ours = ReadOurs(file);
        EXPECT_TRUE(ours == expected) << "differs from the script's pixels";
        // An odd width skips only the comparison with ilbmtoppm; our reader has already been
        // checked against the script's pixels.
        if (expected.width % 2) {
            ++odd;
            continue;
        }
        ++even;
        RgbPicture theirs;
        ASSERT_TRUE(DecodeWithIlbmtoppm(file, &theirs));
        EXPECT_TRUE(ours == theirs) << "differs from ilbmtoppm";
    }
    // Without these counts an empty directory, or fixtures of one parity only, would pass with
    // part of the test never run.
    EXPECT_GT(even, 0);
    EXPECT_GT(odd, 0);
}

}  // namespace
