// thumbkp-cli convert and the questions of a save: each question on stderr
// word for word, No (no --yes) writing nothing with exit status 1, and --yes
// writing the image as the program prepares it, read back by the peer tools
// (or, for the types no tool reads, by our own readers) to exactly those
// pixels, the lossy type within its tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/imagefixtures.h"
#include "support/peerdecode.h"
#include "support/shellcommand.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/savetypes.h"

namespace {

// Runs the built command-line tool as a child process for each row of a table, first without and
// then with --yes, and judges it by exit status, stderr and the file it leaves. Picture makes the
// source, which goes to disk as a BMP for the tool and stays in memory for
// PrepareImageForSaveType, so both start from the same pixels. A peer command or our own reader
// turns the result into an RgbPicture, which has to equal the prepared one or, measured by
// Compare, lie near it.
const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

// Single quotes make the shell take spaces and signs in a path literally; the text itself must
// hold no single quote, which would end the quoting.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

struct CliRun {
    int status;
    std::string err;
};

// The shell splits the arguments, so callers quote their paths first. Stderr goes to a scratch
// file that the redirection empties on each run, so err holds the text of this run only.
CliRun Convert(const std::string& arguments) {
    const std::string err = ScratchPath("questions.err");
    const testsupport::ShellResult shell = testsupport::Shell(Quote(kCli) + " convert " + arguments + " 2>" + Quote(err));
    const std::vector<uint8_t> bytes = ReadFileBytes(err);
    return {shell.status, std::string(bytes.begin(), bytes.end())};
}

// Answers for the preparation done inside this process; the tool runs in a process of its own and
// gets its answer from --yes.
int AnswerYes(HWND, const char*, const char*, UINT) { return IDYES; }

// A picture without sharp edges, for the lossy type: 24 bits, or 8 bits
// over a palette of gently changing colours.
ImageHandle SmoothPicture(int width, int height, int bits) {
    // The sums must stay below 256 or they would carry into the next channel. At 40 by 30 red
    // reaches 40 + 39 * 3 = 157, green 60 + 29 * 4 = 176 and blue 90 + 39 + 29 = 158.
    if (bits == 24)
        return MakeTestImage(width, height, 24,
                             [](int x, int y) { return uint32_t(40 + x * 3) << 16 | uint32_t(60 + y * 4) << 8 | uint32_t(90 + x + y); },
                             [](int) { return 0u; });
    // At 40 by 30 the index reaches 39 * 2 + 29 * 3 = 165, so it does not wrap round to a distant
    // colour, and red stays at 40 + 165 = 205 or less. Neighbouring pixels are 2 or 3 palette
    // entries apart.
    return MakeTestImage(width, height, 8, [](int x, int y) { return uint32_t((x * 2 + y * 3) % 256); },
                         [](int i) { return uint32_t(40 + i) << 16 | uint32_t(200 - i / 2) << 8 | uint32_t(60 + i / 2); });
}

// The largest difference of one channel between two pictures of one size,
// and their peak signal-to-noise ratio in dB.
void Compare(const RgbPicture& a, const RgbPicture& b, int* largest, double* psnr) {
    *largest = 0;
    double squares = 0;
    // Stops at the end of the shorter picture: the caller's size checks are EXPECTs, so pictures
    // of unequal size still get here.
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        const int d = int(a.rgb[i]) - int(b.rgb[i]);
        *largest = std::max(*largest, std::abs(d));
        squares += double(d) * d;
    }
    // An empty picture divides by 1 instead of 0, and equal pictures get a fixed 99 dB, since a
    // mean of 0 has no finite ratio.
    const double mean = squares / double(a.rgb.empty() ? 1 : a.rgb.size());
    *psnr = mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

// The file names reach the script as arguments, and it is put in double quotes so that its Python
// strings can use single ones. Converting to RGB gives a two-colour picture the three channels of
// a colour PPM.
const char kPillowToPpm[] =
    "/usr/bin/python3 -c \"import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], "
    "'PPM')\" '%1' '%2' 2>/dev/null";

// The lossy type's tolerance against the prepared pixels: at quality 99 each
// channel within 16 and the picture at least 40 dB.
constexpr int JPEG_LARGEST_DIFFERENCE = 16;
// 40 dB is a mean squared difference of about 6.5: 255 * 255 / 6.5 is about 10000, and 10 *
// log10(10000) = 40.
constexpr double JPEG_LEAST_PSNR = 40.0;

// Only the name smooth selects a picture; other names get the pattern for their bit depth and
// serve to name the source file.
ImageHandle Picture(const char* name, int width, int height, int bits) {
    if (std::string(name) == "smooth") return SmoothPicture(width, height, bits);
    if (bits == 24)
        return MakeTestImage(width, height, 24,
                             [](int x, int y) { return uint32_t(x * 9 % 256) << 16 | uint32_t(y * 13 % 256) << 8 | uint32_t((x * y) % 256); },
                             [](int) { return 0u; });
    const int colours = 1 << bits;
    // The mask keeps the colour within 24 bits, which the product exceeds from entry 24 on;
    // one-bit pictures get plain black and white.
    return MakeTestImage(width, height, bits, [colours](int x, int y) { return uint32_t((x / 3 + y) % colours); },
                         [bits](int i) { return bits == 1 ? (i ? 0xFFFFFFu : 0u) : uint32_t(i * 0x0B1D07 & 0xFFFFFF); });
}

}  // namespace

