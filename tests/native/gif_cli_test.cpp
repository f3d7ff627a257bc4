// thumbkp-cli with GIF and CompuServe RLE files: info reads them, convert
// writes them as saving does (GIF 87a interlaced, CompuServe in both sizes)
// and reads them back, and albums give them the thumbnails of the same
// pictures saved as bitmaps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Cli;
using testsupport::Shell;
using testsupport::ShellResult;

// Drives thumbkp-cli as a separate process on one bitmap fixture and judges it by exit status,
// printed text and the files it leaves. GifCli gives a test its own empty directory, and At()
// names the files inside it. Pixels are compared through ReadPicture, which decodes a file in this
// process with the library's reader, so a conversion is checked by decoding both its ends. The
// album test has to scan first and list second, since thumbnails are asked for by the entry
// numbers that the listing shows.
const std::string kPicture = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/bmp/win8-odd.bmp";

RgbPicture ReadPicture(const std::string& path) {
    ImageHandle image = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // yields a value. The reader is chosen from the path, so a file must carry the ending of its
    // format.
    EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE), ERR_NONE) << path;
    RgbPicture picture = ImageToRgb(image);
    if (image) MemFree(image);
    return picture;
}

class GifCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. A leftover directory with the same id is removed before the new one is made.
        root_ = fs::temp_directory_path() / ("thumbkp-gif-cli-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "pictures");
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string At(const std::string& name) const { return (root_ / name).string(); }
    fs::path root_;
};

TEST_F(GifCli, ConvertWritesWhatSavingWritesAndInfoReadsIt) {
    const std::string gif = At("pictures/odd.gif");
    ASSERT_EQ(Cli("convert '" + kPicture + "' '" + gif + "'").status, 0);
    const std::vector<uint8_t> file = ReadFileBytes(gif);
    // The signature and screen descriptor take 13 bytes, 256 colours take 768 and the image
    // descriptor takes 10. The flags byte read below is at offset 790, so the size has to be
    // asserted first.
    ASSERT_GT(file.size(), 13u + 768 + 10);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    EXPECT_EQ(file[13 + 768 + 9], 0x40);  // interlaced
    EXPECT_EQ(Cli("info '" + gif + "'").out, gif + ": 61x37x8 CompuServe GIF\n");
    EXPECT_TRUE(ReadPicture(gif) == ReadPicture(kPicture));

    // A 24-bit picture once it has 256 colours.
    const std::string quantized = At("pictures/quantized.gif");
    ASSERT_EQ(Cli("convert '" + kPicture + "' '" + quantized + "' --increase 24 --quantize").status, 0);
    EXPECT_EQ(Cli("info '" + quantized + "'").out, quantized + ": 61x37x8 CompuServe GIF\n");

    struct Case {
        const char* name;
        const char* options;
        const char* info;
        char letter;
    } cases[] = {
        {"large.rle", "--resize 256x192 --bw", "256x192x1 CompuServe RLE", 'H'},
        {"small.rle", "--resize 128x96 --bw --type 16 --subformat 0", "128x96x1 CompuServe RLE", 'M'},
    };
    for (const Case& c : cases) {
        // The first case leaves the file type to the .rle ending, the second names type and
        // subformat in its options. The third byte of the file tells the sizes apart: H for
        // 256x192, M for 128x96.
        const std::string rle = At(std::string("pictures/") + c.name);
        ASSERT_EQ(Cli("convert '" + kPicture + "' '" + rle + "' " + c.options).status, 0) << c.name;
        const std::vector<uint8_t> bytes = ReadFileBytes(rle);
        ASSERT_GE(bytes.size(), 7u);
        EXPECT_EQ(bytes[0], 0x1B);
        EXPECT_EQ(bytes[1], 'G');
        EXPECT_EQ(bytes[2], c.letter);
        EXPECT_EQ(Cli("info '" + rle + "'").out, rle + ": " + c.info + "\n");
        // And back to a bitmap.
        const std::string bmp = rle + ".bmp";
        ASSERT_EQ(Cli("convert '" + rle + "' '" + bmp + "' --subformat 1").status, 0);
        EXPECT_TRUE(ReadPicture(bmp) == ReadPicture(rle));
    }
}

TEST_F(GifCli, AlbumThumbnailsAreThoseOfTheSamePicturesAsBitmaps) {
    // Each picture twice: as GIF or CompuServe RLE, and converted from that to a bitmap.
    const std::string sources[][2] = {
        {"odd.gif", ""},
        {"small.gif", "--resize 20x9 --bw"},
        {"sixteen.gif", "--dither 4"},
        {"cis.rle", "--resize 256x192 --bw"},
    };
    for (const auto& source : sources) {
        const std::string path = At("pictures/" + source[0]);
        ASSERT_EQ(Cli("convert '" + kPicture + "' '" + path + "' " + source[1]).status, 0) << source[0];
        // The bitmap is made from the converted file, not from kPicture, so both hold the same
        // pixels even after resizing or dithering.
        ASSERT_EQ(Cli("convert '" + path + "' '" + path + ".bmp' --subformat 1").status, 0) << source[0];
    }
    const std::string album = At("gif.alb");
    ASSERT_EQ(Cli("album create '" + album + "' --title GIF").status, 0);
    ShellResult scan = Cli("album scan '" + album + "' '" + At("pictures") + "'");
    ASSERT_EQ(scan.status, 0) << scan.out;
    // Four sources, two files each. The album itself lies outside the scanned directory.
    EXPECT_EQ(scan.out, "8 image(s) added\n");

    // Entry numbers by file name.
    std::map<std::string, int> numbers;
    std::istringstream lines(Cli("album list '" + album + "'").out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        // The path lies between the first two tabs. With "3", a tab, "a\odd.gif" and a tab, the
        // tabs are at 1 and 11, so 9 characters are taken from position 2. Stored paths use
        // backslashes, hence the search for the last one.
        const std::string path = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        numbers[path.substr(path.find_last_of('\\') + 1)] = std::stoi(line.substr(0, tab));
    }
    // Indexing the map below would add a missing name with the number 0, so the names are counted
    // first.
    ASSERT_EQ(numbers.size(), 8u);
    for (const auto& source : sources) {
        SCOPED_TRACE(source[0]);
        const std::string name = source[0];
        const std::string ours = At("thumb-" + name + ".bmp"), bitmap = At("thumb-" + name + "-bmp.bmp");
        ASSERT_EQ(Cli("album thumbnail '" + album + "' " + std::to_string(numbers[name]) + " '" + ours + "'").status, 0);
        ASSERT_EQ(Cli("album thumbnail '" + album + "' " + std::to_string(numbers[name + ".bmp"]) + " '" + bitmap + "'")
                      .status,
                  0);
        // Whole files are compared, headers and colour tables included, not just the pixels.
        EXPECT_EQ(ReadFileBytes(ours), ReadFileBytes(bitmap));
    }
}

}  // namespace
