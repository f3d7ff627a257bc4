// Interoperability with netpbm, Pillow and ImageMagick: Targa files they
// write (colour-mapped, true colour with and without an alpha byte, grey;
// raw and run-length; either row order) read to the pixels tgatoppm decodes,
// and files we write in each pixel kind decode in tgatoppm and Pillow to our
// pixels.
#include <gtest/gtest.h>

#include "support/imagefixtures.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/tga.h"

namespace {

// The picture of the tests: bands of equal pixels and single ones, at most
// 200 colours, so that every tool can keep it in a colour map.
RgbPicture InteropPicture(int width, int height) {
    RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The first ten pixels of a row share index 0, and later ones come in pairs: x = 12
            // and x = 13 in row 1 both give 6 + 3 = 9.
            const int index = (x < 10 ? 0 : x / 2 + y * 3) % 200;
            // Index 1 becomes red 60, green 101, blue 200. The 8-bit image in
            // TheToolsReadWhatWeWrite repeats this formula in its palette, so the two must change
            // together.
            picture.rgb.insert(picture.rgb.end(), {(uint8_t)((index * 53 + 7) % 256), (uint8_t)((index * 101) % 256),
                                                   (uint8_t)((index * 197 + 3) % 256)});
        }
    return picture;
}

// A Python that has Pillow (the system one when another comes first on the
// PATH); empty when there is none.
std::string PillowPython() {
    // The import itself is the test: the command exits with 0 only if that interpreter starts and
    // finds PIL.
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (RunCommand(std::string(python) + " -c 'import PIL' 2>/dev/null") == 0) return python;
    return "";
}

// Fills a command template: "pamtotga '%1' > '%2'" with a.ppm and b.tga becomes "pamtotga 'a.ppm'
// > 'b.tga'". Each search starts again at the front, so a replacement that contains its own marker
// would loop for ever, and a %2 inside the first replacement would be filled in as well.
std::string Substitute(std::string text, const std::string& first, const std::string& second) {
    for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, first);
    for (size_t at; (at = text.find("%2")) != std::string::npos;) text.replace(at, 2, second);
    return text;
}

// Runs a test only where the outside tools are installed, and checks that each test gives back the
// memory handles it took. Commands are kept as templates with %1 for the input and %2 for the
// output until Substitute fills them in.
class TgaInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at the first missing tool, and googletest then leaves out
        // the test body.
        for (const char* tool : {"pamtotga", "tgatoppm", "pamdepth", "convert"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        python_ = PillowPython();
        if (python_.empty()) GTEST_SKIP() << "Pillow is not installed";
        // Counted just before the test body, so that TearDown sees only what the test itself left
        // behind.
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }

    // A Pillow script with %1 and %2 as its two arguments.
    std::string Pillow(const std::string& script) const { return python_ + " -c \"" + script + "\" '%1' '%2'"; }
    // Runs a decoder on the Targa file and loads the PPM it wrote. The output is read only if the
    // command exits with 0, so false covers both a failed tool and an unreadable result.
    bool Decode(const std::string& command, const std::string& tga, RgbPicture* picture) const {
        const std::string ppm = tga + ".decoded.ppm";
        return RunCommand(Substitute(command, tga, ppm)) == 0 && ReadPnm(ppm, picture);
    }
    std::string TgaToPpm() const { return "tgatoppm '%1' 2>/dev/null > '%2'"; }
    std::string PillowToPpm() const {
        // The script uses single quotes inside because Pillow() puts it in double quotes for the
        // shell. Converting to RGB drops any alpha and turns palette and grey pictures into plain
        // components.
        return Pillow("import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')");
    }

    std::string python_;
    // Stays 0 when SetUp skips; googletest still runs TearDown then, which compares the handle
    // count with this value.
    int baseline_ = 0;
};

