// Targa files through thumbkp-cli: info, convert in both sub-formats from 8-
// and 24-bit pictures, the refusal of 1- and 4-bit pictures until they have
// 256 colours, and album entries whose thumbnails equal those of the same
// picture saved as a bitmap.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/tga.h"

namespace {

using testsupport::Cli;
using testsupport::Quoted;
using testsupport::Shell;
using testsupport::ShellResult;

// Draws 61 by 37 pictures of a given depth, saves them as bitmaps and lets thumbkp-cli turn those
// into Targa files. The checks look at the exit status, the printed text, bytes of the file header
// and the decoded pixels, with the bitmap as the reference. The album test goes on from converted
// files to a scanned album and pairs its thumbnails with their sources by file name. Scratch names
// are used again, so old output is removed before a command whose result is checked.
ImageHandle Picture(int bits) {
    return MakeTestImage(61, 37, bits,
                         [bits](int x, int y) -> uint32_t {
                             // Each component stays within a byte at 61 by 37: x * 4 reaches 240,
                             // y * 7 reaches 252 and x ^ y at most 63.
                             if (bits == 24) return (uint32_t)(x * 4) << 16 | (uint32_t)(y * 7) << 8 | (x ^ y);
                             // The remainder keeps the index inside the colour table: at 4 bits
                             // the last pixel gives (12 + 12) % 16 = 8.
                             return (uint32_t)((x / 5 + y / 3) % (1 << bits));
                         },
                         [](int i) { return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256; });
}

// A picture as a Windows bitmap, the source of the conversions.
std::string PictureBmp(int bits) {
    const std::string path = ScratchPath("source" + std::to_string(bits) + ".bmp");
    ImageHandle image = Picture(bits);
    // EXPECT, since ASSERT can't be used in a function that returns a value; the image is freed
    // either way.
    EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    return path;
}

TEST(TgaCliTest, ConvertWritesEachSubformatAndInfoReadsIt) {
    struct Case {
        int bits;
        const char* options;
        uint8_t type;  // at offset 2 of the file
        uint8_t depth;
    } cases[] = {
        {8, "", 9, 8},  // the default sub-format: compressed
        {8, "--subformat 1", 1, 8},
        {24, "--subformat 0", 10, 24},
        {24, "--subformat 1", 2, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.options);
        const std::string source = PictureBmp(c.bits);
        const std::string out = ScratchPath("converted.tga");
        // Without this, the file of the case before could stand in for one that was not written.
        std::remove(out.c_str());
        const ShellResult convert = Cli("convert " + Quoted(source) + " " + Quoted(out) + " " + c.options);
        ASSERT_EQ(convert.status, 0) << convert.out;
        const std::vector<uint8_t> file = ReadFileBytes(out);
        // Guards the reads at offsets 2 and 16 below; more than 18 bytes means that something
        // follows the header.
        ASSERT_GT(file.size(), 18u);
        EXPECT_EQ(file[2], c.type);
        EXPECT_EQ(file[16], c.depth);
        EXPECT_TRUE(ReadPictureFile(out) == ReadPictureFile(source));
        const ShellResult info = Cli("info " + Quoted(out));
        EXPECT_EQ(info.status, 0);
        // Compared whole, and Cli joins errors to the output, so a stray warning fails here too.
        EXPECT_EQ(info.out, out + ": 61x37x" + std::to_string(c.bits) + " Truevision Targa\n");
    }
}

TEST(TgaCliTest, FewerThan256ColoursAreRefusedUntilIncreased) {
    for (int bits : {1, 4}) {
        SCOPED_TRACE(bits);
        const std::string source = PictureBmp(bits);
        const std::string out = ScratchPath("increased.tga");
        std::remove(out.c_str());
        const ShellResult refused = Cli("convert " + Quoted(source) + " " + Quoted(out));
        // Shell gives -1 for a command that did not exit normally, so 1 also rules out a crash.
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.out.find("needs to have the color depth increased to 256 colors"), std::string::npos) << refused.out;
        EXPECT_FALSE(FileExists(out));
        const ShellResult increased = Cli("convert " + Quoted(source) + " " + Quoted(out) + " --increase 8");
        ASSERT_EQ(increased.status, 0) << increased.out;
        EXPECT_EQ(ReadFileBytes(out)[16], 8);
        EXPECT_TRUE(ReadPictureFile(out) == ReadPictureFile(source));
    }
}

