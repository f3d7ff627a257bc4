// thumbkp-cli convert writes .jpg and .jif files as the save dispatch does:
// 24-bit pictures and 8-bit greys as they are, other depths only with --yes
// after the save question (1 bit and 4-bit greys to 8-bit greys, other 4-
// and 8-bit pictures to 24 bits), otherwise a clear refusal and no file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "support/jpegwritefiles.h"
#include "support/shellcommand.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"

namespace {

using testsupport::Quoted;
using testsupport::Shell;
using testsupport::ShellResult;

const std::string kCli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";

TEST(JpegWriteCliTest, ConvertPreparesEachDepthAsTheSaveDispatchDoes) {
    struct Case {
        const char* what;
        int bits;
        std::function<uint32_t(int)> palette;
        const char* change;  // the refusal's words without --yes; nullptr: written as it is
        const char* question;
        int components;
    } cases[] = {
        {"24 bits", 24, [](int) { return 0u; }, nullptr, nullptr, 3},
        {"8-bit grey", 8, [](int i) { return uint32_t(255 - i) * 0x010101u; }, nullptr, nullptr, 1},
        {"8-bit colour", 8, [](int i) { return uint32_t(i * 53 % 256) << 16 | uint32_t(i * 7 % 256) << 8 | 40u; },
         "increased to 16.7 million colours", "increased to 16.7 million colors", 3},
        {"4-bit grey", 4, [](int i) { return uint32_t(i * 17) * 0x010101u; }, "increased to 256 colours",
         "increased to 256 colors", 1},
        {"4-bit colour", 4, [](int i) { return uint32_t(i * 16) << 16 | uint32_t(255 - i * 16); },
         "increased to 16.7 million colours", "increased to 16.7 million colors", 3},
        {"black and white", 1, [](int i) { return i ? 0xFFFFFFu : 0u; }, "increased to 256 colours",
         "increased to 256 colors", 1},
        // Two colours that are not greys stay colours rather than becoming
        // the grey levels 0 and 1.
        {"two colours", 1, [](int i) { return i ? 0x2040E0u : 0xE04020u; }, "increased to 256 colours",
         "increased to 256 colors", 3},
    };
    const bool havePeer = HaveProgram("djpeg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int bits = c.bits;
        ImageHandle image = MakeTestImage(
            45, 27, bits,
            [bits](int x, int y) -> uint32_t {
                if (bits == 24) return uint32_t(x * 5) << 16 | uint32_t(y * 9) << 8 | uint32_t(128 + x - y);
                return uint32_t((x / 9 + y / 9) % (1 << bits));
            },
            c.palette);
        const RgbPicture source = ImageToRgb(image);
        const std::string bmp = ScratchPath("jpeg-cli-source.bmp");
        ASSERT_EQ(WriteBmp(nullptr, bmp.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
        MemFree(image);
        for (const char* extension : {".jpg", ".jif"}) {
            const std::string out = ScratchPath(std::string("jpeg-cli-out") + extension);
            std::remove(out.c_str());
            if (c.change) {
                const ShellResult refused = Shell("'" + kCli + "' convert " + Quoted(bmp) + " " + Quoted(out) + " 2>&1");
                EXPECT_EQ(refused.status, 1);
                EXPECT_NE(refused.out.find(c.question), std::string::npos) << refused.out;  // the question, answered No
                EXPECT_NE(refused.out.find("give --yes"), std::string::npos) << refused.out;
                EXPECT_FALSE(FileExists(out));
            }
            const ShellResult run = Shell("'" + kCli + "' convert " + Quoted(bmp) + " " + Quoted(out) + " --yes 2>&1");
            ASSERT_EQ(run.status, 0) << run.out;
            if (c.question) {
                EXPECT_NE(run.out.find(std::string("This image needs to have the color depth ") + c.question +
                                       " before it can be saved to this file type.\nShould the image be changed?"),
                          std::string::npos)
                    << run.out;
            } else {
                EXPECT_EQ(run.out, "");
            }
            const testsupport::JpegLayout layout = testsupport::ParseJpegLayout(ReadFileBytes(out));
            ASSERT_TRUE(layout.ok) << layout.problem;
            ASSERT_NE(layout.Find(0xC0), nullptr);
            EXPECT_EQ(layout.Find(0xC0)->body.at(5), c.components);
            if (!havePeer) continue;
            RgbPicture decoded;
            const ShellResult djpeg = Shell("djpeg -dct int -nosmooth -ppm -outfile " + Quoted(out + ".ppm") + " " +
                                            Quoted(out) + " 2>&1");
            ASSERT_EQ(djpeg.status, 0) << djpeg.out;
            EXPECT_EQ(djpeg.out, "");
            ASSERT_TRUE(ReadPnm(out + ".ppm", &decoded));
            ASSERT_EQ(decoded.width, source.width);
            ASSERT_EQ(decoded.height, source.height);
            // Hard edges of a full-range picture: close on average, and the
            // colours kept (chroma is halved at saturated edges; two colours taken
            // as the grey levels 0 and 1 would be off by about 100).
            double total = 0;
            for (size_t i = 0; i < source.rgb.size(); ++i) total += std::abs(int(decoded.rgb[i]) - int(source.rgb[i]));
            EXPECT_LT(total / double(source.rgb.size()), c.components == 1 ? 2.0 : 16.0);
        }
    }
}

}  // namespace
