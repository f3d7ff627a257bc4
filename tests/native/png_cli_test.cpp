// PNG files through thumbkp-cli: info and convert at every depth without a
// question, a damaged file named with its error, and album entries (add and
// a scan by type) whose thumbnails equal those of the same picture saved as a
// bitmap, a photo with an alpha channel among them.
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

namespace {

using testsupport::Cli;
using testsupport::Quoted;
using testsupport::Shell;
using testsupport::ShellResult;

// Builds the picture in memory, writes it as a bitmap into the scratch area and returns the path.
// The image belongs to this helper and is freed once written. A failed write is only an EXPECT,
// because ASSERT cannot be used in a function that returns a value, so the caller still gets the
// path.
std::string PictureBmp(int bits, const std::string& name) {
    const std::string path = ScratchPath(name);
    ImageHandle image = MakeTestImage(61, 37, bits,
                                      [bits](int x, int y) -> uint32_t {
                                          if (bits == 24) return (uint32_t)(x * 4) << 16 | (uint32_t)(y * 7) << 8 | (x ^ y);
                                          // Below 24 bits the value is a palette index, and the
                                          // modulo keeps it inside the table: the corner x = 60, y
                                          // = 36 gives 12 + 12 = 24, which is index 24 at 8 bits,
                                          // 8 at 4 bits and 0 at 1 bit.
                                          return (uint32_t)((x / 5 + y / 3) % (1 << bits));
                                      },
                                      [](int i) { return (uint32_t)((i * 53) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197) % 256; });
    EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    return path;
}

TEST(PngCliTest, ConvertWritesEveryDepthAndInfoReadsIt) {
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        const std::string source = PictureBmp(bits, "png-source" + std::to_string(bits) + ".bmp");
        const std::string png = ScratchPath("converted.png");
        // Each depth reuses this name, so the previous round's file has to go or it could stand in
        // for an output that was not written.
        std::remove(png.c_str());
        const ShellResult convert = Cli("convert " + Quoted(source) + " " + Quoted(png));
        ASSERT_EQ(convert.status, 0) << convert.out;
        EXPECT_EQ(convert.out, "");
        EXPECT_TRUE(ReadPictureFile(png) == ReadPictureFile(source));
        const ShellResult info = Cli("info " + Quoted(png));
        EXPECT_EQ(info.status, 0);
        // The depth in this line shows that the PNG keeps the bitmap's own depth, for example
        // 61x37x4 for the 4-bit source.
        EXPECT_EQ(info.out, png + ": 61x37x" + std::to_string(bits) + " Portable Network Graphics\n");
        // And back to a bitmap.
        const std::string back = ScratchPath("png-back.bmp");
        std::remove(back.c_str());
        ASSERT_EQ(Cli("convert " + Quoted(png) + " " + Quoted(back) + " --subformat 1").status, 0);
        EXPECT_TRUE(ReadPictureFile(back) == ReadPictureFile(source));
    }
    const ShellResult help = Cli("convert --help");
    EXPECT_NE(help.out.find("PNG - Portable Network Graphics"), std::string::npos) << help.out;
}

TEST(PngCliTest, ADamagedFileIsNamedWithItsError) {
    const std::string source = PictureBmp(24, "png-damaged-source.bmp");
    const std::string png = ScratchPath("damaged.png");
    ASSERT_EQ(Cli("convert " + Quoted(source) + " " + Quoted(png)).status, 0);
    std::vector<uint8_t> bytes = ReadFileBytes(png);
    bytes[bytes.size() / 2] ^= 0x10;  // inside the image data: its CRC no longer matches
    // The length is unchanged, so every chunk stays where it was and only the flipped bit is
    // wrong.
    WriteFileBytes(png, bytes);
    const ShellResult info = Cli("info " + Quoted(png));
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.out.find("This is not a valid PNG file."), std::string::npos) << info.out;
    const std::string out = ScratchPath("png-from-damaged.bmp");
    // Without this, an output left by an earlier run would fail the check that a refused convert
    // leaves no file.
    std::remove(out.c_str());
    EXPECT_EQ(Cli("convert " + Quoted(png) + " " + Quoted(out)).status, 1);
    EXPECT_FALSE(FileExists(out));
}