TEST(ConvertQuestions, NoWritesNothingAndYesWritesWhatThePreparationMakes) {
    struct Case {
        const char* name;
        int width, height, bits;
        const char* target;
        // Empty or a single --subformat with one digit, the form the loop below relies on to find
        // the number.
        const char* options;
        const char* question;  // the start of the question asked
        const char* peer;      // decodes %1 to the PPM %2; nullptr: our own reader
        bool lossy = false;    // compared within the lossy type's tolerance
        bool sixBitPalette = false;  // the palette keeps the top 6 bits of each channel
    } cases[] = {
        {"photo", 40, 30, 24, "q.gif", "",
         "This image needs to have the color depth decreased to 256 colors before it can be saved to this file type.\nShould the image be changed?",
         "giftopnm '%1' 2>/dev/null | ppmtoppm > '%2'"},
        {"bilevel", 37, 11, 1, "q.bmp", "--subformat 2",
         "This image needs to have the color depth increased to 16 colors before it can be saved to this file type.\nShould the image be changed?",
         "bmptopnm '%1' 2>/dev/null | ppmtoppm > '%2'"},
        {"colours", 21, 9, 4, "q.tga", "",
         "This image needs to have the color depth increased to 256 colors before it can be saved to this file type.\nShould the image be changed?",
         "tgatoppm '%1' 2>/dev/null | ppmtoppm > '%2'"},
        {"colours", 21, 9, 4, "q.ras", "",
         "This image needs to have the color depth increased to 256 colors before it can be saved to this file type.\nShould the image be changed?",
         "rasttopnm '%1' 2>/dev/null | ppmtoppm > '%2'"},
        {"page", 640, 480, 24, "q.mac", "",
         "This image needs to have a width of 576 and a height of 720, it also must be a black and white image.\nShould the image be changed?",
         "macptopbm '%1' 2>/dev/null | ppmtoppm > '%2'"},
        {"screen", 320, 200, 8, "q.rle", "--subformat 0",
         "This image needs to have a width of 256 and a height of 192, it also must be a black and white image.\nShould the image be changed?",
         "cistopbm '%1' 2>/dev/null | ppmtoppm > '%2'"},
        {"photo", 40, 30, 24, "q.wpg", "",
         "This image needs to have the color depth decreased to 256 colors before it can be saved to this file type.\nShould the image be changed?",
         "convert 'wpg:%1' 'ppm:%2' 2>/dev/null"},
        {"photo", 40, 30, 24, "q.img", "",
         "This image needs to be greyscaled before it can be saved to this file type.\nShould the image be changed?", nullptr},
        {"colours", 21, 9, 4, "q4.img", "",
         "This image needs to have the color depth increased to 256 colors and greyscaled before it can be saved to this file type.\nShould the image be changed?",
         nullptr},
        {"photo", 40, 30, 24, "q.msp", "",
         "This image needs to have the color depth decreased to 2 colors before it can be saved to this file type.\nShould the image be changed?",
         kPillowToPpm},
        {"colours", 21, 9, 4, "q.cut", "",
         "This image needs to have the color depth increased to 256 colors before it can be saved to this file type.\nShould the image be changed?",
         "convert 'cut:%1' -depth 8 'ppm:%2' 2>/dev/null"},
        {"photo", 40, 30, 24, "q.pic", "",
         "This image needs to have the color depth decreased to 256 colors before it can be saved to this file type.\nShould the image be changed?",
         nullptr, false, true},
        {"smooth", 40, 30, 8, "q.jpg", "",
         "This image needs to have the color depth increased to 16.7 million colors before it can be saved to this file type.\nShould the image be changed?",
         "djpeg -dct int -nosmooth -ppm -outfile '%2' '%1' 2>/dev/null", true},
        {"smooth", 40, 30, 24, "q24.jpg", "", nullptr, "djpeg -dct int -nosmooth -ppm -outfile '%2' '%1' 2>/dev/null",
         true},
        {"photo", 40, 30, 24, "q.clp", "", nullptr, nullptr},
        {"colours", 21, 9, 4, "q4.clp", "", nullptr, nullptr},
        // Nothing to ask: written as it is.
        {"photo", 40, 30, 24, "q.pcx", "", nullptr, "pcxtoppm '%1' 2>/dev/null | ppmtoppm > '%2'"},
        {"photo", 40, 30, 24, "q.tif", "", nullptr, "tifftopnm '%1' 2>/dev/null | ppmtoppm > '%2'"},
        {"bilevel", 37, 11, 1, "q-os2.bmp", "--subformat 0", nullptr, "bmptopnm '%1' 2>/dev/null | ppmtoppm > '%2'"},
    };
    // Set before the loop so that a question raised by the in-process preparation is answered; the
    // earlier handler is put back after the last row.
    const MessageBoxHandler previous = SetMessageBoxHandler(AnswerYes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ImageHandle image = Picture(c.name, c.width, c.height, c.bits);
        const std::string source = ScratchPath(std::string(c.name) + std::to_string(c.bits) + ".bmp");
        ASSERT_EQ(WriteBmp(nullptr, source.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        const std::string target = ScratchPath(c.target);
        // A file left by an earlier run would make the check for a missing target fail.
        std::remove(target.c_str());

        const CliRun declined = Convert(Quote(source) + " " + Quote(target) + " " + c.options);
        if (c.question) {
            EXPECT_EQ(declined.status, 1) << declined.err;
            EXPECT_NE(declined.err.find(std::string("Thumbkeep: Thumbkeep: ") + c.question), std::string::npos)
                << declined.err;
            EXPECT_NE(declined.err.find("nothing written"), std::string::npos) << declined.err;
            EXPECT_FALSE(FileExists(target));
            std::remove(target.c_str());
        } else {
            // Without a question the tool writes even though --yes is absent, and stderr stays
            // empty.
            EXPECT_EQ(declined.status, 0) << declined.err;
            EXPECT_EQ(declined.err, "");
            std::remove(target.c_str());
        }

        const CliRun accepted = Convert(Quote(source) + " " + Quote(target) + " --yes " + c.options);
        ASSERT_EQ(accepted.status, 0) << accepted.err;
        // The pixels the program's preparation gives, in this process.
        const SaveType* type = SaveTypeOfPath(target.c_str());
        ASSERT_NE(type, nullptr);
        int subformat = DefaultSaveSubformat(*type);
        // The option name with its space is 12 characters long, so index 12 is the digit:
        // --subformat 2 gives '2' - '0' = 2. Rows without the option use the type's default.
        if (std::string(c.options).find("--subformat ") == 0) subformat = c.options[12] - '0';
        ImageHandle prepared = PrepareImageForSaveType(nullptr, image, type->number, subformat);
        ASSERT_NE(prepared, nullptr);
        RgbPicture expected = ImageToRgb(prepared);
        // A palette that keeps 6 bits drops the low two of each channel, so 0x0B is expected back
        // as 0x08.
        if (c.sixBitPalette)
            for (uint8_t& channel : expected.rgb) channel &= 0xFC;
        // The preparation may hand back the image itself; freeing that here would make the MemFree
        // at the end of the loop body a second one.
        if (prepared != image) MemFree(prepared);
        RgbPicture written;
        if (c.peer)
            ASSERT_TRUE(testsupport::DecodeWithPeer("peer", c.peer, target, &written)) << c.peer;
        else
            written = ReadPictureFile(target);
        EXPECT_EQ(written.width, expected.width);
        EXPECT_EQ(written.height, expected.height);
        if (c.lossy) {
            int largest = 0;
            double psnr = 0;
            Compare(written, expected, &largest, &psnr);
            EXPECT_LE(largest, JPEG_LARGEST_DIFFERENCE);
            EXPECT_GE(psnr, JPEG_LEAST_PSNR);
        } else {
            EXPECT_TRUE(written == expected) << "the file holds other pixels than the prepared image";
        }
        MemFree(image);
    }
    SetMessageBoxHandler(previous);
}

// A save over an existing file that is declined at the question keeps the
// old file; one that goes ahead replaces it.
TEST(ConvertQuestions, ADeclinedChangeKeepsTheFileThatWasThere) {
    // Saving 24 bits as a GIF needs fewer colours, so the tool asks its question without further
    // options.
    ImageHandle image = Picture("photo", 12, 8, 24);
    const std::string source = ScratchPath("keep-source.bmp"), target = ScratchPath("keep.gif");
    ASSERT_EQ(WriteBmp(nullptr, source.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    WriteFileBytes(target, {'o', 'l', 'd'});
    const CliRun refused = Convert(Quote(source) + " " + Quote(target));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    ASSERT_EQ(Convert(Quote(source) + " " + Quote(target) + " --yes").status, 0);
    // GIF files begin with the letters GIF, while the old content began with o.
    EXPECT_EQ(ReadFileBytes(target)[0], 'G');
}
