// thumbkp-cli on tagged image files: info names ours and libtiff's, convert
// reads each kind back to the picture it holds, and albums given .tif files
// (added one by one or found by a scan) keep the thumbnails of the same
// pictures saved as bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/tiffwrite.h"

namespace {

using testsupport::Shell;
using testsupport::ShellResult;

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

std::string Quote(const std::string& path) { return "'" + path + "'"; }

ShellResult Cli(const std::string& arguments) { return Shell(Quote(kCli) + " " + arguments + " 2>&1"); }

struct Kind {
    const char* name;
    int bits;
    bool grey;
    int compression;
};

// Every kind the writer makes, in both of its compressions.
const Kind kKinds[] = {
    {"bilevel-packbits", 1, false, TIFF_COMPRESSION_PACKBITS},
    {"bilevel-none", 1, false, TIFF_COMPRESSION_NONE},
    {"grey4-lzw", 4, true, TIFF_COMPRESSION_LZW},
    {"palette4-none", 4, false, TIFF_COMPRESSION_NONE},
    {"grey8-none", 8, true, TIFF_COMPRESSION_NONE},
    {"palette8-lzw", 8, false, TIFF_COMPRESSION_LZW},
    {"rgb-lzw", 24, false, TIFF_COMPRESSION_LZW},
    {"rgb-none", 24, false, TIFF_COMPRESSION_NONE},
};

// Bands and single pixels; greys on the ramp whose index is the level.
ImageHandle Picture(const Kind& kind, int width, int height) {
    const int bits = kind.bits;
    const bool grey = kind.grey;
    return MakeTestImage(
        width, height, bits,
        [bits](int x, int y) -> uint32_t {
            if (bits == 24) return (uint32_t)(x * 5 % 256) << 16 | (uint32_t)(y * 9 % 256) << 8 | (uint32_t)(x ^ y);
            return (uint32_t)((x / 3 + y / 4) % (1 << bits));
        },
        [bits, grey](int i) -> uint32_t {
            if (bits == 1) return i ? 0xFFFFFFu : 0u;
            if (grey) return (uint32_t)(i * 255 / ((1 << bits) - 1)) * 0x010101u;
            return (uint32_t)((i * 29 + 5) % 256) << 16 | (uint32_t)((i * 71) % 256) << 8 | (uint32_t)((i * 113) % 256);
        });
}

RgbPicture PictureOfFile(const std::string& path) {
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadImage(path.c_str(), &image, GetReadTypeOfPath(path.c_str()), nullptr, 0, FALSE), ERR_NONE) << path;
    RgbPicture picture = ImageToRgb(image);
    if (image) MemFree(image);
    return picture;
}

class TiffReadCliTest : public ManagedHandleTest {};

TEST_F(TiffReadCliTest, InfoAndConvertReadEveryKind) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        ImageHandle image = Picture(kind, 61, 21);
        const std::string tif = ScratchPath(std::string("cli-") + kind.name + ".tif");
        ASSERT_EQ(WriteTiff(nullptr, tif.c_str(), image, kind.compression, kind.grey ? 1 : 0, 300), ERR_NONE);
        EXPECT_EQ(Cli("info " + Quote(tif)).out, tif + ": 61x21x" + std::to_string(kind.bits) + " TIFF\n");
        const std::string back = ScratchPath(std::string("cli-") + kind.name + ".bmp");
        const ShellResult converted = Cli("convert " + Quote(tif) + " " + Quote(back) + " --subformat 1 --yes");
        ASSERT_EQ(converted.status, 0) << converted.out;
        EXPECT_TRUE(PictureOfFile(back) == ImageToRgb(image));
        MemFree(image);
    }
    // A file of libtiff's tools: RGB with differencing in strips of 5 rows.
    if (HaveProgram("ppm2tiff")) {
        ImageHandle image = Picture(kKinds[6], 33, 17);
        const RgbPicture picture = ImageToRgb(image);
        MemFree(image);
        const std::string ppm = ScratchPath("cli-tools.ppm"), tif = ScratchPath("cli-tools.tif");
        ASSERT_TRUE(WritePpm(ppm, picture));
        ASSERT_EQ(RunCommand("ppm2tiff -c lzw:2 -r 5 '" + ppm + "' '" + tif + "'"), 0);
        EXPECT_EQ(Cli("info " + Quote(tif)).out, tif + ": 33x17x24 TIFF\n");
        const std::string back = ScratchPath("cli-tools.bmp");
        ASSERT_EQ(Cli("convert " + Quote(tif) + " " + Quote(back) + " --subformat 1 --yes").status, 0);
        EXPECT_TRUE(PictureOfFile(back) == picture);
    }
    // A refused file names its reason.
    const std::string bad = ScratchPath("cli-bad.tif");
    WriteFileBytes(bad, {'I', 'I', 43, 0, 8, 0, 0, 0});
    const ShellResult refused = Cli("info " + Quote(bad));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("This type of TIFF file is not supported."), std::string::npos) << refused.out;
}

