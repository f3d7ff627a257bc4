// thumbkp-cli with Dr. Halo and PC Paint pictures: info names them, convert
// writes and reads them, refuses the depths their writers do not take until
// --increase or --quantize makes the image fit, and an album of them has the
// thumbnails of the same picture saved as a bitmap.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Cli;
using testsupport::Shell;
using testsupport::ShellResult;

// Colours whose components are multiples of 4, which a PIC palette keeps.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) -> uint32_t {
                             // With 24 bits the components come straight from the position: x 10,
                             // y 3 gives 0x281840. Red repeats every 64 columns and green every 32
                             // rows, while blue stays at 0x40.
                             if (bits == 24) return (uint32_t)(x * 4 % 256) << 16 | (uint32_t)(y * 8 % 256) << 8 | 0x40;
                             // Indexes run in threes along a row and move on by one per row,
                             // wrapping at the size of the palette. At 23x11 with 8 bits they
                             // reach 22 / 3 + 10 = 17.
                             return (uint32_t)((x / 3 + y) % (1 << bits));
                         },
                         [](int i) {
                             // The wrap at 256 keeps the multiples of 4: entry 3 is 156, 44, 76.
                             // Each factor is 4 times an odd number, so the colours repeat every
                             // 64 entries and entry 64 is black again, like entry 0.
                             return (uint32_t)((i * 52) % 256) << 16 | (uint32_t)((i * 100) % 256) << 8 |
                                    (uint32_t)((i * 196) % 256);
                         });
}

RgbPicture ReadPicture(const std::string& path) {
    ImageHandle image = nullptr;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed read is
    // therefore recorded and the function carries on.
    EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE), ERR_NONE) << path;
    RgbPicture picture = ImageToRgb(image);
    if (image) MemFree(image);
    return picture;
}

// A later call with the same name writes to the same scratch path, as each case of the depth test
// does.
std::string SaveBmp(const std::string& name, int width, int height, int bits) {
    const std::string path = ScratchPath(name);
    ImageHandle image = Picture(width, height, bits);
    EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    return path;
}

struct Format {
    const char* extension;
    const char* name;  // as info prints it
};
// A row added here is converted in two of the tests, but the album test names its files and entry
// numbers itself and has to be extended by hand.
const Format kFormats[] = {{".cut", "Dr. Halo"}, {".pic", "PC Paint"}};

TEST(CutPicCli, InfoAndConvertBothWays) {
    // An odd width makes the row length differ from the width: a bitmap pads 23 bytes to 24.
    const std::string source = SaveBmp("cli-source.bmp", 23, 11, 8);
    // The reference is read back from the bitmap, so both sides of each comparison have gone
    // through ReadImage and ImageToRgb.
    const RgbPicture picture = ReadPicture(source);
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.extension);
        const std::string written = ScratchPath(std::string("cli-written") + format.extension);
        ASSERT_EQ(Cli("convert '" + source + "' '" + written + "' --yes").status, 0);
        const ShellResult info = Cli("info '" + written + "'");
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.out, written + ": 23x11x8 " + format.name + "\n");
        EXPECT_TRUE(ReadPicture(written) == picture);
        const std::string back = ScratchPath("cli-back.bmp");
        ASSERT_EQ(Cli("convert '" + written + "' '" + back + "' --subformat 1 --yes").status, 0);
        EXPECT_TRUE(ReadPicture(back) == picture);
    }
    // A Dr. Halo picture holds only indexes; its colours are in a .pal file of the same name
    // beside it.
    EXPECT_TRUE(fs::exists(ScratchPath("cli-written.pal")));
}

// Without --yes the question is answered No and nothing is written; --yes or
// an operation that makes the image fit writes it.
TEST(CutPicCli, ConvertAsksBeforeChangingDepthsTheWritersDoNotTake) {
    struct Case {
        int bits;
        const char* extension;
        const char* message;  // nullptr: written as it is
        const char* operation;  // what makes it fit
    } cases[] = {
        {1, ".cut", "needs to have the color depth increased to 256 colors", "--increase 8"},
        {4, ".cut", "needs to have the color depth increased to 256 colors", "--increase 8"},
        {24, ".cut", "needs to have the color depth decreased to 256 colors", "--quantize"},
        {24, ".pic", "needs to have the color depth decreased to 256 colors", "--quantize"},
        {1, ".pic", nullptr, ""},
        {4, ".pic", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits to " << c.extension);
        const std::string source = SaveBmp("cli-depth.bmp", 17, 5, c.bits);
        const std::string target = ScratchPath(std::string("cli-depth") + c.extension);
        // The case before may have left a file of this name, as 4 bits to .cut does for 24 bits to
        // .cut, and the check that nothing was written would then fail.
        fs::remove(target);
        const ShellResult refused = Cli("convert '" + source + "' '" + target + "'");
        if (!c.message) {
            EXPECT_EQ(refused.status, 0) << refused.out;
            continue;
        }
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.out.find(c.message), std::string::npos) << refused.out;
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(Cli("convert '" + source + "' '" + target + "' " + c.operation + " --yes").status, 0);
        const ShellResult info = Cli("info '" + target + "'");
        EXPECT_NE(info.out.find("17x5x8"), std::string::npos) << info.out;
        // Without this the file made with the operation could pass for the result of --yes alone.
        fs::remove(target);
        EXPECT_EQ(Cli("convert '" + source + "' '" + target + "' --yes").status, 0);
        const ShellResult changed = Cli("info '" + target + "'");
        EXPECT_NE(changed.out.find("17x5x8"), std::string::npos) << changed.out;
    }
}

TEST(CutPicCli, AnAlbumOfThemHasTheThumbnailsOfTheSamePictureAsABitmap) {
    const fs::path root = ScratchPath("cli-album");
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string bitmap = (root / "picture.bmp").string();
    ImageHandle image = Picture(130, 70, 8);
    ASSERT_EQ(WriteBmp(nullptr, bitmap.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    // No --yes is needed, since both writers take 8 bits as they are.
    for (const Format& format : kFormats)
        ASSERT_EQ(Cli("convert '" + bitmap + "' '" + (root / "picture").string() + format.extension + "'").status, 0);
    const std::string album = (root / "pictures.alb").string();
    ASSERT_EQ(Cli("album create '" + album + "'").status, 0);
    // The order of the arguments gives the entry numbers used below: 1 the bitmap, 2 the .cut, 3
    // the .pic.
    const ShellResult added = Cli("album add '" + album + "' '" + bitmap + "' '" + (root / "picture.cut").string() +
                                  "' '" + (root / "picture.pic").string() + "'");
    ASSERT_EQ(added.status, 0) << added.out;
    const std::string expected = (root / "thumbnail-1.bmp").string();
    ASSERT_EQ(Cli("album thumbnail '" + album + "' 1 '" + expected + "'").status, 0);
    for (int entry : {2, 3}) {
        const std::string thumbnail = (root / ("thumbnail-" + std::to_string(entry) + ".bmp")).string();
        ASSERT_EQ(Cli("album thumbnail '" + album + "' " + std::to_string(entry) + " '" + thumbnail + "' --yes").status, 0);
        EXPECT_EQ(ReadFileBytes(thumbnail), ReadFileBytes(expected)) << entry;
    }
    // A failed ASSERT returns before this and leaves the folder to look at; the next run clears it
    // at its start.
    fs::remove_all(root);
}

}  // namespace
