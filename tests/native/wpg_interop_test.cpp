// Interoperability with ImageMagick, GraphicsMagick and wpg2svg (the bitmap
// its picture embeds), both ways: the script-made files whose colour map
// starts at entry 0 read to the pixels each tool decodes, and the files we
// write (1, 4 and 8 bits, both subtypes, odd widths) decode in every tool to
// our pixels. Where the tools are known to read otherwise (the colours of
// 1- and 2-bit bitmaps, default maps, maps from another start index) our
// reading is checked against the script's own tables in wpg_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/imagefixtures.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/wpg.h"

namespace {

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/wpg/";

struct Decoder {
    const char* tool;
    const char* command;  // %1 the WPG file, %2 the PPM to write
};
// wpg2svg embeds the bitmap as a data URI; its bytes are a bitmap file that
// ImageMagick turns into the PPM.
const Decoder kDecoders[] = {
    {"convert", "convert 'wpg:%1' -depth 8 'ppm:%2'"},
    {"gm", "gm convert 'wpg:%1' -depth 8 'ppm:%2'"},
    {"wpg2svg",
     "wpg2svg '%1' | python3 -c \"import base64, re, sys; "
     "sys.stdout.buffer.write(base64.b64decode(re.search(r'base64,([A-Za-z0-9+/=]+)', sys.stdin.read()).group(1)))\" "
     "> '%2.embedded' && convert '%2.embedded' -alpha off -depth 8 'ppm:%2'"},
};

std::string Substitute(std::string text, const std::string& first, const std::string& second) {
    for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, first);
    for (size_t at; (at = text.find("%2")) != std::string::npos;) text.replace(at, 2, second);
    return text;
}

bool Decode(const Decoder& decoder, const std::string& file, RgbPicture* picture) {
    const std::string ppm = ScratchPath(std::filesystem::path(file).filename().string() + "." + decoder.tool + ".ppm");
    if (RunCommand(Substitute(decoder.command, file, ppm)) != 0) return false;
    return ReadPnm(ppm, picture);
}

class WpgInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"convert", "gm", "wpg2svg", "python3"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override { EXPECT_EQ(MemHandlesInUse(), baseline_); }
    int baseline_ = 0;
};

TEST_F(WpgInteropTest, WeReadTheScriptMadeFilesToTheToolsPixels) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".wpg" || name.rfind("map0-", 0) != 0) continue;
        SCOPED_TRACE(name);
        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(entry.path().c_str(), &image, READTYPE_WPG, nullptr, 0, FALSE), ERR_NONE);
        const RgbPicture ours = ImageToRgb(image);
        MemFree(image);
        for (const Decoder& decoder : kDecoders) {
            RgbPicture theirs;
            ASSERT_TRUE(Decode(decoder, entry.path().string(), &theirs)) << decoder.tool;
            EXPECT_TRUE(ours == theirs) << "differs from " << decoder.tool;
        }
        ++files;
    }
    EXPECT_GE(files, 12);  // 1, 4 and 8 bits, types 11 and 20, length forms, repeat rows, vectors first
}

// A picture whose rows have runs, literals and repeated rows; 1-bit pictures
// black and white, as every reader shows them.
ImageHandle InteropPicture(int width, int height, int bits) {
    return MakeTestImage(width, height, bits,
                         [bits](int x, int y) {
                             const int source = y % 3 == 1 ? y - 1 : y;
                             return (uint32_t)((x % 9 < 5 ? x / 4 + source : x * 7 + source * 3) % (1 << bits));
                         },
                         [bits](int i) -> uint32_t {
                             if (bits == 1) return i ? 0xFFFFFFu : 0u;
                             return (uint32_t)((i * 53 + 7) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 |
                                    (uint32_t)((i * 197 + 3) % 256);
                         });
}

TEST_F(WpgInteropTest, TheToolsReadWhatWeWrite) {
    for (int bits : {1, 4, 8}) {
        for (int subtype : {WPG_SUBTYPE_BITMAP_1, WPG_SUBTYPE_BITMAP_2}) {
            for (int width : {1, 13, 61, 64}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, subtype " << subtype << ", width " << width);
                ImageHandle image = InteropPicture(width, 11, bits);
                const std::string file = ScratchPath("ours.wpg");
                ASSERT_EQ(WriteWpg(nullptr, file.c_str(), image, subtype, 75), ERR_NONE);
                const RgbPicture ours = ImageToRgb(image);
                MemFree(image);
                for (const Decoder& decoder : kDecoders) {
                    RgbPicture theirs;
                    ASSERT_TRUE(Decode(decoder, file, &theirs)) << decoder.tool;
                    EXPECT_TRUE(ours == theirs) << decoder.tool << " decodes other pixels";
                }
            }
        }
    }
}

}  // namespace
