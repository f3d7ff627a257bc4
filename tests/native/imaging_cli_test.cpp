// thumbkp-cli convert with the imaging options: each option gives what its
// operation gives, in the order the options stand, and ImageMagick reads the
// files it writes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/imagefixtures.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/blackandwhite.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/increasedepth.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/imaging/resize.h"
#include "support/shellcommand.h"

using namespace imagingtest;

namespace {

namespace fs = std::filesystem;

using testsupport::Shell;
using testsupport::ShellResult;

// Each test runs the command line program on a file and repeats the same operations in memory on
// the same picture. Comparing the two tests the program's handling of options rather than the
// operations themselves.
class ConvertOptionsTest : public ImagingTest {
protected:
    void SetUp() override {
        // The base class takes its handle and block baseline here, so this has to come before Make
        // allocates the source.
        ImagingTest::SetUp();
        // The process number keeps test processes that run at the same time out of each other's
        // directory.
        directory = fs::temp_directory_path() / ("imaging-cli-" + std::to_string(getpid()));
        fs::create_directories(directory);
        // A colourful 24-bit picture of our own, written by our BMP writer.
        source = Make(61, 37, 24, {}, [](DWORD x, DWORD y) {
            // Each channel follows its own formula, so swapped channels or shifted rows show up.
            // Pixel (10, 5), for example, has red 45, green 35 and blue 90.
            return Rgb((x * 4 + y) % 256, (y * 7) % 256, (x * y + 40) % 256);
        });
        input = (directory / "in.bmp").string();
        ASSERT_EQ(WriteBmp(nullptr, input.c_str(), source, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    }
    void TearDown() override {
        fs::remove_all(directory);
        ImagingTest::TearDown();
    }
    // The input path is read at each call, so a test can point `input` at another file first. The
    // options go in as one string, in the order given, and error output is merged into the
    // returned text, where tests can check messages.
    ShellResult Convert(const std::string& output, const std::string& options) {
        const std::string cli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
        return Shell(cli + " convert " + input + " " + (directory / output).string() + " --subformat 1 " + options + " 2>&1");
    }
    // The picture as ImageMagick decodes it, rows top-down, 0xRRGGBB.
    std::vector<DWORD> ReadWithImageMagick(const std::string& output, DWORD* width, DWORD* height) {
        const std::string path = (directory / output).string();
        const ShellResult size = Shell("identify -format '%w %h' " + path);
        // Zeroed first, so that output which cannot be parsed gives a size of 0 x 0 instead of
        // leftover values.
        EXPECT_EQ(size.status, 0) << size.out;
        *width = *height = 0;
        std::sscanf(size.out.c_str(), "%u %u", width, height);
        const ShellResult pixels = Shell("convert " + path + " -depth 8 rgb:-");
        EXPECT_EQ(pixels.status, 0);
        std::vector<DWORD> colours;
        // Three raw bytes make one colour: 61 x 37 pixels arrive as 6771 bytes and give 2257
        // entries. The cast to BYTE matters where char is signed, since a byte of 255 would
        // otherwise widen to a huge DWORD and spill over the other channels.
        for (size_t i = 0; i + 2 < pixels.out.size(); i += 3)
            colours.push_back(Rgb(BYTE(pixels.out[i]), BYTE(pixels.out[i + 1]), BYTE(pixels.out[i + 2])));
        return colours;
    }
    // The file must show exactly what the operations give in memory.
    void ExpectFileShows(const std::string& output, ImageHandle expected, DWORD bits) {
        DWORD width = 0, height = 0;
        const std::vector<DWORD> colours = ReadWithImageMagick(output, &width, &height);
        const ImageView view = View(expected);
        ASSERT_EQ(width, view.width());
        ASSERT_EQ(height, view.height());
        ASSERT_EQ(colours.size(), size_t(width) * height);
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                ASSERT_EQ(colours[(height - 1 - y) * width + x], view.shown(x, y)) << x << "," << y;
        // The decoded colours do not tell how many bits the file uses per pixel, so the file is
        // read back with our own reader to check its depth.
        ImageHandle read = nullptr;
        ASSERT_EQ(ReadImage((directory / output).string().c_str(), &read, READTYPE_BMP, nullptr, 0, FALSE), ERR_NONE);
        Keep(read);
        EXPECT_EQ(View(read).bits(), bits);
    }

    fs::path directory;
    std::string input;
    // Owned by the base class through Make, so TearDown here must not free it.
    ImageHandle source = nullptr;
};

TEST_F(ConvertOptionsTest, EachOptionGivesItsOperation) {
    // `bits` is the depth the written file must have, and `operation` is the in-memory counterpart
    // of the option.
    struct Case {
        const char* options;
        DWORD bits;
        std::function<ImageHandle(ImageHandle)> operation;
    };
    const Case cases[] = {
        {"--resize 30x50", 24,
         [](ImageHandle image) {
             ImageHandle out = nullptr;
             EXPECT_EQ(ResizeImage(nullptr, image, &out, 30, 50), ERR_NONE);
             return out;
         }},
        {"--dither 8", 8,
         [](ImageHandle image) {
             ImageHandle out = nullptr;
             EXPECT_EQ(ReduceColorDepth(nullptr, image, &out, 8, nullptr, DITHER_ORDERED, nullptr), ERR_NONE);
             return out;
         }},
        {"--dither 4", 4,
         [](ImageHandle image) {
             ImageHandle out = nullptr;
             EXPECT_EQ(ReduceColorDepth(nullptr, image, &out, 4, nullptr, DITHER_ERROR_DIFFUSION, ColorLookupFilePath()),
                       ERR_NONE);
             return out;
         }},
        {"--grey", 8, [](ImageHandle image) { return ConvertToGreyscale(image); }},
        {"--quantize", 8, [](ImageHandle image) { return QuantizeImage(nullptr, image, 256, 8); }},
        {"--bw", 1, [](ImageHandle image) { return ReduceToBlackAndWhite(nullptr, image); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Every case writes to the same name, so from the second one on the output file already
        // exists.
        const ShellResult run = Convert("out.bmp", std::string(c.options) + " --yes");
        ASSERT_EQ(run.status, 0) << run.out;
        // All cases share one source, so an operation has to leave it unchanged or the later
        // comparisons would start from a different picture.
        ImageHandle expected = Keep(c.operation(source));
        ASSERT_NE(expected, nullptr);
        ExpectFileShows("out.bmp", expected, c.bits);
    }
}

TEST_F(ConvertOptionsTest, OptionsApplyInTheOrderGiven) {
    ASSERT_EQ(Convert("a.bmp", "--bw --resize 20x10 --increase 8").status, 0);
    ASSERT_EQ(Convert("b.bmp", "--resize 20x10 --bw --increase 24").status, 0);
    // The expected pictures are built step by step in the order of each option string: first
    // reduce, resize and promote to 8 bits, then resize, reduce and promote to 24.
    ImageHandle bw = Keep(ReduceToBlackAndWhite(nullptr, source));
    ImageHandle a = nullptr;
    ASSERT_EQ(ResizeImage(nullptr, bw, &a, 20, 10), ERR_NONE);
    Keep(a);
    ImageHandle a8 = Keep(IncreaseColorDepth(nullptr, a, 8));
    ExpectFileShows("a.bmp", a8, 8);

    ImageHandle small = nullptr;
    ASSERT_EQ(ResizeImage(nullptr, source, &small, 20, 10), ERR_NONE);
    Keep(small);
    ImageHandle b = Keep(ReduceToBlackAndWhite(nullptr, small));
    ImageHandle b24 = Keep(IncreaseColorDepth(nullptr, b, 24));
    ExpectFileShows("b.bmp", b24, 24);
    // The two orders give different pictures.
    const ImageView first = View(a8), second = View(b24);
    int differences = 0;
    for (DWORD y = 0; y < 10; ++y)
        for (DWORD x = 0; x < 20; ++x) differences += first.shown(x, y) != second.shown(x, y);
    EXPECT_GT(differences, 0);
}

TEST_F(ConvertOptionsTest, ImageMagicksBitmapsKeepEveryColourWhenPromoted) {
    // ImageMagick writes the input, our options change its depth, ImageMagick
    // reads the result: every pixel shows the colour ImageMagick put there.
    struct Case {
        // These arguments end in a format prefix that must touch the file name, so the path is
        // appended without a space.
        const char* write;
        const char* options;
    };
    const Case cases[] = {
        {"-colors 200 -type Palette -compress None BMP3:", "--increase 24"},
        {"-colors 12 -type Palette -compress None BMP3:", "--increase 8"},
        {"-monochrome BMP3:", "--increase 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        const std::string theirs = (directory / "theirs.bmp").string();
        input = theirs;
        // The fixed seed makes the random picture the same on every run.
        ASSERT_EQ(Shell("convert -seed 3 -size 45x29 plasma:fractal " + std::string(c.write) + theirs).status, 0);
        ASSERT_EQ(Convert("promoted.bmp", std::string(c.options) + " --yes").status, 0);
        DWORD width = 0, height = 0, promotedWidth = 0, promotedHeight = 0;
        const std::vector<DWORD> original = ReadWithImageMagick("theirs.bmp", &width, &height);
        const std::vector<DWORD> promoted = ReadWithImageMagick("promoted.bmp", &promotedWidth, &promotedHeight);
        EXPECT_EQ(promotedWidth, 45u);
        EXPECT_EQ(promotedHeight, 29u);
        // Without this, two failed reads would give two empty lists that compare equal. The count
        // is 45 * 29 = 1305.
        ASSERT_EQ(original.size(), 45u * 29);
        EXPECT_EQ(promoted, original);
    }
}

TEST_F(ConvertOptionsTest, BadValuesAreRefusedAndNothingIsWritten) {
    // Usage errors: status 2 and one line that says what is wrong, before anything is read.
    for (const char* options : {"--resize 0x5", "--resize 30", "--resize 40000x2", "--resize abc",
                                "--resize 100000x100000", "--dither 5", "--increase 16"}) {
        SCOPED_TRACE(options);
        const ShellResult run = Convert("bad.bmp", options);
        EXPECT_EQ(run.status, 2) << run.out;
        // Convert merges error output into the text, so counting line ends there shows that
        // exactly one line was printed.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_NE(run.out.find("needs"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(directory / "bad.bmp"));
    }
    // The option stands last on the command line, so it has no value at all; only the status is
    // checked for this case.
    EXPECT_EQ(Convert("bad.bmp", "--resize").status, 2);
}

}  // namespace
