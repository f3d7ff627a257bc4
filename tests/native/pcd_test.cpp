// Photo CD reading: the access operations over files built in memory (the
// signature, files cut short, the settings they take, colour, the four
// orientations, the doubled resolutions) and ReadPcd through ReadImage (the
// size of each choice, progress, ESC during the decode, memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/photocd/photocd.h"
#include "shared/pcdfiles.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/formats/pcd.h"
#include "thumbkp/formats/readimage.h"

namespace {

using namespace pcdfiles;
using namespace testsupport;

// Luma rising to the right and down, so every orientation can be told apart;
// neutral chroma.
Ycc Ramp(int level, int x, int y) {
    const int scale = 1 << (2 - level);  // the same place at every level
    return Ycc{(uint8_t)((x * scale / 4 + y * scale / 2) % 160 + 20), 156, 137};
}

std::string WritePcd(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ScratchPath(name);
    WriteFileBytes(path, bytes);
    return path;
}

// Reads the whole picture of an opened file at `resolution`: width × height
// and top-down RGB.
int ReadPicture(const std::vector<uint8_t>& file, int resolution, RgbPicture* picture) {
    PcdHandle handle = nullptr;
    int result = PcdOpenMemory(file.data(), file.size(), &handle);
    if (result) return result;
    PcdSelectResolution(handle, resolution);
    PcdGetSize(handle, &picture->width, &picture->height);
    const long stride = ((long)picture->width * 3 + 3) & ~3L;
    std::vector<uint8_t> bits((size_t)stride * picture->height);
    result = PcdRead(handle, 0, 0, bits.data(), stride);
    PcdClose(handle);
    picture->rgb.clear();
    for (int y = picture->height - 1; y >= 0; --y)
        for (int x = 0; x < picture->width; ++x) {
            const uint8_t* pixel = bits.data() + (size_t)y * stride + 3 * x;
            picture->rgb.insert(picture->rgb.end(), {pixel[2], pixel[1], pixel[0]});
        }
    return result;
}

const uint8_t* PixelAt(const RgbPicture& picture, int x, int y) { return &picture.rgb[((size_t)y * picture.width + x) * 3]; }

TEST(PhotoCdAccess, RefusesWhatIsNotAWholePhotoCdFile) {
    PcdHandle handle = reinterpret_cast<PcdHandle>(1);
    EXPECT_EQ(PcdOpen(ScratchPath("missing.pcd").c_str(), &handle), PCD_CANNOT_OPEN);
    EXPECT_EQ(handle, nullptr);
    std::vector<uint8_t> withoutSignature = PcdFile(0, 0, Ramp);
    withoutSignature[kSector + 3] = 'X';
    EXPECT_EQ(PcdOpen(WritePcd("nosignature.pcd", withoutSignature).c_str(), &handle), PCD_INVALID);
    const std::vector<uint8_t> tooShortForSignature(kSector + 3, 0);
    EXPECT_EQ(PcdOpenMemory(tooShortForSignature.data(), tooShortForSignature.size(), &handle), PCD_INVALID);

    // A file that ends inside Base/4: Base/16 reads, the rest is invalid.
    std::vector<uint8_t> cut = PcdFile(1, 0, Ramp);
    cut.resize(cut.size() - 1);
    RgbPicture picture;
    EXPECT_EQ(ReadPicture(cut, PCD_BASE_16, &picture), PCD_OK);
    for (int resolution : {PCD_BASE_4, PCD_BASE, PCD_4BASE, PCD_16BASE})
        EXPECT_EQ(ReadPicture(cut, resolution, &picture), PCD_INVALID) << resolution;
}

TEST(PhotoCdAccess, TakesOnlyTheSettingsItHas) {
    const std::vector<uint8_t> file = PcdFile(-1, 0, Ramp);
    PcdHandle handle = nullptr;
    ASSERT_EQ(PcdOpenMemory(file.data(), file.size(), &handle), PCD_OK);
    for (int resolution : {0, 6, -1}) EXPECT_EQ(PcdSelectResolution(handle, resolution), PCD_BAD_ARGUMENT);
    for (int resolution = 1; resolution <= 5; ++resolution) EXPECT_EQ(PcdSelectResolution(handle, resolution), PCD_OK);
    EXPECT_EQ(PcdSetFormat(handle, 2), PCD_OK);
    EXPECT_EQ(PcdSetFormat(handle, 1), PCD_BAD_ARGUMENT);
    EXPECT_EQ(PcdSetPlanes(handle, 0, 1, 3), PCD_OK);
    EXPECT_EQ(PcdSetPlanes(handle, 0, 1, 2), PCD_BAD_ARGUMENT);
    unsigned char row[16];
    EXPECT_EQ(PcdRead(handle, 0, 0, row, 3), PCD_BAD_ARGUMENT);  // a stride too short for the row
    EXPECT_EQ(PcdClose(handle), PCD_OK);
}

// Colour: the fixed-point conversion against the formula in floating point,
// across the range of each plane (clamped at both ends).
TEST(PhotoCdAccess, ConvertsPhotoYccToRgb) {
    const std::vector<Ycc> values = {{0, 156, 137},   {255, 156, 137}, {128, 0, 0},     {128, 255, 255},
                                     {90, 200, 60},   {30, 100, 250},  {200, 120, 190}, {10, 255, 0},
                                     {140, 170, 150}, {60, 140, 120}};
    for (const Ycc& value : values) {
        const std::vector<uint8_t> file = PcdFile(0, 0, [&](int, int, int) { return value; });
        RgbPicture picture;
        ASSERT_EQ(ReadPicture(file, PCD_BASE_16, &picture), PCD_OK);
        int expected[3];
        ExpectedRgb(value, expected);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(PixelAt(picture, 5, 7)[channel], expected[channel], 1)
                << (int)value.luma << "," << (int)value.chroma1 << "," << (int)value.chroma2 << " channel " << channel;
    }
}

// Each chroma sample serves its 2 × 2 pixels; the luma is each pixel's own.
TEST(PhotoCdAccess, SharesChromaAmongFourPixels) {
    const std::vector<uint8_t> file = PcdFile(0, 0, [](int, int x, int y) {
        return Ycc{(uint8_t)(100 + (x & 1) * 10 + (y & 1) * 20), (uint8_t)(x / 2 % 2 ? 200 : 110), 137};
    });
    RgbPicture picture;
    ASSERT_EQ(ReadPicture(file, PCD_BASE_16, &picture), PCD_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int expected[3];
            ExpectedRgb(Ycc{(uint8_t)(100 + (x & 1) * 10 + (y & 1) * 20), (uint8_t)(x / 2 % 2 ? 200 : 110), 137}, expected);
            EXPECT_NEAR(PixelAt(picture, x, y)[2], expected[2], 1) << x << "," << y;
        }
}

// Orientation: the stored turn's low two bits, the size and where the stored
// top-left pixel ends up.
TEST(PhotoCdAccess, TurnsThePictureAsStored) {
    struct Case {
        int storedTurn, reported, width, height, cornerX, cornerY;
    };
    const Case cases[] = {
        {0, PCD_UPRIGHT, 192, 128, 0, 0},
        {1, PCD_TURNED_LEFT, 128, 192, 0, 191},    // a quarter counter-clockwise: top-left goes to bottom-left
        {3, PCD_TURNED_RIGHT, 128, 192, 127, 0},   // a quarter clockwise: to the top right
        {2, PCD_UPSIDE_DOWN, 192, 128, 191, 127},
    };
    for (const Case& test : cases) {
        std::vector<uint8_t> file = PcdFile(0, test.storedTurn, [](int, int x, int y) {
            return Ycc{(uint8_t)(x == 0 && y == 0 ? 250 : 40), 156, 137};
        });
        file[0x0E02] |= 0xFC;  // only the low two bits count
        PcdHandle handle = nullptr;
        ASSERT_EQ(PcdOpenMemory(file.data(), file.size(), &handle), PCD_OK);
        int orientation = -1;
        EXPECT_EQ(PcdGetOrientation(handle, &orientation), PCD_OK);
        EXPECT_EQ(orientation, test.reported) << test.storedTurn;
        PcdClose(handle);
        RgbPicture picture;
        ASSERT_EQ(ReadPicture(file, PCD_BASE_16, &picture), PCD_OK);
        EXPECT_EQ(picture.width, test.width);
        EXPECT_EQ(picture.height, test.height);
        EXPECT_GT(PixelAt(picture, test.cornerX, test.cornerY)[1], 250) << test.storedTurn;
        EXPECT_LT(PixelAt(picture, picture.width / 2, picture.height / 2)[1], 80);
    }
}

// 4 Base and 16 Base: Base doubled once and twice by linear interpolation,
// the last row and column repeated.
TEST(PhotoCdAccess, DoublesBaseByLinearInterpolation) {
    // Luma 40 in even Base columns, 200 in odd ones (neutral grey: R = G = B).
    const std::vector<uint8_t> file = PcdFile(2, 0, [](int level, int x, int) {
        return Ycc{(uint8_t)(level == 2 && (x & 1) ? 160 : 40), 156, 137};
    });
    RgbPicture base, four, sixteen;
    ASSERT_EQ(ReadPicture(file, PCD_BASE, &base), PCD_OK);
    ASSERT_EQ(ReadPicture(file, PCD_4BASE, &four), PCD_OK);
    ASSERT_EQ(ReadPicture(file, PCD_16BASE, &sixteen), PCD_OK);
    ASSERT_EQ(four.width, 1536);
    ASSERT_EQ(sixteen.height, 2048);
    const int low = PixelAt(base, 0, 0)[0], high = PixelAt(base, 1, 0)[0];
    EXPECT_EQ(PixelAt(four, 0, 3)[0], low);
    EXPECT_EQ(PixelAt(four, 1, 3)[0], (low + high + 1) / 2);
    EXPECT_EQ(PixelAt(four, 2, 3)[0], high);
    EXPECT_EQ(PixelAt(sixteen, 1, 5)[0], (3 * low + high + 2) / 4);
    EXPECT_EQ(PixelAt(sixteen, 2, 5)[0], (low + high + 1) / 2);
    EXPECT_EQ(PixelAt(sixteen, 3, 5)[0], (low + 3 * high + 2) / 4);
    EXPECT_EQ(PixelAt(sixteen, 3071, 2047)[0], high);  // the last column repeats
}

class PhotoCdReadTest : public QuietHeapTest {
protected:
    void SetUp() override {
        QuietHeapTest::SetUp();
        baseline_ = MemHandlesInUse();
    }
    void TearDown() override {
        EXPECT_EQ(MemHandlesInUse(), baseline_) << "a managed handle was left behind";
        QuietHeapTest::TearDown();
    }
    int baseline_ = 0;
};

// Every choice's size, landscape and portrait; the thumbnail read takes Base/16
// and 0 reads Base where nobody can be asked.
TEST_F(PhotoCdReadTest, ReadsEachChoiceAtItsSize) {
    const std::string landscape = WritePcd("landscape.pcd", PcdFile(2, 0, Ramp));
    const std::string portrait = WritePcd("portrait.pcd", PcdFile(2, 3, Ramp));
    const LONG sizes[6][2] = {{768, 512}, {192, 128}, {384, 256}, {768, 512}, {1536, 1024}, {3072, 2048}};
    for (int choice = 0; choice <= 5; ++choice)
        for (const bool turned : {false, true}) {
            ProgressRecorder progress;
            ImageHandle image = nullptr;
            ASSERT_EQ(ReadImage((turned ? portrait : landscape).c_str(), &image, READTYPE_PCD, progress.window(), choice,
                                FALSE),
                      ERR_NONE);
            BITMAPINFOHEADER header;
            ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
            EXPECT_EQ(header.biWidth, turned ? sizes[choice][1] : sizes[choice][0]) << choice;
            EXPECT_EQ(header.biHeight, turned ? sizes[choice][0] : sizes[choice][1]) << choice;
            EXPECT_EQ(header.biBitCount, 24);
            EXPECT_EQ(header.biClrUsed, 0u);
            EXPECT_EQ(header.biSizeImage, RowStride(header) * (DWORD)header.biHeight);
            MemFree(image);
            // One report a band, rising to 100.
            const std::vector<int> percents = progress.percents();
            ASSERT_FALSE(percents.empty());
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
            EXPECT_EQ(percents.back(), 100);
        }
}

// The pixels through ReadImage are the access operations' pixels.
TEST_F(PhotoCdReadTest, DeliversThePicturesPixels) {
    const std::vector<uint8_t> file = PcdFile(1, 1, Ramp);
    RgbPicture direct;
    ASSERT_EQ(ReadPicture(file, PCD_BASE_4, &direct), PCD_OK);
    const std::string path = WritePcd("pixels.pcd", file);
    ImageHandle image = nullptr;
    ASSERT_EQ(ReadPcd(nullptr, path.c_str(), &image, nullptr, 2), ERR_NONE);
    EXPECT_EQ(ImageToRgb(image), direct);
    MemFree(image);
}

TEST_F(PhotoCdReadTest, ReportsFailuresWithoutAnImage) {
    struct Case {
        std::string path;
        int choice;
        ErrorCode expected;
    };
    std::vector<uint8_t> withoutSignature = PcdFile(0, 0, Ramp);
    withoutSignature[kSector] = 'Q';
    const Case cases[] = {
        {"", 1, ERR_BAD_ARGUMENT},
        {ScratchPath("absent.pcd"), 1, ERR_OPEN_FILE},
        {WritePcd("unsigned.pcd", withoutSignature), 1, ERR_PCD_INVALID},
        {WritePcd("short.pcd", PcdFile(0, 0, Ramp)), 3, ERR_PCD_INVALID},  // Base asked of a file holding Base/16
        {WritePcd("six.pcd", PcdFile(0, 0, Ramp)), 6, ERR_PCD_ARGUMENT},
    };
    for (const Case& test : cases) {
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadPcd(nullptr, test.path.c_str(), &image, nullptr, test.choice), test.expected) << test.path;
        if (!test.path.empty()) EXPECT_EQ(image, nullptr);
    }
    EXPECT_EQ(ReadPcd(nullptr, "x.pcd", nullptr, nullptr, 1), ERR_BAD_ARGUMENT);
}

