// Metafile files natively: the original size of the placeable header (and
// the sizes that cannot be known), the header checks in their order, the
// bits' size bounded by the file, and the answer of a build that cannot play
// metafiles. The fixtures are made by tests/fixtures/make_wmf_fixtures.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "thumbkp/formats/imagefile.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/wmf.h"

namespace {

using namespace testsupport;

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/wmf/";

TEST(WmfPlaceableSize, ConvertsTheBoxAt96PixelsPerInch) {
    struct Case {
        int16_t left, top, right, bottom;
        WORD inch;
        LONG width, height;
    };
    const Case cases[] = {
        {0, 0, 2880, 1440, 1440, 192, 96},
        {-100, -50, 100, 50, 96, 200, 100},    // the box may start anywhere
        {0, 0, 100, 100, 1000, 9, 9},           // truncated
        {0, 0, 32767, 20000, 1, 3145632, 1920000},  // 32-bit arithmetic
        {0, 0, 2880, 1440, 0, 0, 0},            // no units per inch: unknown
        {2880, 0, 0, 1440, 1440, 0, 0},         // turned inside out
        {0, 1440, 2880, 0, 1440, 0, 0},
        {0, 0, 0, 1440, 1440, 0, 0},            // empty
    };
    for (const Case& test : cases) {
        LONG width = -1, height = -1;
        PlaceableSize(test.left, test.top, test.right, test.bottom, test.inch, &width, &height);
        EXPECT_EQ(width, test.width) << test.right << " at " << test.inch;
        EXPECT_EQ(height, test.height) << test.bottom << " at " << test.inch;
    }
}

ErrorCode HeadersOf(const std::string& path, WmfFileInfo* info) {
    InputFile file;
    RETURN_IF_FAILED(file.Open(path.c_str()));
    return ReadWmfHeaders(file, info);
}

TEST(WmfHeaders, ReadThePlaceableAndThePlainKind) {
    WmfFileInfo info;
    ASSERT_EQ(HeadersOf(kFixtures + "drawing.wmf", &info), ERR_NONE);
    EXPECT_TRUE(info.placeable);
    EXPECT_EQ(info.originalWidth, 192);
    EXPECT_EQ(info.originalHeight, 96);
    EXPECT_EQ(info.dataOffset, 22u);
    EXPECT_EQ(info.dataBytes, 156u);  // the metafile's own size

    ASSERT_EQ(HeadersOf(kFixtures + "plain.wmf", &info), ERR_NONE);
    EXPECT_FALSE(info.placeable);
    EXPECT_EQ(info.originalWidth, 0);

    ASSERT_EQ(HeadersOf(kFixtures + "inchless.wmf", &info), ERR_NONE);
    EXPECT_EQ(info.originalWidth, 0);
    EXPECT_EQ(info.originalHeight, 0);

    // A size that counts the placeable header too is held to the file's length.
    ASSERT_EQ(HeadersOf(kFixtures + "counted.wmf", &info), ERR_NONE);
    EXPECT_EQ(info.dataBytes, 178u);
}

TEST(WmfHeaders, RefuseShortFilesAndOtherTypes) {
    const std::vector<uint8_t> drawing = ReadFileBytes(kFixtures + "drawing.wmf");
    const std::vector<uint8_t> plain = ReadFileBytes(kFixtures + "plain.wmf");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ErrorCode expected;
    };
    std::vector<uint8_t> plainType3 = plain;
    plainType3[0] = 3;
    std::vector<uint8_t> plainType0 = plain;
    plainType0[0] = 0;
    const Case cases[] = {
        {"three.wmf", std::vector<uint8_t>(drawing.begin(), drawing.begin() + 3), ERR_READ_FILE},
        {"placeable-cut.wmf", std::vector<uint8_t>(drawing.begin(), drawing.begin() + 12), ERR_READ_FILE},
        {"header-cut.wmf", std::vector<uint8_t>(drawing.begin(), drawing.begin() + 30), ERR_READ_FILE},
        {"plain-cut.wmf", std::vector<uint8_t>(plain.begin(), plain.begin() + 10), ERR_READ_FILE},
        {"plain-type3.wmf", plainType3, ERR_BAD_WMF},
        {"plain-type0.wmf", plainType0, ERR_BAD_WMF},
        {"type2.wmf", [&] { auto b = plain; b[0] = 2; return b; }(), ERR_NONE},
    };
    for (const Case& test : cases) {
        const std::string path = ScratchPath(test.name);
        WriteFileBytes(path, test.bytes);
        WmfFileInfo info;
        EXPECT_EQ(HeadersOf(path, &info), test.expected) << test.name;
    }
    WmfFileInfo info;
    EXPECT_EQ(HeadersOf(kFixtures + "type3.wmf", &info), ERR_BAD_WMF);
}

class WmfReadTest : public QuietHeapTest {};

// Natively nothing can play a metafile: the file is checked as in the Win32
// build, and a good one gives 538 with no image and nothing left behind.
TEST_F(WmfReadTest, ChecksTheFileAndCannotPlayIt) {
    const int baseline = MemHandlesInUse();
    struct Case {
        std::string path;
        ErrorCode expected;
    };
    const Case cases[] = {
        {kFixtures + "drawing.wmf", ERR_SET_BITS}, {kFixtures + "plain.wmf", ERR_SET_BITS},
        {kFixtures + "wide.wmf", ERR_SET_BITS},    {kFixtures + "type3.wmf", ERR_BAD_WMF},
        {ScratchPath("absent.wmf"), ERR_OPEN_FILE},
    };
    for (const Case& test : cases) {
        ImageHandle image = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(ReadImage(test.path.c_str(), &image, READTYPE_WMF, nullptr, 0, TRUE), test.expected) << test.path;
        EXPECT_EQ(image, nullptr);
    }
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadWmf(nullptr, "", &image, nullptr, "Unknown", FALSE), ERR_BAD_ARGUMENT);
    EXPECT_EQ(ReadWmf(nullptr, "x.wmf", nullptr, nullptr, "Unknown", FALSE), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(HasReader(READTYPE_WMF));
    EXPECT_TRUE(HasReader(READTYPE_PCD));
    EXPECT_EQ(MemHandlesInUse(), baseline);
}

}  // namespace