TEST(TgaCliTest, AlbumThumbnailsEqualThoseOfTheSameBitmap) {
    const std::string directory = ScratchPath("tga-album");
    // The scan count below is exact, so the directory must hold nothing from an earlier run.
    ASSERT_EQ(RunCommand("rm -rf '" + directory + "' && mkdir -p '" + directory + "'"), 0);
    // One picture of each depth the writer takes, in both sub-formats.
    std::vector<std::string> names;
    // Two depths, each with one bitmap and two Targa files, make the 6 images the scan must
    // report.
    for (int bits : {8, 24}) {
        const std::string source = PictureBmp(bits);
        const std::string stem = directory + "/picture" + std::to_string(bits);
        ASSERT_EQ(RunCommand("cp '" + source + "' '" + stem + ".bmp'"), 0);
        for (int subformat : {0, 1}) {
            const std::string tga = stem + "-" + std::to_string(subformat) + ".tga";
            ASSERT_EQ(Cli("convert '" + stem + ".bmp' '" + tga + "' --subformat " + std::to_string(subformat)).status, 0);
        }
    }
    const std::string album = ScratchPath("tga.alb");
    std::remove(album.c_str());
    ASSERT_EQ(Cli("album create " + Quoted(album) + " --title Targa").status, 0);
    const ShellResult scan = Cli("album scan " + Quoted(album) + " " + Quoted(directory));
    ASSERT_EQ(scan.status, 0) << scan.out;
    EXPECT_EQ(scan.out, "6 image(s) added\n");
    // The entries in the order they were listed; each Targa file's thumbnail
    // is that of the bitmap it was converted from.
    const ShellResult list = Cli("album list " + Quoted(album));
    ASSERT_EQ(list.status, 0);
    std::map<std::string, std::vector<uint8_t>> thumbnails;
    int number = 0;
    // Skips the first line of the listing. With no newline at all, npos + 1 wraps to 0.
    size_t start = list.out.find('\n') + 1;
    for (size_t end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = list.out.substr(start, end - start);
        const size_t tab = line.find('\t');
        // Takes the second tab-separated field: in "a\tbc\td" tab is 1 and the next tab 4, so 4 -
        // 1 - 1 = 2 characters.
        const std::string path = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        // The listing is split at backslashes; the bare name then serves as scratch file name and
        // map key.
        const std::string name = path.substr(path.rfind('\\') + 1);
        const std::string thumbnail = ScratchPath("thumbnail-" + name + ".bmp");
        // Entries are addressed by their place in the listing, counted from 1, hence the increment
        // before use.
        ASSERT_EQ(Cli("album thumbnail " + Quoted(album) + " " + std::to_string(++number) + " " + Quoted(thumbnail)).status, 0);
        thumbnails[name] = ReadFileBytes(thumbnail);
    }
    // Entries with equal names would fall together in the map, so 6 keys also prove 6 different
    // names.
    ASSERT_EQ(thumbnails.size(), 6u);
    for (const char* stem : {"picture8", "picture24"}) {
        const std::vector<uint8_t>& bitmap = thumbnails[std::string(stem) + ".bmp"];
        // operator[] makes an empty entry for a missing name; without this check, empty could
        // equal empty below.
        ASSERT_FALSE(bitmap.empty()) << stem;
        EXPECT_EQ(thumbnails[std::string(stem) + "-0.tga"], bitmap) << stem;
        EXPECT_EQ(thumbnails[std::string(stem) + "-1.tga"], bitmap) << stem;
    }
}

}  // namespace
