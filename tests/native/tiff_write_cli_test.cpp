// thumbkp-cli convert writes .tif files as the save dispatch does: the
// default "Compressed" packs bilevel pictures with PackBits and codes the rest
// with LZW, "Uncompressed" stores the rows, greys get their response curve,
// and libtiff's tiff2rgba reads each to the picture's pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "support/peerdecode.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"

namespace {

using testsupport::Quoted;
using testsupport::Shell;
using testsupport::ShellResult;

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

// The vector's at() throws past the end, so a truncated file fails the test instead of being read
// out of bounds.
uint16_t Le16(const std::vector<uint8_t>& file, size_t at) { return uint16_t(file.at(at) | file.at(at + 1) << 8); }
// The high half is widened to 32 bits before the shift, so a half of 0x8000 or more does not
// overflow a signed int.
uint32_t Le32(const std::vector<uint8_t>& file, size_t at) { return Le16(file, at) | uint32_t(Le16(file, at + 2)) << 16; }

// The value field of a directory entry; 0 when the file has no such entry.
uint32_t EntryValue(const std::vector<uint8_t>& file, uint16_t tag) {
    const uint32_t directory = Le32(file, 4);
    for (uint16_t i = 0; i < Le16(file, directory); ++i) {
        // The entries follow a two-byte count and take 12 bytes each, with the value field at byte
        // 8: entry 2 starts at directory + 26.
        const size_t at = directory + 2 + 12u * i;
        // All four bytes are read whatever the entry's type, so a SHORT compares equal only while
        // the upper half of its field is zero.
        if (Le16(file, at) == tag) return Le32(file, at + 8);
    }
    return 0;
}

TEST(TiffWriteCliTest, ConvertWritesEachSubformatAsTheSaveDispatchDoes) {
    struct Case {
        int bits;
        bool grey;
        const char* options;
        uint32_t compression, photometric;
    } cases[] = {
        {1, false, "", 32773, 1},
        {1, false, "--subformat 1", 1, 1},
        {4, false, "", 5, 3},
        {8, true, "", 5, 1},
        {8, false, "--subformat 1", 1, 3},
        {24, false, "", 5, 2},
        {24, false, "--subformat 1", 1, 2},
    };
    // The peer check needs both tools; without them the directory checks still run.
    const bool havePeer = HaveProgram("tiff2rgba") && HaveProgram("tifftopnm");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << (c.grey ? "grey " : "") << c.options);
        const int bits = c.bits;
        const bool grey = c.grey;
        ImageHandle image = MakeTestImage(
            61, 37, bits,
            [bits](int x, int y) -> uint32_t {
                // With x up to 60 and y up to 36 the channels reach at most 240, 252 and 63, so
                // none spills into its neighbour.
                if (bits == 24) return uint32_t(x * 4) << 16 | uint32_t(y * 7) << 8 | uint32_t(x ^ y);
                return uint32_t((x / 5 + y / 3) % (1 << bits));
            },
            [bits, grey](int i) -> uint32_t {
                if (bits == 1) return i ? 0xFFFFFFu : 0u;
                if (grey) return uint32_t(i) * 0x010101u;
                return uint32_t((i * 53) % 256) << 16 | uint32_t((i * 101) % 256) << 8 | uint32_t((i * 197) % 256);
            });
        const std::string source = ScratchPath("cli-source.bmp");
        ASSERT_EQ(WriteBmp(nullptr, source.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        const std::string out = ScratchPath("converted.tif");
        // Every case writes to the same name, so the last output goes first; otherwise a convert
        // that wrote nothing could be judged by an old file.
        std::remove(out.c_str());
        const ShellResult convert = Shell("'" + kCli + "' convert " + Quoted(source) + " " + Quoted(out) + " " +
                                          c.options + " 2>&1");
        ASSERT_EQ(convert.status, 0) << convert.out;
        const std::vector<uint8_t> file = ReadFileBytes(out);
        ASSERT_GT(file.size(), 8u);
        EXPECT_EQ(EntryValue(file, 259), c.compression);
        EXPECT_EQ(EntryValue(file, 262), c.photometric);
        // A resolution is a fraction of two LONGs, too big for the field, so the entry gives an
        // offset and the numerator is read there.
        EXPECT_EQ(Le32(file, EntryValue(file, 282)), 300u) << "the saving resolution's default";
        if (havePeer) {
            RgbPicture peer;
            ASSERT_TRUE(testsupport::DecodeWithPeer(
                "tiff2rgba", "tiff2rgba -c none '%1' '%1.rgba.tif' && tifftopnm '%1.rgba.tif' > '%2' 2>/dev/null", out,
                &peer));
            // The comparison is with the picture in memory, so it covers the trip through the BMP
            // as well.
            EXPECT_TRUE(peer == ImageToRgb(image));
        }
        MemFree(image);
    }
}

}  // namespace
