// thumbkp-cli on IFF pictures: info names them, convert writes .iff and .lbm
// in both sub-formats exactly as the writer does and refuses 24-bit images,
// and an album given the same picture as BMP, IFF and LBM files keeps equal
// thumbnails of all of them.
#include <gtest/gtest.h>

#include <string>

#include "support/imagefixtures.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/iff.h"
#include "thumbkp/formats/image.h"

namespace {

using testsupport::Shell;

// The program is run from the build tree, so it must be built before these tests run.
const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

// Single quotes keep spaces and shell characters literal, so the path itself must hold no single
// quote.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

// Error output is merged into the captured text, so a message is found whichever stream it went
// to, and an exact comparison also fails on a stray warning.
testsupport::ShellResult Cli(const std::string& arguments) { return Shell(Quote(kCli) + " " + arguments + " 2>&1"); }

// Colour entry i is packed from i * 29, i * 71 and i * 113, each modulo 256: entry 1 is 0x1D4771.
// The odd factors keep all 256 entries different.
ImageHandle Picture(int width, int height, int bits) {
    return MakeTestImage(
        width, height, bits,
        [bits](int x, int y) -> uint32_t {
            if (bits == 24) return (uint32_t)(x * 4) << 16 | (uint32_t)(y * 6) << 8 | (uint32_t)(x ^ y);
            // The modulo keeps the index inside the palette: at 4 bits, x = 60 and y = 36 give 15
            // + 12 = 27, stored as 11.
            return (uint32_t)((x / 4 + y / 3) % (1 << bits));
        },
        [](int i) { return (uint32_t)((i * 29) % 256) << 16 | (uint32_t)((i * 71) % 256) << 8 | (i * 113) % 256; });
}

class IffCliTest : public ManagedHandleTest {};

TEST_F(IffCliTest, InfoAndConvertInBothSubformats) {
    // A width of 61 makes the BMP writer pad each 8-bit row to 64 bytes, so row padding is covered
    // too.
    ImageHandle image = Picture(61, 37, 8);
    const std::string bmp = ScratchPath("cli-source.bmp");
    ASSERT_EQ(WriteBmp(nullptr, bmp.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    struct Case {
        const char* target;
        const char* options;
        // What the direct writer is told, to match the options: sub-format 0 compresses, 1 does
        // not.
        bool compressed;
        const char* info;
    } cases[] = {
        {"cli.iff", "", false, "61x37x8 Amiga IFF"},  // the remembered default: Uncompressed
        {"cli-0.iff", "--subformat 0", true, "61x37x8 Amiga IFF"},
        {"cli.lbm", "--subformat 1", false, "61x37x8 Deluxe Paint"},
        {"cli-0.lbm", "--subformat 0", true, "61x37x8 Deluxe Paint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string out = ScratchPath(c.target), direct = ScratchPath(std::string("direct-") + c.target);
        ASSERT_EQ(Cli("convert " + Quote(bmp) + " " + Quote(out) + " --yes " + c.options).status, 0);
        ASSERT_EQ(WriteIff(nullptr, direct.c_str(), image, c.compressed), ERR_NONE);
        EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(direct));
        EXPECT_EQ(Cli("info " + Quote(out)).out, out + ": " + c.info + "\n");
        const std::string back = ScratchPath("cli-back.bmp");
        // The bytes are compared with the source, so this sub-format has to give the same kind of
        // BMP as BMP_SUBTYPE_WINDOWS.
        ASSERT_EQ(Cli("convert " + Quote(out) + " " + Quote(back) + " --yes --subformat 1").status, 0);
        EXPECT_EQ(ReadFileBytes(back), ReadFileBytes(bmp));
    }
    MemFree(image);

    // 24 bits need quantising first, which is asked: No (no --yes) writes
    // nothing, --yes writes 8 bits.
    ImageHandle rgb = Picture(9, 5, 24);
    // This overwrites the 8-bit source, which is no longer needed.
    ASSERT_EQ(WriteBmp(nullptr, bmp.c_str(), rgb, BMP_SUBTYPE_WINDOWS), ERR_NONE);
    MemFree(rgb);
    const std::string refused = ScratchPath("cli-rgb.lbm");
    // A file left by an earlier run would make the FileExists check below fail.
    std::remove(refused.c_str());
    const testsupport::ShellResult outcome = Cli("convert " + Quote(bmp) + " " + Quote(refused));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find("needs to have the color depth decreased to 256 colors"), std::string::npos) << outcome.out;
    EXPECT_FALSE(FileExists(refused));
    ASSERT_EQ(Cli("convert " + Quote(bmp) + " " + Quote(refused) + " --yes").status, 0);
    const testsupport::ShellResult info = Cli("info " + Quote(refused));
    EXPECT_NE(info.out.find("9x5x8"), std::string::npos) << info.out;
}

TEST_F(IffCliTest, AlbumThumbnailsEqualThoseOfTheSameBitmap) {
    const std::string album = ScratchPath("iff.alb");
    // The entry numbers below count from 1, which needs a new album on every run.
    std::remove(album.c_str());
    ASSERT_EQ(Cli("album create " + Quote(album) + " --title IFF").status, 0);
    // Runs on across the depths, as all share one album: entries 1 to 3 are 1-bit, 4 to 6 are
    // 4-bit, 7 to 9 are 8-bit.
    int entry = 0;
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        ImageHandle image = Picture(150, 97, bits);
        const std::string stem = ScratchPath("album-" + std::to_string(bits));
        ASSERT_EQ(WriteBmp(nullptr, (stem + ".bmp").c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        // The IFF is compressed and the LBM is not, so both ways of storing pixels are read.
        ASSERT_EQ(WriteIff(nullptr, (stem + ".iff").c_str(), image, true), ERR_NONE);
        ASSERT_EQ(WriteIff(nullptr, (stem + ".lbm").c_str(), image, false), ERR_NONE);
        MemFree(image);
        // The order of the files sets the entry order: the BMP comes first and is the reference at
        // index 0.
        ASSERT_EQ(Cli("album add " + Quote(album) + " " + Quote(stem + ".bmp") + " " + Quote(stem + ".iff") + " " +
                      Quote(stem + ".lbm"))
                      .status,
                  0);
        std::vector<std::vector<uint8_t>> thumbnails;
        for (int index = 0; index < 3; ++index) {
            const std::string thumbnail = stem + "-thumb" + std::to_string(index) + ".bmp";
            ASSERT_EQ(Cli("album thumbnail " + Quote(album) + " " + std::to_string(++entry) + " " + Quote(thumbnail))
                          .status,
                      0);
            thumbnails.push_back(ReadFileBytes(thumbnail));
        }
        // Three empty results would compare equal, so the reference must hold something.
        EXPECT_FALSE(thumbnails[0].empty());
        EXPECT_EQ(thumbnails[1], thumbnails[0]) << "the IFF entry";
        EXPECT_EQ(thumbnails[2], thumbnails[0]) << "the LBM entry";
    }
}

}  // namespace
