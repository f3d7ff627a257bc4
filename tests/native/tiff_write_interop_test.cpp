// Tagged image files we write, every kind in both compressions the save
// dispatch chooses from, decode in libtiff's tiff2rgba to our pixels and pass
// tiffinfo without a warning.
#include <gtest/gtest.h>

#include "support/imagefixtures.h"
#include "support/peerdecode.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/tiffwrite.h"

namespace {

struct KindCase {
    const char* what;
    int bits;
    bool grey;
};

const KindCase kKinds[] = {
    {"bilevel", 1, false}, {"4-bit grey", 4, true},     {"8-bit grey", 8, true},
    {"4-bit palette", 4, false}, {"8-bit palette", 8, false}, {"RGB", 24, false},
};

// Bands of equal pixels and single ones; greys on the ramp whose index is
// the level (tiff2rgba shows an index as its level), bilevel black and white.
ImageHandle InteropImage(const KindCase& kind, int width, int height) {
    const int bits = kind.bits;
    return MakeTestImage(
        width, height, bits,
        [bits](int x, int y) -> uint32_t {
            const int band = x < 10 ? 0 : x / 2 + y * 3;
            if (bits == 24) return uint32_t(band * 53 % 256) << 16 | uint32_t(band * 101 % 256) << 8 | uint32_t(y * 7 % 256);
            return uint32_t(band % (1 << bits));
        },
        [bits, &kind](int i) -> uint32_t {
            if (bits == 1) return i ? 0xFFFFFFu : 0u;
            if (kind.grey) return uint32_t(i * 255 / ((1 << bits) - 1)) * 0x010101u;
            return uint32_t((i * 53 + 7) % 256) << 16 | uint32_t(i * 101 % 256) << 8 | uint32_t((i * 197 + 3) % 256);
        });
}

TEST(TiffWriteInteropTest, Tiff2rgbaReadsEveryKindToOurPixelsAndTiffinfoHasNoWarning) {
    if (!HaveProgram("tiff2rgba") || !HaveProgram("tiffinfo") || !HaveProgram("tifftopnm"))
        GTEST_SKIP() << "libtiff-tools or netpbm missing";
    for (const KindCase& kind : kKinds) {
        const int compressed = kind.bits == 1 ? TIFF_COMPRESSION_PACKBITS : TIFF_COMPRESSION_LZW;
        for (const int compression : {compressed, int(TIFF_COMPRESSION_NONE)}) {
            SCOPED_TRACE(std::string(kind.what) + " compression " + std::to_string(compression));
            // Three strips, the last one short; a row of an odd byte count.
            ImageHandle image = InteropImage(kind, 45, 21);
            const std::string path = ScratchPath("ours-" + std::to_string(kind.bits) + (kind.grey ? "g" : "") + "-" +
                                                 std::to_string(compression) + ".tif");
            ASSERT_EQ(WriteTiff(nullptr, path.c_str(), image, compression, kind.grey ? 1 : 0, 300), ERR_NONE);
            const testsupport::ShellResult info = testsupport::Shell("tiffinfo -D '" + path + "' 2>&1 >/dev/null");
            EXPECT_EQ(info.status, 0);
            EXPECT_EQ(info.out, "") << "tiffinfo's complaints";
            RgbPicture peer;
            ASSERT_TRUE(testsupport::DecodeWithPeer(
                "tiff2rgba", "tiff2rgba -c none '%1' '%1.rgba.tif' && tifftopnm '%1.rgba.tif' > '%2' 2>/dev/null", path,
                &peer));
            EXPECT_TRUE(peer == ImageToRgb(image));
            MemFree(image);
        }
    }
}

}  // namespace
