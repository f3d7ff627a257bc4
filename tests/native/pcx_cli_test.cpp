// thumbkp-cli on PCX files: info names them, convert writes them as version 5
// with the resolution of the settings file and reads them back, and albums
// take them with the same thumbnails as the same pictures saved as bitmaps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/pcx.h"
#include "thumbkp/formats/readimage.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Shell;

// The palette steps by 0x010307, an odd number, so modulo 0x1000000 no two indexes of a 4 or 8 bit
// picture share a colour, and a wrong index shows up as a wrong pixel.
ImageHandle CliPicture(int width, int height, int bits) {
    return MakeTestImage(
        width, height, bits,
        [bits](int x, int y) -> uint32_t {
            if (bits == 24) return (uint32_t)(x * 3 % 256) << 16 | (uint32_t)(y * 5 % 256) << 8 | ((x + y) & 255);
            return (uint32_t)((x / 4 + y / 3) % (1 << bits));
        },
        [bits](int i) { return bits == 1 ? (i ? 0xFFFFFFu : 0u) : (uint32_t)(i * 0x010307 % 0x1000000); });
}

// Path() and Cli() resolve names against the same directory: what the test writes to
// Path("source.bmp") is plain source.bmp on the command line.
class PcxCli : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
        ASSERT_TRUE(fs::exists(cli_)) << cli_;
        // The process id keeps test processes that run at the same time apart. Anything left under
        // the same name is removed before the directories are made.
        root_ = fs::temp_directory_path() / ("thumbkp-pcx-cli-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "pictures");
    }
    void TearDown() override { fs::remove_all(root_); }
    // Runs thumbkp-cli in the scratch directory, where it finds its settings file.
    testsupport::ShellResult Cli(const std::string& arguments) {
        // The two paths are quoted, the arguments are not, so the shell splits them into words.
        // Standard error is merged into the output, which lets tests compare error messages
        // through the same field.
        return Shell("cd '" + root_.string() + "' && '" + cli_ + "' " + arguments + " 2>&1");
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }

    std::string cli_;
    fs::path root_;
};

TEST_F(PcxCli, InfoAndConvertBothWays) {
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        ImageHandle image = CliPicture(61, 37, bits);
        const RgbPicture picture = ImageToRgb(image);
        ASSERT_EQ(WriteBmp(nullptr, Path("source.bmp").c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        MemFree(image);
        // With no settings file the resolution falls back to 150, which the header check below
        // expects.
        fs::remove(root_ / "thumbkp.ini");
        ASSERT_EQ(Cli("convert source.bmp out.pcx --yes").status, 0);
        EXPECT_EQ(Cli("info out.pcx").out, "out.pcx: 61x37x" + std::to_string(bits) + " Zsoft Paintbrush\n");
        const std::vector<uint8_t> file = ReadFileBytes(Path("out.pcx"));
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(file[1], 5);
        // The resolution is stored low byte first: 150 is 0x96 followed by 0.
        EXPECT_EQ(file[12] | file[13] << 8, 150);

        ImageHandle read = nullptr;
        // The library reads the file here, so a mistake the program made in both directions could
        // not cancel itself out.
        ASSERT_EQ(ReadImage(Path("out.pcx").c_str(), &read, READTYPE_PCX, nullptr, 0, FALSE), ERR_NONE);
        EXPECT_TRUE(ImageToRgb(read) == picture);
        MemFree(read);

        ASSERT_EQ(Cli("convert out.pcx back.bmp --subformat 1 --yes").status, 0);
        ASSERT_EQ(ReadImage(Path("back.bmp").c_str(), &read, READTYPE_BMP, nullptr, 0, FALSE), ERR_NONE);
        EXPECT_TRUE(ImageToRgb(read) == picture);
        MemFree(read);
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program starts.
    std::ofstream(root_ / "thumbkp.ini") << "[SavingSetup]\r\nPCX=72\r\n";
    ASSERT_EQ(Cli("convert source.bmp out.pcx --yes").status, 0);
    const std::vector<uint8_t> file = ReadFileBytes(Path("out.pcx"));
    EXPECT_EQ(file[12] | file[13] << 8, 72);
    EXPECT_EQ(file[14] | file[15] << 8, 72);

    // Four bytes cannot fill the 128-byte header, so the program reports a read error and exits
    // with 1.
    WriteFileBytes(Path("broken.pcx"), {10, 5, 2, 8});
    const testsupport::ShellResult broken = Cli("info broken.pcx");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "broken.pcx: error 202: An error has occured while trying to read from the file.\n");
}

TEST_F(PcxCli, AlbumsTakePcxFilesWithTheThumbnailsOfTheSameBitmaps) {
    const int bitsOf[] = {1, 4, 8, 24};
    for (int bits : bitsOf) {
        // Adding the depth gives each picture its own width (151, 154, 158, 174), which ties a
        // line of the listing to one picture.
        ImageHandle image = CliPicture(150 + bits, 97, bits);
        const std::string name = "pictures/p" + std::to_string(bits);
        ASSERT_EQ(WriteBmp(nullptr, Path(name + ".bmp").c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        ASSERT_EQ(WritePcx(nullptr, Path(name + ".pcx").c_str(), image, 5, 150), ERR_NONE);
        MemFree(image);
    }
    ASSERT_EQ(Cli("album create my.alb --title PCX").status, 0);
    ASSERT_EQ(Cli("album scan my.alb pictures --type bmp").out, "4 image(s) added\n");
    ASSERT_EQ(Cli("album scan my.alb pictures --type pcx").out, "4 image(s) added\n");
    // The scans added all bitmaps before all PCX files; sorting puts each bitmap at an odd entry
    // with its PCX twin right after it, as the loop needs.
    ASSERT_EQ(Cli("album sort my.alb --key name").status, 0);
    // Sorted by name: p1.bmp, p1.pcx, p24.bmp, p24.pcx, ...
    for (int entry = 1; entry <= 8; entry += 2) {
        SCOPED_TRACE(testing::Message() << "entries " << entry << " and " << entry + 1);
        ASSERT_EQ(Cli("album thumbnail my.alb " + std::to_string(entry) + " bmp-thumb.bmp --yes").status, 0);
        ASSERT_EQ(Cli("album thumbnail my.alb " + std::to_string(entry + 1) + " pcx-thumb.bmp --yes").status, 0);
        // Whole files are compared, so headers and palettes of the thumbnails must agree as well
        // as their pixels.
        EXPECT_EQ(ReadFileBytes(Path("pcx-thumb.bmp")), ReadFileBytes(Path("bmp-thumb.bmp")));
    }
    const std::string listing = Cli("album list my.alb").out;
    // The columns are name, width, height and depth, parted by tabs, such as p4.pcx, 154, 97, 4.
    // The closing tab keeps a depth from matching just the start of a longer number.
    for (int bits : bitsOf)
        EXPECT_NE(listing.find("p" + std::to_string(bits) + ".pcx\t" + std::to_string(150 + bits) + "\t97\t" +
                               std::to_string(bits) + "\t"),
                  std::string::npos)
            << listing;
}

}  // namespace