TEST(PngCliTest, AlbumThumbnailsEqualThoseOfTheSameBitmap) {
    const std::string directory = ScratchPath("png-album");
    // The scan below expects exactly 3 images, so the directory must start empty.
    ASSERT_EQ(RunCommand("rm -rf '" + directory + "' && mkdir -p '" + directory + "'"), 0);
    for (int bits : {4, 8, 24}) {
        const std::string stem = directory + "/picture" + std::to_string(bits);
        // Bitmap and PNG share a stem, which is how the thumbnails are paired at the end.
        ASSERT_EQ(RunCommand("cp '" + PictureBmp(bits, "png-album" + std::to_string(bits) + ".bmp") + "' '" + stem + ".bmp'"), 0);
        ASSERT_EQ(Cli("convert '" + stem + ".bmp' '" + stem + ".png'").status, 0);
    }
    const std::string album = ScratchPath("png.alb");
    std::remove(album.c_str());
    ASSERT_EQ(Cli("album create " + Quoted(album) + " --title Pictures").status, 0);
    // The type filter leaves out the three bitmaps lying beside the PNGs; they are added by name
    // afterwards. The photo is made only after this scan, so it does not alter the count.
    const ShellResult scan = Cli("album scan " + Quoted(album) + " " + Quoted(directory) + " --type png");
    ASSERT_EQ(scan.status, 0) << scan.out;
    EXPECT_EQ(scan.out, "3 image(s) added\n");
    const ShellResult add = Cli("album add " + Quoted(album) + " " + Quoted(directory + "/picture4.bmp") + " " +
                                Quoted(directory + "/picture8.bmp") + " " + Quoted(directory + "/picture24.bmp"));
    ASSERT_EQ(add.status, 0) << add.out;
    // A photo-like picture with an alpha channel, as other programs write it.
    if (HaveProgram("convert")) {
        const std::string photo = directory + "/photo.png";
        // The alpha ramps from 0 at the left edge to nearly full at the right. Only size and depth
        // are checked later, so the plasma's colours do not matter.
        ASSERT_EQ(RunCommand("convert -size 300x200 plasma:fractal -seed 3 -alpha set -channel A -fx 'i/w' +channel "
                             "'png32:" + photo + "' 2>/dev/null"),
                  0);
        const ShellResult addPhoto = Cli("album add " + Quoted(album) + " " + Quoted(photo));
        ASSERT_EQ(addPhoto.status, 0) << addPhoto.out;
    }
    const ShellResult list = Cli("album list " + Quoted(album));
    ASSERT_EQ(list.status, 0);
    std::map<std::string, std::vector<uint8_t>> thumbnails;
    std::map<std::string, std::string> lines;
    int number = 0;
    // Skips the heading line of the list.
    size_t start = list.out.find('\n') + 1;
    for (size_t end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = list.out.substr(start, end - start);
        const size_t tab = line.find('\t');
        // The path is the text between the first and second tab.
        const std::string path = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        // Listed paths use backslashes; with none, npos + 1 is 0 and the whole path is kept.
        const std::string name = path.substr(path.rfind('\\') + 1);
        const std::string thumbnail = ScratchPath("png-album-thumbnail-" + name + ".bmp");
        // An entry is addressed by its place in the list, counted from 1, so the loop must not
        // skip a line.
        ASSERT_EQ(Cli("album thumbnail " + Quoted(album) + " " + std::to_string(++number) + " " + Quoted(thumbnail)).status, 0);
        thumbnails[name] = ReadFileBytes(thumbnail);
        lines[name] = line;
    }
    // Three scanned PNGs and three added bitmaps; the photo, when made, is a seventh.
    ASSERT_GE(thumbnails.size(), 6u);
    for (const char* stem : {"picture4", "picture8", "picture24"}) {
        const std::vector<uint8_t>& bitmap = thumbnails[std::string(stem) + ".bmp"];
        // Looking up a missing name inserts an empty vector, so without this check two missing
        // entries would compare equal.
        ASSERT_FALSE(bitmap.empty()) << stem;
        EXPECT_EQ(thumbnails[std::string(stem) + ".png"], bitmap) << stem;
    }
    // The tabs on both sides make these whole columns: width, height and a depth of 24, with the
    // alpha channel not counted.
    if (lines.count("photo.png")) EXPECT_NE(lines["photo.png"].find("\t300\t200\t24\t"), std::string::npos) << lines["photo.png"];
}

}  // namespace
