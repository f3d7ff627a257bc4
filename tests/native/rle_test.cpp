// The Windows run-length codec: the encoder's run rules, the decoder's
// handling of nibbles, padding, deltas and runs that leave the image, and
// aborting an expansion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/posix/testhooks.h"
#include "support/imagefixtures.h"
#include "support/progressrecorder.h"
#include "thumbkp/codecs/rle.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/rleimage.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Encodes rows of `width` pixels (all of the stride when 0).
Bytes Encode(const Bytes& rows, DWORD stride, DWORD height, RleKind kind, DWORD width = 0) {
    if (width == 0) width = kind == RleKind::Rle8 ? stride : 2 * stride;
    Bytes out(RleWorstCaseBytes(stride, height));
    size_t length = 0;
    EXPECT_EQ(EncodeRleRows(rows.data(), stride, height, width, kind, out.data(), &length, nullptr), ERR_NONE);
    out.resize(length);
    return out;
}

Bytes Decode(const Bytes& stream, DWORD stride, DWORD height, RleKind kind) {
    Bytes rows(stride * height, 0);
    EXPECT_EQ(DecodeRleStream(stream.data(), stream.size(), kind, rows.data(), stride, height, nullptr), ERR_NONE);
    return rows;
}

TEST(RleEncoderTest, SplitsALongRunAt254) {
    const Bytes row(300, 7);  // stride 300, 8 bits
    EXPECT_EQ(Encode(row, 300, 1, RleKind::Rle8), (Bytes{254, 7, 46, 7, 0, 1}));
    // A 4-bit row of 150 equal bytes is 300 equal pixel pairs.
    EXPECT_EQ(Encode(Bytes(152, 0x5A), 152, 1, RleKind::Rle4), (Bytes{254, 0x5A, 50, 0x5A, 0, 1}));
}

TEST(RleEncoderTest, AllDifferentBytesBecomeAbsoluteRunsOfAtMost254) {
    Bytes row(300);
    for (size_t i = 0; i < row.size(); ++i) row[i] = (uint8_t)(i * 7 + i / 256);
    const Bytes stream = Encode(row, 300, 1, RleKind::Rle8);
    Bytes expected = {0, 254};
    expected.insert(expected.end(), row.begin(), row.begin() + 254);
    expected.insert(expected.end(), {0, 46});
    expected.insert(expected.end(), row.begin() + 254, row.end());
    expected.insert(expected.end(), {0, 1});
    EXPECT_EQ(stream, expected);
    // 4 bits: at most 127 bytes (254 pixels) per absolute run, padded to even.
    Bytes row4(128);
    for (size_t i = 0; i < row4.size(); ++i) row4[i] = (uint8_t)(i * 3 + 1);
    const Bytes stream4 = Encode(row4, 128, 1, RleKind::Rle4);
    ASSERT_EQ(stream4.size(), 2u + 127 + 1 + 2 + 2);
    EXPECT_EQ(stream4[0], 0);
    EXPECT_EQ(stream4[1], 254);
    EXPECT_EQ(stream4[129], 0);  // padding after 127 bytes
    EXPECT_EQ(stream4[130], 2);  // the last byte alone is an encoded run of 2 pixels
    EXPECT_EQ(stream4[131], row4[127]);
}

