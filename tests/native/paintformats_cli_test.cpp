// thumbkp-cli with MacPaint, Microsoft Paint and GEM paint files: info names
// them, convert writes each sub-format and refuses clearly what the format
// cannot hold as it is, and an album gives them the thumbnails of the same
// pictures saved as bitmaps.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/mac.h"
#include "thumbkp/formats/readimage.h"

namespace {

// Runs the built command as a separate process through Cli and judges it by exit status, printed
// text and the files it leaves in the scratch area. SourceBitmap draws the input, the command
// converts it, and ReadPicture decodes source and result inside the test process so that their
// pixels can be compared as RGB. The tests share no variables, but scratch names are fixed, so an
// old output is removed before the command runs. In the album test the order of files on the add
// command decides the numbers by which thumbnails are fetched later.
const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

// The command's exit status and what it printed (standard error after
// standard output).
testsupport::ShellResult Cli(const std::string& arguments) {
    // Only the program's own path is quoted here; callers put quotes round the paths inside
    // arguments. Joining standard error to the output lets a test look for refusal messages in the
    // same string.
    return testsupport::Shell("'" + kCli + "' " + arguments + " 2>&1");
}

// The extension of the path picks the reader, so one helper serves bitmaps and paint files alike.
// A failed read is recorded without ending the test, and the managed image is freed once its
// pixels are copied out.
RgbPicture ReadPicture(const std::string& path) {
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE), ERR_NONE) << path;
    RgbPicture picture = ImageToRgb(image);
    if (image) MemFree(image);
    return picture;
}

// A bitmap of the given shape: black and white for 1 bit, grey or coloured
// tables otherwise.
std::string SourceBitmap(const std::string& name, int width, int height, int bits, bool grey = false) {
    const std::string path = ScratchPath(name);
    // Draws steps 5 pixels wide and 3 high; the remainder keeps each value inside the colour
    // table. With 1 bit, pixel (7, 2) gives 1 + 0 = 1, white, and pixel (7, 4) gives 1 + 1 = 2,
    // which wraps to 0, black.
    ImageHandle image = MakeTestImage(
        width, height, bits, [bits](int x, int y) { return (uint32_t)((x / 5 + y / 3) % (bits == 24 ? 0x1000000 : 1 << bits)); },
        [bits, grey](int i) -> uint32_t {
            if (bits == 1) return i ? 0xFFFFFFu : 0u;
            // Grey entries are spread evenly from 0 to 255: with 4 bits, entry 5 becomes 5 * 255 /
            // 15 = 85, or 0x555555. Coloured entries have unequal channels, which is what makes
            // the GEM conversions ask for greyscaling; the mask matters from entry 26 on, where
            // the product passes 24 bits.
            return grey ? (uint32_t)(i * 255 / ((1 << bits) - 1)) * 0x010101u : (uint32_t)(i * 0x0A1B2Cu) & 0xFFFFFF;
        });
    EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    return path;
}

