// Bitmaps as current programs write them through thumbkp-cli: 32-bit pixels
// with alpha behind a 124-byte header, 5-6-5 masks, top-down rows, each
// scanned into an album with the thumbnail of the same picture as a classic
// bitmap, and converted to other formats with the same pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shared/bmpfiles.h"
#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"

namespace {

using testsupport::Cli;
using testsupport::Quoted;
using bmpfiles::BmpSpec;
using bmpfiles::BuildBmp;
using bmpfiles::Dword;
using bmpfiles::Word;
using testsupport::Shell;
using testsupport::ShellResult;

constexpr int kWidth = 61, kHeight = 37;

// Eight colours whose channels are 0 or 255, which every pixel format holds
// exactly.
uint32_t PixelAt(int x, int y) {
    const int colour = (x / 4 + y / 3) % 8;
    return (colour & 4 ? 0xFF0000u : 0) | (colour & 2 ? 0xFF00u : 0) | (colour & 1 ? 0xFFu : 0);
}

// The picture in each layout: `bits` 16 (5-6-5 masks behind a 40-byte
// header), 24 (a 124-byte header, top row first) or 32 (a 124-byte header
// with an opaque alpha).
std::vector<uint8_t> ModernBitmap(int bits) {
    BmpSpec spec;
    spec.width = kWidth, spec.height = bits == 24 ? -kHeight : kHeight, spec.bits = (uint16_t)bits;
    spec.headerSize = bits == 16 ? 40 : 124;
    if (bits == 16) spec.compression = 3, spec.masks = {0xF800, 0x07E0, 0x001F};
    if (bits == 32) spec.compression = 3, spec.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    for (int row = 0; row < kHeight; ++row) {
        const int y = bits == 24 ? row : kHeight - 1 - row;  // y from the top
        const size_t start = spec.rows.size();
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t rgb = PixelAt(x, y);
            if (bits == 16) {
                Word(spec.rows, (uint16_t)((rgb & 0xFF0000 ? 0xF800 : 0) | (rgb & 0xFF00 ? 0x07E0 : 0) | (rgb & 0xFF ? 0x1F : 0)));
            } else if (bits == 32) {
                Dword(spec.rows, 0xFF000000u | rgb);
            } else {
                for (int shift : {0, 8, 16}) spec.rows.push_back((uint8_t)(rgb >> shift));
            }
        }
        while ((spec.rows.size() - start) % 4) spec.rows.push_back(0);
    }
    return BuildBmp(spec);
}

std::string ClassicBitmap(const std::string& path) {
    ImageHandle image = MakeTestImage(kWidth, kHeight, 24, PixelAt, [](int) { return 0u; });
    EXPECT_EQ(WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(image);
    return path;
}

TEST(BmpModernCliTest, ModernBitmapsConvertWithTheirPixels) {
    const RgbPicture expected = ReadPictureFile(ClassicBitmap(ScratchPath("classic.bmp")));
    for (int bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::string source = ScratchPath("modern" + std::to_string(bits) + ".bmp");
        WriteFileBytes(source, ModernBitmap(bits));
        for (const char* extension : {".tga", ".bmp", ".pcx"}) {
            const std::string out = ScratchPath("converted" + std::to_string(bits) + extension);
            const ShellResult run = Cli("convert " + Quoted(source) + " " + Quoted(out) + " --yes");
            ASSERT_EQ(run.status, 0) << run.out;
            EXPECT_TRUE(ReadPictureFile(out) == expected) << extension;
        }
        const ShellResult info = Cli("info " + Quoted(source));
        EXPECT_EQ(info.status, 0) << info.out;
        EXPECT_NE(info.out.find("61"), std::string::npos) << info.out;
    }
}

TEST(BmpModernCliTest, AlbumThumbnailsEqualThoseOfTheClassicBitmap) {
    const std::string directory = ScratchPath("modern-album");
    ASSERT_EQ(RunCommand("rm -rf '" + directory + "' && mkdir -p '" + directory + "'"), 0);
    ClassicBitmap(directory + "/classic.bmp");
    for (int bits : {16, 24, 32}) WriteFileBytes(directory + "/modern" + std::to_string(bits) + ".bmp", ModernBitmap(bits));

    const std::string album = ScratchPath("modern.alb");
    std::remove(album.c_str());
    ASSERT_EQ(Cli("album create " + Quoted(album) + " --title Modern").status, 0);
    const ShellResult scan = Cli("album scan " + Quoted(album) + " " + Quoted(directory));
    ASSERT_EQ(scan.status, 0) << scan.out;
    EXPECT_EQ(scan.out, "4 image(s) added\n");
    // Every entry is 61 by 37 in 24 bits.
    const ShellResult list = Cli("album list " + Quoted(album));
    ASSERT_EQ(list.status, 0);
    size_t entries = 0;
    for (size_t at = 0; (at = list.out.find("\t61\t37\t24\t", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, 4u) << list.out;
    // Sorted by name the classic bitmap comes first; the others' thumbnails
    // are the same as its.
    ASSERT_EQ(Cli("album sort " + Quoted(album) + " --key name").status, 0);
    std::vector<std::vector<uint8_t>> thumbnails;
    for (int number = 1; number <= 4; ++number) {
        const std::string thumbnail = ScratchPath("thumbnail" + std::to_string(number) + ".bmp");
        ASSERT_EQ(Cli("album thumbnail " + Quoted(album) + " " + std::to_string(number) + " " + Quoted(thumbnail) + " --yes").status, 0);
        thumbnails.push_back(ReadFileBytes(thumbnail));
    }
    ASSERT_FALSE(thumbnails[0].empty());
    for (int number = 2; number <= 4; ++number) EXPECT_EQ(thumbnails[number - 1], thumbnails[0]) << "entry " << number;
}

}  // namespace