TEST_F(TgaInteropTest, WeReadWhatTheToolsWrite) {
    // The start of an expression that each Pillow case completes with its own conversion and save.
    const std::string openSource = "from PIL import Image; import sys; Image.open(sys.argv[1])";
    struct Case {
        const char* name;
        std::string command;  // %1 the source PPM, %2 the Targa file
        bool exact;           // the tool keeps every colour of the source
    } cases[] = {
        {"pamtotga", "pamtotga '%1' > '%2' 2>/dev/null", true},
        {"pamtotga-norle", "pamtotga -norle '%1' > '%2' 2>/dev/null", true},
        {"pamtotga-cmap", "pamtotga -cmap -norle '%1' > '%2' 2>/dev/null", true},
        {"pamtotga-mono", "pamtotga -mono '%1' > '%2' 2>/dev/null", false},
        {"pamtotga-mono-norle", "pamtotga -mono -norle '%1' > '%2' 2>/dev/null", false},
        {"pamtotga-rgb", "pamtotga -rgb '%1' > '%2' 2>/dev/null", true},
        {"pamtotga-rgb-norle", "pamtotga -rgb -norle '%1' > '%2' 2>/dev/null", true},
        {"pillow-rgb", Pillow(openSource + ".save(sys.argv[2])"), true},
        {"pillow-rgb-rle", Pillow(openSource + ".save(sys.argv[2], compression='tga_rle')"), true},
        {"pillow-rgba", Pillow(openSource + ".convert('RGBA').save(sys.argv[2], compression='tga_rle')"), true},
        {"pillow-grey", Pillow(openSource + ".convert('L').save(sys.argv[2])"), false},
        {"pillow-palette",
         Pillow(openSource + ".convert('P', palette=Image.ADAPTIVE, colors=256).save(sys.argv[2], compression='tga_rle')"),
         true},
        {"im-truecolor", "convert '%1' -orient TopLeft 'tga:%2'", true},
        {"im-truecolor-rle", "convert '%1' -orient TopLeft -compress RLE 'tga:%2'", true},
        {"im-palette", "convert '%1' -orient TopLeft -type Palette 'tga:%2'", true},
        {"im-grey", "convert '%1' -orient TopLeft -colorspace Gray 'tga:%2'", false},
    };
    // 200 is wider than the 128 pixels one packet can hold, while a row of 61 fits in one.
    for (int width : {61, 200}) {
        const RgbPicture source = InteropPicture(width, 9);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", width " << width);
            const std::string ppm = ScratchPath(std::string(c.name) + ".ppm");
            const std::string tga = ScratchPath(std::string(c.name) + ".tga");
            ASSERT_TRUE(WritePpm(ppm, source));
            ASSERT_EQ(RunCommand(Substitute(c.command, ppm, tga)), 0);
            ImageHandle image = nullptr;
            // Named as a Targa file by the type argument, and read without a progress window.
            ASSERT_EQ(ReadImage(tga.c_str(), &image, READTYPE_TGA, nullptr, 0, FALSE), ERR_NONE);
            ASSERT_NE(image, nullptr);
            const RgbPicture ours = ImageToRgb(image);
            MemFree(image);
            // Grey output has lost the source's colours, so those cases rest on the comparison
            // with tgatoppm alone.
            if (c.exact) {
                EXPECT_TRUE(ours == source) << "differs from the source picture";
            }
            RgbPicture theirs;
            // The second opinion applies to every case and reads the same file, so it also covers
            // what the tool changed while writing.
            ASSERT_TRUE(Decode(TgaToPpm(), tga, &theirs));
            EXPECT_TRUE(ours == theirs) << "differs from tgatoppm";
        }
    }
}