// ESC during the decode: PCDABORT answers 1, the read ends with 100, no image
// and no managed handle left.
TEST_F(PhotoCdReadTest, AbortsBetweenBands) {
    const std::string path = WritePcd("abort.pcd", PcdFile(2, 0, Ramp));
    for (const int reports : {1, 3}) {
        ProgressRecorder progress;
        progress.AbortAfter(reports);
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImage(path.c_str(), &image, READTYPE_PCD, progress.window(), 5, FALSE), ERR_ABORTED);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(progress.percents().size(), (size_t)reports);
    }
    // Alone, the abort callback takes the WMU_ABORT it finds and nothing else stops it.
    EXPECT_EQ(PCDABORT(0), 0);
    ProgressRecorder progress;
    PostMessageA(progress.window(), WMU_ABORT, 0, 0);
    EXPECT_EQ(PCDABORT(0), 1);
    EXPECT_EQ(PCDABORT(0), 0);
}

TEST_F(PhotoCdReadTest, RunsOutOfMemoryCleanly) {
    const std::string path = WritePcd("memory.pcd", PcdFile(2, 0, Ramp));
    HeapSetCapacity(1u << 30, 3072u * 2048u * 3u);  // no block as large as 16 Base needs
    ImageHandle image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadPcd(nullptr, path.c_str(), &image, nullptr, 5), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(image, nullptr);
}

}  // namespace