TEST_F(TiffReadCliTest, AlbumsOfTiffFilesKeepTheThumbnailsOfTheSameBitmaps) {
    // Each picture as a bitmap and as a .tif, in a directory of its own for
    // the scan.
    const std::string directory = ScratchPath("tiff-album");
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::vector<std::string> bitmaps, tiffs;
    for (const Kind& kind : kKinds) {
        ImageHandle image = Picture(kind, 150, 97);
        bitmaps.push_back(ScratchPath(std::string("album-") + kind.name + ".bmp"));
        tiffs.push_back(directory + "/" + kind.name + ".tif");
        ASSERT_EQ(WriteBmp(nullptr, bitmaps.back().c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        ASSERT_EQ(WriteTiff(nullptr, tiffs.back().c_str(), image, kind.compression, kind.grey ? 1 : 0, 300),
                  ERR_NONE);
        MemFree(image);
    }
    auto thumbnailOf = [](const std::string& album, size_t entry) {
        const std::string out = ScratchPath("album-thumb.bmp");
        EXPECT_EQ(Cli("album thumbnail " + Quote(album) + " " + std::to_string(entry) + " " + Quote(out) + " --yes")
                      .status,
                  0);
        return ReadFileBytes(out);
    };

    // Added by name, each .tif after its bitmap.
    const std::string added = ScratchPath("tiff-added.alb");
    std::remove(added.c_str());
    ASSERT_EQ(Cli("album create " + Quote(added) + " --title TIFF").status, 0);
    std::string files;
    for (size_t index = 0; index < tiffs.size(); ++index) files += " " + Quote(bitmaps[index]) + " " + Quote(tiffs[index]);
    const ShellResult add = Cli("album add " + Quote(added) + files);
    ASSERT_EQ(add.status, 0) << add.out;
    for (size_t index = 0; index < tiffs.size(); ++index) {
        SCOPED_TRACE(kKinds[index].name);
        const std::vector<uint8_t> bitmap = thumbnailOf(added, 2 * index + 1);
        EXPECT_FALSE(bitmap.empty());
        EXPECT_EQ(thumbnailOf(added, 2 * index + 2), bitmap);
    }

    // Found by a scan: the directory's .tif files, in the order of their
    // names once sorted.
    const std::string scanned = ScratchPath("tiff-scanned.alb");
    std::remove(scanned.c_str());
    ASSERT_EQ(Cli("album create " + Quote(scanned) + " --title Scan").status, 0);
    const ShellResult scan = Cli("album scan " + Quote(scanned) + " " + Quote(directory));
    ASSERT_EQ(scan.status, 0) << scan.out;
    ASSERT_EQ(Cli("album sort " + Quote(scanned) + " --key name").status, 0);
    std::vector<size_t> byName(tiffs.size());
    for (size_t index = 0; index < byName.size(); ++index) byName[index] = index;
    std::sort(byName.begin(), byName.end(), [&](size_t a, size_t b) { return tiffs[a] < tiffs[b]; });
    const std::string list = Cli("album list " + Quote(scanned)).out;
    for (size_t rank = 0; rank < byName.size(); ++rank) {
        const size_t index = byName[rank];
        SCOPED_TRACE(kKinds[index].name);
        EXPECT_NE(list.find(std::string(kKinds[index].name) + ".tif"), std::string::npos) << list;
        EXPECT_EQ(thumbnailOf(scanned, rank + 1), thumbnailOf(added, 2 * index + 1));
    }
}

}  // namespace
