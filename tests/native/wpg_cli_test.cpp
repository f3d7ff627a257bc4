// thumbkp-cli with WPG files: info, convert to both sub-formats and back, the
// refusal of 24-bit images until they are quantised, and albums whose WPG
// entries get the thumbnails of the same pictures saved as BMP.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Cli;
using testsupport::Shell;
using testsupport::ShellResult;

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/wpg/";

// Each test works in its own directory under the system's temporary one, created before it and
// deleted after it. Tests hand pictures to the command line program as files there, and check its
// exit status, its output and the files it writes.
class WpgCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kCli)) << kCli;
        // The process id keeps test runs going on at the same time apart. Ids are reused, so
        // whatever an earlier process left under the same name is cleared before the directory is
        // made.
        root_ = fs::temp_directory_path() / ("thumbkp-wpg-cli-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string At(const std::string& name) const { return (root_ / name).string(); }
    // A picture of the given depth saved as a Windows bitmap.
    std::string Bitmap(const std::string& name, int bits) {
        // With 45 by 29 pixels each 24-bit component stays within a byte: x * 5 reaches 220, y * 8
        // reaches 224 and x ^ y stays below 64. The indexed value x / 2 + y reaches 50, so it
        // wraps at 1 and 4 bits and uses indexes 0 to 50 at 8 bits.
        ImageHandle image = MakeTestImage(
            45, 29, bits, [bits](int x, int y) { return bits == 24 ? (uint32_t)(x * 5 << 16 | y * 8 << 8 | (x ^ y))
                                                                    : (uint32_t)((x / 2 + y) % (1 << bits)); },
            [bits](int i) -> uint32_t {
                if (bits == 1) return i ? 0xFFFFFFu : 0u;  // a WPG's 1-bit bitmap is black and white
                // The factors are odd, so no two of the 256 indexes share a colour and a mixed-up
                // index shows as a wrong one. Index 5 gives 9, 249 and 217.
                return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256;
            });
        const std::string path = At(name);
        // A fatal assertion cannot be used in a function that returns a value; this one also lets
        // the image be freed after a failed write.
        EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        MemFree(image);
        return path;
    }

    fs::path root_;
};

TEST_F(WpgCli, InfoAndConvertInBothSubFormats) {
    ShellResult info = Cli("info '" + kFixtures + "map0-8-type20.wpg' '" + kFixtures + "own-2-bit.wpg' '" + kFixtures +
                           "vector-only.wpg'");
    // One file without a bitmap makes the whole command fail, yet the other two must still be
    // reported.
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.out.find("map0-8-type20.wpg: 61x23x8 WordPerfect graphics\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("own-2-bit.wpg: 29x13x4 WordPerfect graphics\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("vector-only.wpg: error 541: This file does not contain a bitmap."), std::string::npos)
        << info.out;

    const std::string source = Bitmap("source.bmp", 4);
    const RgbPicture picture = ReadPictureFile(source);
    struct Case {
        const char* name;
        const char* options;
        uint8_t bitmapRecord;  // behind the header, the Start record and 16 map entries
    } cases[] = {{"default.wpg", "", 0x0B}, {"five.wpg", "--subformat 0", 0x0B}, {"six.WPG", "--subformat 1", 0x14}};
    for (const Case& c : cases) {
        const std::string out = At(c.name);
        ASSERT_EQ(Cli("convert '" + source + "' '" + out + "' " + c.options).status, 0) << c.name;
        // The offset is 16 + 8 + 8 + 48 = 80 and holds only for a 16-colour map, which is why the
        // source has 4 bits.
        EXPECT_EQ(ReadFileBytes(out)[16 + 8 + 8 + 3 * 16], c.bitmapRecord) << c.name;
        EXPECT_TRUE(ReadPictureFile(out) == picture) << c.name;
        const std::string back = out + ".bmp";
        // Here the sub-format number applies to the bitmap being written, not to the WPG being
        // read.
        ASSERT_EQ(Cli("convert '" + out + "' '" + back + "' --subformat 1").status, 0) << c.name;
        EXPECT_TRUE(ReadPictureFile(back) == picture) << c.name;
    }
}

TEST_F(WpgCli, TwentyFourBitsAreRefusedUntilQuantised) {
    const std::string source = Bitmap("true.bmp", 24);
    const std::string out = At("true.wpg");
    const ShellResult refused = Cli("convert '" + source + "' '" + out + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("needs to have the color depth decreased to 256 colors"), std::string::npos) << refused.out;
    // A refused conversion must not leave a partial output file behind.
    EXPECT_FALSE(fs::exists(out));
    ASSERT_EQ(Cli("convert '" + source + "' '" + out + "' --quantize").status, 0);
    EXPECT_NE(Cli("info '" + out + "'").out.find("45x29x8 WordPerfect graphics"), std::string::npos);
}

TEST_F(WpgCli, AlbumThumbnailsOfWpgFilesAreThoseOfTheSamePictureAsBmp) {
    fs::create_directories(root_ / "pictures");
    // 24 bits is left out because the conversion would be refused without quantising.
    for (int bits : {1, 4, 8}) {
        const std::string name = "picture" + std::to_string(bits);
        const std::string bmp = Bitmap("pictures/" + name + ".bmp", bits);
        ASSERT_EQ(Cli("convert '" + bmp + "' '" + At("pictures/" + name + ".wpg") + "'").status, 0);
    }
    const std::string album = At("pictures.alb");
    ASSERT_EQ(Cli("album create '" + album + "' --title WPG").status, 0);
    ASSERT_EQ(Cli("album scan '" + album + "' '" + At("pictures") + "'").out, "6 image(s) added\n");
    // Sorted by name: each BMP right before its WPG.
    ASSERT_EQ(Cli("album sort '" + album + "' --key name").status, 0);
    const std::string list = Cli("album list '" + album + "'").out;
    // Entries count from 1, so the odd ones are the BMPs and entry + 1 is the WPG of the same
    // depth.
    for (int entry = 1; entry <= 6; entry += 2) {
        SCOPED_TRACE(entry);
        const std::string bmpThumbnail = At("bmp.bmp"), wpgThumbnail = At("wpg.bmp");
        ASSERT_EQ(Cli("album thumbnail '" + album + "' " + std::to_string(entry) + " '" + bmpThumbnail + "' --yes").status, 0);
        ASSERT_EQ(Cli("album thumbnail '" + album + "' " + std::to_string(entry + 1) + " '" + wpgThumbnail + "' --yes").status,
                  0);
        EXPECT_EQ(ReadFileBytes(bmpThumbnail), ReadFileBytes(wpgThumbnail));
    }
    EXPECT_NE(list.find("picture8.wpg"), std::string::npos) << list;
}

}  // namespace