TEST(RleEncoderTest, ShortLiteralListsBecomeEncodedRuns) {
    struct Case {
        RleKind kind;
        Bytes row;
        Bytes stream;
    } cases[] = {
        // 8 bits: fewer than 3 lone bytes are written as runs of 1.
        {RleKind::Rle8, {1, 2, 5, 5}, {1, 1, 1, 2, 2, 5, 0, 1}},
        {RleKind::Rle8, {1, 2, 3, 9}, {0, 4, 1, 2, 3, 9, 0, 1}},
        {RleKind::Rle8, {1, 2, 3, 9, 9, 9, 9, 9}, {0, 3, 1, 2, 3, 0, 5, 9, 0, 1}},
        // 4 bits: one lone byte is a run of 2 pixels; 2 or more an absolute run.
        {RleKind::Rle4, {0x12, 0x33, 0x33, 0x33}, {2, 0x12, 6, 0x33, 0, 1}},
        {RleKind::Rle4, {0x12, 0x34, 0x56, 0x56}, {0, 4, 0x12, 0x34, 4, 0x56, 0, 1}},
        {RleKind::Rle4, {0x12, 0x34, 0x56, 0x78}, {0, 8, 0x12, 0x34, 0x56, 0x78, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.row, 4 * (c.row.size() / 4), 1, c.kind), c.stream);
}

TEST(RleEncoderTest, EncodesTheRowsPixelsButNotItsPadding) {
    struct Case {
        RleKind kind;
        DWORD width;
        Bytes row;
        Bytes stream;
        Bytes decoded;  // when not the row itself (the row's padding is not kept)
    } cases[] = {
        {RleKind::Rle8, 3, {7, 7, 7, 0}, {3, 7, 0, 1}, {}},
        {RleKind::Rle8, 3, {7, 7, 7, 7}, {3, 7, 0, 1}, {7, 7, 7, 0}},
        {RleKind::Rle8, 5, {1, 2, 3, 4, 5, 0, 0, 0}, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, {}},
        // Odd widths in 4 bits: the last byte holds one pixel.
        {RleKind::Rle4, 5, {0x12, 0x33, 0x30, 0}, {0, 5, 0x12, 0x33, 0x30, 0, 0, 1}, {}},
        {RleKind::Rle4, 5, {0x12, 0x44, 0x44, 0}, {2, 0x12, 3, 0x44, 0, 1}, {0x12, 0x44, 0x40, 0}},
        {RleKind::Rle4, 1, {0x90, 0, 0, 0}, {1, 0x90, 0, 1}, {}},
        {RleKind::Rle4, 3, {0x12, 0x30, 0, 0}, {0, 3, 0x12, 0x30, 0, 1}, {}},
    };
    for (const Case& c : cases) {
        const Bytes stream = Encode(c.row, (DWORD)c.row.size(), 1, c.kind, c.width);
        EXPECT_EQ(stream, c.stream) << c.width;
        EXPECT_EQ(Decode(stream, (DWORD)c.row.size(), 1, c.kind), c.decoded.empty() ? c.row : c.decoded) << c.width;
    }
}

TEST(RleEncoderTest, RowsEndWithEndOfLineAndTheLastWithEndOfBitmap) {
    const Bytes rows = {4, 4, 4, 4, 8, 8, 8, 8};
    EXPECT_EQ(Encode(rows, 4, 2, RleKind::Rle8), (Bytes{4, 4, 0, 0, 4, 8, 0, 1}));
}

TEST(RleDecoderTest, Rle4AbsoluteRunsOfFiveSixAndSevenPixels) {
    struct Case {
        Bytes stream;
        Bytes row;
    } cases[] = {
        // 5 pixels: 3 bytes, one padding byte.
        {{0, 5, 0x12, 0x34, 0x50, 0x00, 1, 0x60, 0, 1}, {0x12, 0x34, 0x56, 0}},
        // 6 pixels: 3 bytes, one padding byte.
        {{0, 6, 0x12, 0x34, 0x56, 0x00, 1, 0x70, 0, 1}, {0x12, 0x34, 0x56, 0x70}},
        // 7 pixels: 4 bytes, no padding.
        {{0, 7, 0x12, 0x34, 0x56, 0x70, 1, 0x80, 0, 1}, {0x12, 0x34, 0x56, 0x78}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.stream, 4, 1, RleKind::Rle4), c.row);
}

TEST(RleDecoderTest, Rle4RunsContinueFromALowNibble) {
    // 3 pixels of 0xAB (A, B, A), then 3 of 0xCD starting in a low nibble.
    EXPECT_EQ(Decode({3, 0xAB, 3, 0xCD, 0, 1}, 4, 1, RleKind::Rle4), (Bytes{0xAB, 0xAC, 0xDC, 0x00}));
    // A delta of an odd dx moves to the other nibble.
    EXPECT_EQ(Decode({0, 2, 3, 0, 2, 0x9F, 0, 1}, 4, 1, RleKind::Rle4), (Bytes{0x00, 0x09, 0xF0, 0x00}));
}

TEST(RleDecoderTest, DropsPixelsBeyondTheRowAndStopsAboveTheTop) {
    // 8 bits, stride 4, 2 rows: a run of 10 writes 4 and drops 6; an absolute
    // run that runs over is consumed whole, so the next pair is read right.
    const Bytes stream = {10, 1, 0, 0, 0, 5, 7, 8, 9, 10, 11, 0, 2, 2, 0, 1};
    EXPECT_EQ(Decode(stream, 4, 2, RleKind::Rle8), (Bytes{1, 1, 1, 1, 7, 8, 9, 10}));
    // A delta far past the end (and more runs after it) writes nothing more.
    const Bytes pastEnd = {1, 3, 0, 2, 255, 200, 5, 5, 0, 2, 255, 255, 2, 2};
    EXPECT_EQ(Decode(pastEnd, 4, 2, RleKind::Rle8), (Bytes{3, 0, 0, 0, 0, 0, 0, 0}));
    // A delta right along the row, then a run: the pixels beyond are dropped.
    EXPECT_EQ(Decode({0, 2, 250, 0, 20, 9, 0, 0, 1, 4}, 4, 2, RleKind::Rle8), (Bytes{0, 0, 0, 0, 4, 0, 0, 0}));
    // More end-of-lines than rows.
    EXPECT_EQ(Decode({0, 0, 0, 0, 0, 0, 1, 6}, 4, 2, RleKind::Rle8), Bytes(8, 0));
}

TEST(RleDecoderTest, SurvivesStreamsThatStopShort) {
    // No end-of-bitmap: rows never reached stay 0.
    EXPECT_EQ(Decode({2, 9}, 4, 2, RleKind::Rle8), (Bytes{9, 9, 0, 0, 0, 0, 0, 0}));
    // An absolute run cut off by the end of the stream, and a half delta.
    EXPECT_EQ(Decode({0, 6, 1, 2}, 4, 1, RleKind::Rle8), (Bytes{1, 2, 0, 0}));
    EXPECT_EQ(Decode({1, 1, 0, 2, 1}, 4, 1, RleKind::Rle8), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Decode({0, 9, 0x12}, 4, 1, RleKind::Rle4), (Bytes{0x12, 0, 0, 0}));
    EXPECT_EQ(Decode({}, 4, 1, RleKind::Rle8), Bytes(4, 0));
}

TEST(RleCodecTest, RandomRowsSurviveARoundTrip) {
    std::mt19937 random(1234);
    for (int trial = 0; trial < 40; ++trial) {
        const RleKind kind = trial % 2 ? RleKind::Rle4 : RleKind::Rle8;
        const DWORD stride = 4 * (1 + random() % 100), height = 1 + random() % 6;
        Bytes rows(stride * height);
        for (uint8_t& b : rows) b = (uint8_t)(random() % (trial % 3 == 0 ? 256 : 3));  // some runs, some noise
        EXPECT_EQ(Decode(Encode(rows, stride, height, kind), stride, height, kind), rows) << trial;
    }
}

class RleImageTest : public ManagedHandleTest {};

TEST_F(RleImageTest, CompressAndExpandKeepTheImage) {
    for (int bits : {4, 8}) {
        ImageHandle image = MakeTestImage(37, 23, bits, [](int x, int y) { return (x / 6 + y) % 16; },
                                          [](int i) { return (uint32_t)i * 0x030507; });
        ImageHandle compressed = nullptr;
        ASSERT_EQ(CompressRleImage(nullptr, image, &compressed), ERR_NONE);
        EXPECT_EQ(MemLockCount(image), 0);
        BITMAPINFOHEADER header;
        GetImageHeader(compressed, &header);
        EXPECT_EQ(header.biCompression, bits == 8 ? (DWORD)BI_RLE8 : (DWORD)BI_RLE4);
        EXPECT_EQ(GlobalSize(compressed), 40 + 4 * header.biClrUsed + header.biSizeImage);

        ImageHandle expanded = nullptr;
        ASSERT_EQ(ExpandRleImage(nullptr, compressed, &expanded), ERR_NONE);
        ASSERT_NE(expanded, nullptr);
        EXPECT_EQ(ImageToRgb(expanded), ImageToRgb(image));
        GetImageHeader(expanded, &header);
        EXPECT_EQ(header.biCompression, (DWORD)BI_RGB);
        EXPECT_EQ(header.biSizeImage, RowStride(header) * 23);
        MemFree(expanded);
        MemFree(image);
    }
}

// Both operations report on the share of the progress bar their caller gives
// them, from its start (compressing) or its first row (expanding) to its end.
TEST_F(RleImageTest, ProgressRunsOverTheCallersSpan) {
    struct Span {
        unsigned from, span;
    };
    for (const Span& span : {Span{0, 100}, Span{0, 50}, Span{50, 50}, Span{20, 30}}) {
        SCOPED_TRACE(testing::Message() << "from " << span.from << " span " << span.span);
        ImageHandle image = MakeTestImage(37, 23, 8, [](int x, int y) { return (x / 6 + y) % 16; },
                                          [](int i) { return (uint32_t)i * 0x030507; });
        ImageHandle compressed = nullptr;
        ProgressRecorder compressing;
        ASSERT_EQ(CompressRleImage(compressing.window(), image, &compressed, span.from, span.span), ERR_NONE);
        EXPECT_EQ(compressing.percents().front(), (int)span.from);
        EXPECT_EQ(compressing.percents().back(), (int)(span.from + span.span));
        EXPECT_EQ(compressing.percents().size(), 24u);  // the start and one per row
        ProgressRecorder expanding;
        ImageHandle expanded = nullptr;
        ASSERT_EQ(ExpandRleImage(expanding.window(), compressed, &expanded, span.from, span.span), ERR_NONE);
        // One report per end of line: the last row ends with the bitmap, not a line.
        ASSERT_EQ(expanding.percents().size(), 22u);
        EXPECT_EQ(expanding.percents().front(), (int)(span.from + (100 / 23) * span.span / 100));
        EXPECT_EQ(expanding.percents().back(), (int)(span.from + (22 * 100 / 23) * span.span / 100));
        const std::vector<int> reports = expanding.percents();
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        MemFree(expanded);
        MemFree(image);
    }
}

TEST_F(RleImageTest, CompressRefusesOtherDepths) {
    for (int bits : {1, 24}) {
        ImageHandle image = MakeTestImage(3, 3, bits, [](int, int) { return 1; }, [](int) { return 0; });
        ImageHandle compressed = reinterpret_cast<ImageHandle>(1);
        EXPECT_EQ(CompressRleImage(nullptr, image, &compressed), ERR_BAD_ARGUMENT);
        EXPECT_EQ(compressed, nullptr);
        EXPECT_EQ(MemLockCount(image), 0);
        MemFree(image);
    }
    EXPECT_EQ(CompressRleImage(nullptr, nullptr, nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(RleImageTest, AbortDuringExpansionOrCompressionLeavesNothing) {
    ImageHandle image = MakeTestImage(16, 40, 8, [](int x, int y) { return x ^ y; }, [](int i) { return i; });
    ImageHandle compressed = nullptr;
    {
        ProgressRecorder progress;
        progress.AbortAfter(5);
        EXPECT_EQ(CompressRleImage(progress.window(), image, &compressed), ERR_ABORTED);
        EXPECT_EQ(compressed, nullptr);
        EXPECT_EQ(MemLockCount(image), 0);
    }
    ASSERT_EQ(CompressRleImage(nullptr, image, &compressed), ERR_NONE);
    ProgressRecorder progress;
    progress.AbortAfter(3);
    ImageHandle expanded = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ExpandRleImage(progress.window(), compressed, &expanded), ERR_ABORTED);
    EXPECT_EQ(expanded, nullptr);
    MemFree(image);
}

TEST_F(RleImageTest, ExpandConsumesItsInputInEveryOutcome) {
    ImageHandle image = MakeTestImage(8, 8, 8, [](int x, int) { return x; }, [](int i) { return i; });
    ImageHandle compressed = nullptr;
    ASSERT_EQ(CompressRleImage(nullptr, image, &compressed), ERR_NONE);
    MemFree(image);
    // Out of memory for the result.
    HeapFailAfter(0);
    ImageHandle expanded = nullptr;
    EXPECT_EQ(ExpandRleImage(nullptr, compressed, &expanded), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(expanded, nullptr);
    HeapClearLimits();
    // A compression the codec does not know: no image, code 0.
    image = MakeTestImage(8, 8, 8, [](int x, int) { return x; }, [](int i) { return i; });
    {
        MemLockGuard lock(image);
        ImageHeader(lock.get())->biCompression = 3;
    }
    EXPECT_EQ(ExpandRleImage(nullptr, image, &expanded), ERR_NONE);
    EXPECT_EQ(expanded, nullptr);
}

}  // namespace