TEST(PaintFormatsCli, ConvertWritesEachFormatAndInfoNamesIt) {
    const std::string page = SourceBitmap("page.bmp", MACPAINT_WIDTH, MACPAINT_HEIGHT, 1);
    const RgbPicture picture = ReadPicture(page);
    struct Case {
        const char* name;
        const char* options;
        const char* info;
        // 0 except for the wrapped MacPaint file, whose letters stand inside a leading header.
        size_t signatureOffset;
        // A std::string built with an explicit length, because two of the signatures start with a
        // zero byte, where a plain C string would end.
        std::string signature;
    } cases[] = {
        {"plain.mac", "", "576x720x1 MacPaint", 0, std::string("\0\0\0\2", 4)},
        {"wrapped.mac", "--subformat 1", "576x720x1 MacPaint", 65, "PNTGMPNT"},
        {"page.msp", "", "576x720x1 Microsoft Paint", 0, "LinS"},
        {"page.img", "", "576x720x1 GEM Paint", 0, std::string("\0\1\0\x8", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = ScratchPath(c.name);
        // With no earlier output left, the file checked below can only come from this run.
        std::remove(out.c_str());
        const testsupport::ShellResult outcome = Cli("convert '" + page + "' '" + out + "' " + c.options);
        ASSERT_EQ(outcome.status, 0) << outcome.out;
        const std::vector<uint8_t> file = ReadFileBytes(out);
        const size_t length = c.signature.size();
        // Has to stop the case: the iterators on the next line would run past the end of a shorter
        // file.
        ASSERT_GE(file.size(), c.signatureOffset + length);
        EXPECT_EQ(std::string(file.begin() + c.signatureOffset, file.begin() + c.signatureOffset + length), c.signature);
        EXPECT_TRUE(ReadPicture(out) == picture);
        // Compares the whole output, so an extra warning on standard error would fail here too.
        EXPECT_EQ(Cli("info '" + out + "'").out, out + ": " + c.info + "\n");
    }
    // An 8-bit grey picture is written as eight planes as it is.
    const std::string grey = SourceBitmap("grey.bmp", 33, 21, 8, true);
    const std::string out = ScratchPath("grey.img");
    std::remove(out.c_str());
    // 33 pixels fill four bytes and one bit of the fifth in each plane's row, so this also covers
    // rows that end in a partly used byte.
    ASSERT_EQ(Cli("convert '" + grey + "' '" + out + "'").status, 0);
    EXPECT_EQ(Cli("info '" + out + "'").out, out + ": 33x21x8 GEM Paint\n");
    EXPECT_TRUE(ReadPicture(out) == ReadPicture(grey));
}

// Each case runs the same conversion twice, bare and then with the options in fix, which shows
// that the picture itself was the obstacle and not the paths.
TEST(PaintFormatsCli, ConvertRefusesWhatNeedsAChangeAndTheOptionsMakeItFit) {
    struct Case {
        const char* source;
        int width, height, bits;
        const char* target;
        // Only a part of the printed text. Both MacPaint cases expect the same sentence, although
        // the 1-bit source needs nothing but the new size.
        const char* message;
        const char* fix;  // options that make the picture fit
    } cases[] = {
        {"colour24.bmp", 40, 30, 24, "c.msp", "needs to have the color depth decreased to 2 colors", "--bw"},
        {"colour8.bmp", 40, 30, 8, "c8.msp", "needs to have the color depth decreased to 2 colors", "--bw"},
        {"colour24.bmp", 40, 30, 24, "c.img", "needs to be greyscaled", "--grey"},
        {"colour8.bmp", 40, 30, 8, "c8.img", "needs to be greyscaled", "--grey"},
        {"colour4.bmp", 40, 30, 4, "c4.img", "needs to have the color depth increased to 256 colors and greyscaled",
         "--increase 8 --grey"},
        {"small1.bmp", 100, 80, 1, "s.mac", "needs to have a width of 576 and a height of 720, it also must be a black and white image",
         "--resize 576x720"},
        {"colour8.bmp", 40, 30, 8, "c8.mac", "needs to have a width of 576 and a height of 720, it also must be a black and white image",
         "--resize 576x720 --bw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Some source names recur in the table; each such case rewrites the file with the same
        // shape, so the cases do not depend on their order.
        const std::string source = SourceBitmap(c.source, c.width, c.height, c.bits);
        const std::string out = ScratchPath(c.target);
        std::remove(out.c_str());
        const testsupport::ShellResult refused = Cli("convert '" + source + "' '" + out + "'");
        EXPECT_EQ(refused.status, 1);
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for the prefix.
        EXPECT_EQ(refused.out.rfind("Thumbkeep: ", 0), 0u) << refused.out;
        EXPECT_NE(refused.out.find(c.message), std::string::npos) << refused.out;
        EXPECT_FALSE(FileExists(out));
        const testsupport::ShellResult fitted = Cli("convert '" + source + "' '" + out + "' " + c.fix);
        EXPECT_EQ(fitted.status, 0) << fitted.out;
        EXPECT_TRUE(FileExists(out));
    }
}

TEST(PaintFormatsCli, AlbumThumbnailsEqualThoseOfTheSamePictureAsABitmap) {
    const std::string directory = ScratchPath("paint-album");
    // Empties the directory first, so nothing from an earlier run ends up beside the new files.
    ASSERT_EQ(RunCommand("rm -rf '" + directory + "' && mkdir -p '" + directory + "'"), 0);
    struct Case {
        const char* name;
        int width, height, bits;
        bool grey;
    } cases[] = {
        {"page.mac", MACPAINT_WIDTH, MACPAINT_HEIGHT, 1, false},
        {"wide.msp", 301, 77, 1, false},
        {"tall.img", 45, 260, 1, false},
        {"grey.img", 120, 90, 8, true},
    };
    std::string files;
    for (const Case& c : cases) {
        const std::string bitmap = SourceBitmap(std::string(c.name) + ".bmp", c.width, c.height, c.bits, c.grey);
        const std::string target = directory + "/" + c.name;
        ASSERT_EQ(Cli("convert '" + bitmap + "' '" + target + "' --yes").status, 0) << c.name;
        ASSERT_EQ(RunCommand("cp '" + bitmap + "' '" + target + ".bmp'"), 0);
        // Each paint file is followed at once by its bitmap; the picture numbers used below rely
        // on this order.
        files += " '" + target + "' '" + target + ".bmp'";
    }
    const std::string album = ScratchPath("paint.alb");
    std::remove(album.c_str());
    ASSERT_EQ(Cli("album create '" + album + "' --title Paint").status, 0);
    const testsupport::ShellResult added = Cli("album add '" + album + "'" + files + " --show-errors");
    ASSERT_EQ(added.status, 0) << added.out;
    for (size_t index = 0; index < sizeof cases / sizeof cases[0]; ++index) {
        SCOPED_TRACE(cases[index].name);
        const std::string ours = ScratchPath("thumb-format.bmp"), bitmap = ScratchPath("thumb-bitmap.bmp");
        // Picture numbers start at 1 and go in pairs: index 3, grey.img, is picture 7 and its
        // bitmap is picture 8.
        ASSERT_EQ(Cli("album thumbnail '" + album + "' " + std::to_string(2 * index + 1) + " '" + ours + "' --yes").status, 0);
        ASSERT_EQ(Cli("album thumbnail '" + album + "' " + std::to_string(2 * index + 2) + " '" + bitmap + "' --yes").status, 0);
        EXPECT_EQ(ReadFileBytes(ours), ReadFileBytes(bitmap));
        // 54 bytes are the two headers of a Windows bitmap, 14 + 40. Without this check, two
        // thumbnails lacking pixels would pass as equal.
        EXPECT_GT(ReadFileBytes(ours).size(), 54u);
    }
}

}  // namespace
