// thumbkp-cli with raster and clipboard files: info and convert in both
// directions, the depth a raster file refuses until --increase 8 makes it
// fit, a clipboard file's device bitmap (read only by the Windows build), and
// album thumbnails equal to those of the same picture saved as BMP.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Shell;
using testsupport::ShellResult;

// Both folders hang off THUMBKP_SOURCE_DIR, so the test reads its fixtures from the source tree
// whatever directory it is started from.
const std::string kBmpFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/bmp/";
const std::string kClpFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/clp/";

// The built command line program is run as a child process, and the tests judge it by exit status,
// printed text and the files it leaves. SetUp has to come first because At() builds its paths from
// root_.
class RasClpCli : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
        // A fatal failure in SetUp keeps the test body from running, so an unbuilt program is
        // reported once with its path instead of as a row of failed commands.
        ASSERT_TRUE(fs::exists(cli_)) << cli_;
        // The process id keeps test processes that run at the same time out of each other's
        // folders. A folder left by an earlier process with the same id is emptied first.
        root_ = fs::temp_directory_path() / ("thumbkp-rasclp-cli-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    // Standard error is folded into the output, so the refusal texts that the tests search for
    // arrive in out. The arguments reach the shell unquoted, so a path with a space would split in
    // two.
    ShellResult Cli(const std::string& arguments) { return Shell(cli_ + " " + arguments + " 2>&1"); }
    std::string At(const std::string& name) const { return (root_ / name).string(); }

    std::string cli_;
    fs::path root_;
};

TEST_F(RasClpCli, InfoAndConvertReadAndWriteBothFormats) {
    const std::string source = kBmpFixtures + "win8-odd.bmp";
    for (const char* name : {"picture.ras", "picture.clp"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Cli("convert " + source + " " + At(name)).status, 0);
        const std::string format = std::string(name).ends_with("ras") ? "Sun raster" : "Windows clipboard";
        // The whole output is compared, so an extra warning line would fail here as well as a
        // wrong size, depth or format name.
        EXPECT_EQ(Cli("info " + At(name)).out, At(name) + ": 61x37x8 " + format + "\n");
        // And back: the same bitmap as converting the source directly.
        ASSERT_EQ(Cli("convert " + At(name) + " " + At("back.bmp") + " --subformat 1 --yes").status, 0);
        // The second pass of the loop writes back.bmp and direct.bmp again, which is why both
        // conversions carry --yes.
        ASSERT_EQ(Cli("convert " + source + " " + At("direct.bmp") + " --subformat 1 --yes").status, 0);
        // The reference is a direct conversion and not the fixture itself, because both files then
        // come from the same BMP writer and can be compared byte for byte.
        EXPECT_EQ(ReadFileBytes(At("back.bmp")), ReadFileBytes(At("direct.bmp")));
    }
}

TEST_F(RasClpCli, AFourBitImageNeedsMoreColoursForARasterFile) {
    const std::string source = kBmpFixtures + "os2-4.dib";
    ShellResult refused = Cli("convert " + source + " " + At("four.ras"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("needs to have the color depth increased to 256 colors"), std::string::npos) << refused.out;
    // A refusal must not leave an empty or partial raster file behind.
    EXPECT_FALSE(fs::exists(At("four.ras")));
    // The same command now succeeds, and info shows the result: the 4-bit picture became 61x37x8.
    ASSERT_EQ(Cli("convert " + source + " " + At("four.ras") + " --increase 8").status, 0);
    EXPECT_EQ(Cli("info " + At("four.ras")).out, At("four.ras") + ": 61x37x8 Sun raster\n");
    // A clipboard file takes every depth as it is.
    ASSERT_EQ(Cli("convert " + source + " " + At("four.clp")).status, 0);
    EXPECT_EQ(Cli("info " + At("four.clp")).out, At("four.clp") + ": 61x37x4 Windows clipboard\n");
}

TEST_F(RasClpCli, ADeviceBitmapIsLeftToTheWindowsBuild) {
    const std::string path = kClpFixtures + "bitmap.clp";
    ShellResult info = Cli("info " + path);
    EXPECT_NE(info.out.find("device bitmap, which the Windows build of Thumbkeep"), std::string::npos) << info.out;
    ShellResult convert = Cli("convert " + path + " " + At("bitmap.bmp"));
    EXPECT_EQ(convert.status, 1);
    EXPECT_NE(convert.out.find("device bitmap, which the Windows build of Thumbkeep"), std::string::npos)
        << convert.out;
    // The refused conversion must not have created its target.
    EXPECT_FALSE(fs::exists(At("bitmap.bmp")));
}

TEST_F(RasClpCli, AlbumThumbnailsEqualThoseOfTheBitmap) {
    fs::create_directories(root_ / "pictures");
    for (const char* bmp : {"win8-odd.bmp", "os2-4.dib"}) {
        const std::string stem = fs::path(bmp).stem().string();
        ASSERT_EQ(Cli("convert " + kBmpFixtures + bmp + " " + At("pictures/" + stem + ".bmp") + " --subformat 1").status, 0);
        ASSERT_EQ(Cli("convert " + kBmpFixtures + bmp + " " + At("pictures/" + stem + ".clp")).status, 0);
        // Of the three formats just the raster file gets --increase 8, because os2-4.dib has 4
        // bits, which a raster file refuses.
        ASSERT_EQ(Cli("convert " + kBmpFixtures + bmp + " " + At("pictures/" + stem + ".ras") + " --increase 8").status, 0);
    }
    const std::string album = At("formats.alb");
    ASSERT_EQ(Cli("album create " + album + " --title Formats").status, 0);
    // The order of these loops fixes the entry numbers used below: win8-odd gets 1 to 3 and os2-4
    // gets 4 to 6, each in the order .bmp, .clp, .ras.
    for (const char* stem : {"win8-odd", "os2-4"})
        for (const char* extension : {".bmp", ".clp", ".ras"})
            ASSERT_EQ(Cli("album add " + album + " " + At(std::string("pictures/") + stem + extension)).status, 0);
    // Entries 1-3 are one picture, 4-6 the other.
    for (int first : {1, 4}) {
        ASSERT_EQ(Cli("album thumbnail " + album + " " + std::to_string(first) + " " + At("bmp.bmp") + " --yes").status, 0);
        // For first = 4 these are entries 5 and 6, the clipboard and raster copies, held against
        // the BMP of entry 4.
        for (int entry : {first + 1, first + 2}) {
            SCOPED_TRACE(entry);
            ASSERT_EQ(Cli("album thumbnail " + album + " " + std::to_string(entry) + " " + At("other.bmp") + " --yes").status, 0);
            EXPECT_EQ(ReadFileBytes(At("other.bmp")), ReadFileBytes(At("bmp.bmp")));
        }
    }
}

}  // namespace
