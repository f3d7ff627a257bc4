// Interoperability with Pillow, ImageMagick and netpbm: PNG files of every
// colour type, bit depth and interlacing that they write (png_variants.py)
// read to the pixels that pngtopnm and ImageMagick decode (transparency
// composited over white, 16-bit samples rounded), and the files we write at
// each depth decode in pngtopnm, Pillow and ImageMagick to our pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "support/imagefixtures.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/png.h"
#include "thumbkp/formats/readimage.h"

namespace {

const char PILLOW_PYTHON[] = "/usr/bin/python3";

// A binary PBM, or a PGM or PPM of any maxval (two bytes a sample above 255), brought to
// 8 bits a sample by rounding; false for anything else.
bool ReadAnyPnm(const std::string& path, RgbPicture* picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    if (!(in >> magic >> width >> height)) return false;
    if (magic == "P4") {
        // A bitmap: rows of whole bytes, 1 is black.
        in.get();
        const size_t rowBytes = ((size_t)width + 7) / 8;
        std::vector<uint8_t> data(rowBytes * height);
        if (!in.read(reinterpret_cast<char*>(data.data()), (std::streamsize)data.size())) return false;
        *picture = RgbPicture{width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t value = (data[y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
                picture->rgb.insert(picture->rgb.end(), {value, value, value});
            }
        return true;
    }
    if (!(in >> maxval) || (magic != "P5" && magic != "P6") || maxval <= 0 || maxval > 65535) return false;
    in.get();
    const int samples = magic == "P6" ? 3 : 1;
    const int bytes = maxval > 255 ? 2 : 1;
    std::vector<uint8_t> data((size_t)width * height * samples * bytes);
    if (!in.read(reinterpret_cast<char*>(data.data()), (std::streamsize)data.size())) return false;
    picture->width = width;
    picture->height = height;
    picture->rgb.clear();
    for (size_t pixel = 0; pixel < (size_t)width * height; ++pixel) {
        uint8_t values[3];
        for (int s = 0; s < samples; ++s) {
            const size_t at = (pixel * samples + s) * bytes;
            const unsigned value = bytes == 2 ? data[at] << 8 | data[at + 1] : data[at];
            values[s] = (uint8_t)((value * 255u + maxval / 2) / maxval);
        }
        for (int s = 0; s < 3; ++s) picture->rgb.push_back(values[samples == 3 ? s : 0]);
    }
    return true;
}

// The largest difference of one sample; -1 when the shapes differ.
int LargestDifference(const RgbPicture& a, const RgbPicture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1;
    int largest = 0;
    for (size_t at = 0; at < a.rgb.size(); ++at) largest = std::max(largest, std::abs(a.rgb[at] - b.rgb[at]));
    return largest;
}

class PngInteropTest : public ManagedHandleTest {
protected:
    void SetUp() override {
        ManagedHandleTest::SetUp();
        for (const char* tool : {"pnmtopng", "pngtopnm", "convert"})
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        if (RunCommand(std::string(PILLOW_PYTHON) + " -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "Pillow is not installed";
    }
    bool Decode(const std::string& command, const std::string& png, RgbPicture* picture) {
        const std::string pnm = png + ".decoded.pnm";
        std::string line = command;
        line.replace(line.find("%1"), 2, png);
        line.replace(line.find("%2"), 2, pnm);
        return RunCommand(line) == 0 && ReadAnyPnm(pnm, picture);
    }
};

const char PNGTOPNM[] = "pngtopnm -mix -background=white '%1' > '%2' 2>/dev/null";
const char IMAGEMAGICK[] = "convert '%1' -background white -alpha remove -alpha off 'ppm:%2'";
const char PILLOW[] =
    "/usr/bin/python3 -c \"import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], "
    "'PPM')\" '%1' '%2'";

TEST_F(PngInteropTest, WeReadEveryLayoutTheToolsWrite) {
    const std::string directory = ScratchPath("png-variants");
    const std::string manifest = ScratchPath("png-variants.txt");
    ASSERT_EQ(RunCommand(std::string(PILLOW_PYTHON) + " '" THUMBKP_SOURCE_DIR "/tests/native/png_variants.py' '" +
                         directory + "' > '" + manifest + "'"),
              0);
    std::ifstream list(manifest);
    std::string name;
    int colorType, depth, interlace, transparency;
    std::set<std::tuple<int, int, int>> layouts;
    std::set<int> keyed;
    int files = 0;
    while (list >> name >> colorType >> depth >> interlace >> transparency) {
        SCOPED_TRACE(name);
        ++files;
        const std::string path = directory + "/" + name;
        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(path.c_str(), &image, READTYPE_PNG, nullptr, 0, FALSE), ERR_NONE);
        ASSERT_NE(image, nullptr);
        BITMAPINFOHEADER header;
        ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
        const int expectedBits = colorType == 2 || colorType == 6 ? 24 : colorType == 4 || depth >= 8 ? 8 : depth == 1 ? 1 : 4;
        EXPECT_EQ(header.biBitCount, expectedBits);
        const RgbPicture ours = ImageToRgb(image);
        MemFree(image);
        for (const char* decoder : {PNGTOPNM, IMAGEMAGICK}) {
            // pngtopnm -mix leaves the colour key of an RGB file opaque.
            if (decoder == PNGTOPNM && colorType == 2 && transparency) continue;
            RgbPicture theirs;
            ASSERT_TRUE(Decode(decoder, path, &theirs)) << decoder;
            // Rounding of 16-bit samples and of alpha mixing may differ by one.
            EXPECT_LE(LargestDifference(ours, theirs), 1) << decoder;
            EXPECT_GE(LargestDifference(ours, theirs), 0) << decoder;
        }
        layouts.insert({colorType, depth, interlace});
        if (transparency) keyed.insert(colorType);
    }
    EXPECT_GE(files, 60);
    // Every colour type at every depth it allows, with and without interlacing,
    // and the transparency chunk of each kind.
    const std::pair<int, std::vector<int>> allowed[] = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto& [type, depths] : allowed)
        for (int d : depths)
            for (int i : {0, 1}) EXPECT_TRUE(layouts.count({type, d, i})) << type << " " << d << " " << i;
    EXPECT_EQ(keyed, (std::set<int>{0, 2, 3}));
}

TEST_F(PngInteropTest, TheToolsReadWhatWeWrite) {
    for (int bits : {1, 4, 8, 24}) {
        for (int width : {1, 13, 200}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            ImageHandle image = MakeTestImage(
                width, 11, bits,
                [bits](int x, int y) -> uint32_t {
                    if (bits == 24) return (uint32_t)((x * 37 + y) % 256) << 16 | (uint32_t)(y * 23 % 256) << 8 | ((x ^ y) * 5 & 255);
                    return (uint32_t)((x / 2 + y * 3) % (1 << bits));
                },
                [](int i) -> uint32_t {
                    return (uint32_t)((i * 53 + 7) % 256) << 16 | (uint32_t)((i * 101) % 256) << 8 | (i * 197 + 3) % 256;
                });
            const RgbPicture picture = ImageToRgb(image);
            const std::string png = ScratchPath("ours.png");
            ASSERT_EQ(WritePng(nullptr, png.c_str(), image), ERR_NONE);
            MemFree(image);
            for (const char* decoder : {PNGTOPNM, PILLOW, IMAGEMAGICK}) {
                RgbPicture theirs;
                ASSERT_TRUE(Decode(decoder, png, &theirs)) << decoder;
                EXPECT_TRUE(theirs == picture) << decoder << " decodes other pixels";
            }
        }
    }
}

}  // namespace