TEST_F(TgaInteropTest, TheToolsReadWhatWeWrite) {
    for (int kind : {TGA_PIXELS_MAPPED_8, TGA_PIXELS_RGB_24}) {
        for (bool compress : {false, true}) {
            // Width 2 lies within the run at the start of a row, 13 has the run of ten and three
            // more pixels, and 200 needs more than one packet a row.
            for (int width : {2, 13, 200}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << ", compress " << compress << ", width " << width);
                const RgbPicture picture = InteropPicture(width, 11);
                // Both branches draw the same picture, one from its components and one through a
                // palette, so one expected result serves every pixel kind.
                ImageHandle image = kind == TGA_PIXELS_RGB_24
                                        ? MakeTestImage(width, 11, 24,
                                                        [&](int x, int y) {
                                                            // Three bytes a pixel, rows from the top: at width
                                                            // 13 the pixel x = 2, y = 1 starts at 3 * 15 = 45.
                                                            const uint8_t* p = &picture.rgb[3 * (y * width + x)];
                                                            return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
                                                        },
                                                        [](int) { return 0u; })
                                        : MakeTestImage(width, 11, 8,
                                                        [](int x, int y) { return (uint32_t)((x < 10 ? 0 : x / 2 + y * 3) % 200); },
                                                        [](int i) {
                                                            return (uint32_t)((i * 53 + 7) % 256) << 16 |
                                                                   (uint32_t)((i * 101) % 256) << 8 | (i * 197 + 3) % 256;
                                                        });
                // Settles that the input is right before the writer runs, so a later difference
                // comes from the file or its decoding.
                ASSERT_TRUE(ImageToRgb(image) == picture);
                const std::string tga = ScratchPath("ours.tga");
                ASSERT_EQ(WriteTga(nullptr, tga.c_str(), image, kind, compress), ERR_NONE);
                MemFree(image);
                // Two independent decoders, so that a misreading shared with one of them still
                // shows in the other.
                for (const std::string& decoder : {TgaToPpm(), PillowToPpm()}) {
                    RgbPicture theirs;
                    ASSERT_TRUE(Decode(decoder, tga, &theirs)) << decoder;
                    EXPECT_TRUE(theirs == picture) << decoder << " decodes other pixels";
                }
            }
        }
    }
}

// 16-bit pixels: the tools widen 5 bits to 8 each in their own way (tgatoppm
// gives a maximum of 31, which pamdepth scales), so what they decode is
// compared at 5 bits a component.
TEST_F(TgaInteropTest, TheToolsReadOurSixteenBitPixels) {
    // Drawn once and written in both forms below, so the image is freed only after the loop.
    const RgbPicture picture = InteropPicture(61, 7);
    ImageHandle image = MakeTestImage(61, 7, 24,
                                      [&](int x, int y) {
                                          const uint8_t* p = &picture.rgb[3 * (y * 61 + x)];
                                          return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
                                      },
                                      [](int) { return 0u; });
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        const std::string tga = ScratchPath("ours16.tga");
        ASSERT_EQ(WriteTga(nullptr, tga.c_str(), image, TGA_PIXELS_RGB_16, compress), ERR_NONE);
        // The status of a pipeline is that of its last command, here pamdepth; trouble in tgatoppm
        // shows through what pamdepth makes of its input, or in the pixels.
        for (const std::string& decoder : {std::string("tgatoppm '%1' 2>/dev/null | pamdepth 255 > '%2'"), PillowToPpm()}) {
            RgbPicture theirs;
            ASSERT_TRUE(Decode(decoder, tga, &theirs)) << decoder;
            // Makes the indexing below valid: theirs.rgb is read at every offset of picture.rgb.
            ASSERT_EQ(theirs.rgb.size(), picture.rgb.size()) << decoder;
            // A component of 53 is stored as 53 >> 3 = 6. One tool may widen that to 48 and
            // another to 49, and both give 6 again after the shift.
            for (size_t at = 0; at < picture.rgb.size(); ++at)
                ASSERT_EQ(theirs.rgb[at] >> 3, picture.rgb[at] >> 3) << decoder << " at byte " << at;
        }
    }
    MemFree(image);
}

}  // namespace
