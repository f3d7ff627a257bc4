// The decoder's pixels pinned: a hash of the image each of a set of cjpeg
// files decodes to, so that work on the decoder's speed cannot move a single
// sample. The set covers every path through the decoder: 4:2:0, 4:2:2, 4:4:4
// and 1x2 sampling, greyscale, restart intervals, odd sizes, flat blocks with
// only DC coefficients, high qualities and saturated colours. Each file's own
// hash is pinned too: a cjpeg that writes other bytes skips the case rather
// than failing it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/formattest.h"
#include "support/imagefixtures.h"
#include "support/jpegfiles.h"
#include "thumbkp/formats/readimage.h"

namespace {

uint64_t Fnv1a(const uint8_t* data, size_t count) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t index = 0; index < count; ++index) hash = (hash ^ data[index]) * 1099511628211ull;
    return hash;
}

// Saturated colour bars over a ramp: chroma and luma near both ends of
// their range, where the colour conversion clamps.
RgbPicture SaturatedPicture(int width, int height) {
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize((size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &picture.rgb[((size_t)y * width + x) * 3];
            const int bar = (x / 5 + y / 7) % 6;
            const uint8_t ramp = (uint8_t)(x * 255 / (width > 1 ? width - 1 : 1));
            pixel[0] = bar == 0 || bar == 3 ? 255 : bar == 5 ? ramp : 0;
            pixel[1] = bar == 1 || bar == 3 ? 255 : bar == 4 ? (uint8_t)(255 - ramp) : 0;
            pixel[2] = bar == 2 || bar == 4 ? 255 : 0;
        }
    return picture;
}

struct PinnedCase {
    const char* picture;  // "test", "flat" or "saturated"
    int width, height;
    const char* options;
    uint64_t fileHash;
    uint64_t pixelHash;
};

const PinnedCase CASES[] = {
    {"test", 337, 211, "-quality 75 -sample 2x2", 0xd5ea0738bab71667ull, 0xdbc641e493c61f7cull},
    {"test", 337, 211, "-quality 95 -sample 2x2", 0xb5559ad997afa8d6ull, 0x00f40f230fbb33abull},
    {"test", 160, 96, "-quality 30 -sample 2x2", 0xed0fb9fb2f5ce817ull, 0x8ed3e02a6de5ecf5ull},
    {"test", 61, 37, "-quality 75 -sample 2x1", 0xc2b52c2b461c3789ull, 0x62baf25ad9b16e14ull},
    {"test", 61, 37, "-quality 90 -sample 1x1", 0x55b66c970fca6edcull, 0x534b580c09f679b6ull},
    {"test", 61, 37, "-quality 75 -sample 1x2", 0x6c885ce59adefea0ull, 0xa547f00d99c7512bull},
    {"test", 33, 70, "-quality 75 -sample 2x2 -restart 1B", 0xf6bbdef0d5f01f4bull, 0xceb6746949b623b9ull},
    {"test", 17, 9, "-quality 100 -sample 2x2", 0x61a62570255c1d2bull, 0xa717fac077ad5878ull},
    {"test", 101, 67, "-quality 85 -grayscale", 0x602dbb7314b1bd15ull, 0xc6b93794415b223aull},
    {"test", 101, 67, "-quality 60 -grayscale -restart 2", 0xd7249044d31aec10ull, 0xa073db14f96a01a3ull},
    {"test", 64, 48, "-quality 75 -optimize -sample 2x2", 0xb1f1f6133615417cull, 0x921553c481e613f2ull},
    {"flat", 48, 32, "-quality 75 -sample 2x2", 0x7aae87b51249e0caull, 0xc577e1f0c41a5b25ull},
    {"flat", 35, 19, "-quality 75 -sample 1x1", 0xaf1da3a96f5ed89aull, 0x76109437a04d626full},
    {"saturated", 150, 90, "-quality 95 -sample 2x2", 0x1d1136001b3e6f23ull, 0x65f903f87f11054bull},
    {"saturated", 77, 45, "-quality 90 -sample 1x1", 0x1f3afd0f24bb44b1ull, 0xa4ef892fd7590039ull},
    {"saturated", 77, 45, "-quality 50 -sample 2x1", 0x933829dc315cfce9ull, 0xf61a9f6587c989cbull},
};

class JpegPinnedTest : public testsupport::FormatTest {
protected:
    void SetUp() override {
        if (!HaveProgram("cjpeg")) GTEST_SKIP() << "cjpeg is not installed";
        FormatTest::SetUp();
    }
};

TEST_F(JpegPinnedTest, CjpegFilesDecodeToTheirPinnedPixels) {
    int compared = 0;
    for (const PinnedCase& pinned : CASES) {
        const std::string picture = pinned.picture;
        const RgbPicture source = picture == "flat"        ? jpegtest::FlatPicture(pinned.width, pinned.height, 200, 30, 90)
                                  : picture == "saturated" ? SaturatedPicture(pinned.width, pinned.height)
                                                           : jpegtest::TestPicture(pinned.width, pinned.height);
        const std::string what = picture + " " + std::to_string(pinned.width) + "x" + std::to_string(pinned.height) +
                                 " " + pinned.options;
        const jpegtest::Bytes file = jpegtest::CjpegFile(source, pinned.options);
        ASSERT_FALSE(file.empty()) << what;
        const uint64_t fileHash = Fnv1a(file.data(), file.size());
        if (fileHash != pinned.fileHash) {
            std::printf("cjpeg wrote other bytes, case skipped: {\"%s\", %d, %d, \"%s\", 0x%016llxull, ?}\n",
                        pinned.picture, pinned.width, pinned.height, pinned.options, (unsigned long long)fileHash);
            continue;
        }
        const std::string path = ScratchPath("pinned.jpg");
        WriteFileBytes(path, file);
        ImageHandle image = nullptr;
        ASSERT_EQ(ReadImage(path.c_str(), &image, READTYPE_JPG, nullptr, 0, FALSE), ERR_NONE) << what;
        const RgbPicture ours = ImageToRgb(image);
        MemFree(image);
        ASSERT_EQ(ours.width, pinned.width) << what;
        ASSERT_EQ(ours.height, pinned.height) << what;
        const uint64_t pixelHash = Fnv1a(ours.rgb.data(), ours.rgb.size());
        EXPECT_EQ(pixelHash, pinned.pixelHash) << what << std::hex << ": pixels hash to 0x" << pixelHash;
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "this cjpeg writes other files than the pinned ones";
}

}  // namespace
