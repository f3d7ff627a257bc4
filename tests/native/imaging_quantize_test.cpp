// Colour quantisation: the histogram, the palette of few colours, the median
// cut worked by hand, progress in three phases and clean failure.
#include <string>

#include "support/imagefixtures.h"
#include "thumbkp/imaging/quantize.h"

using namespace imagingtest;

namespace {

class QuantizeTest : public ImagingTest {};

WORD Key(int red5, int green5, int blue5) { return WORD(red5 * 1024 + green5 * 32 + blue5); }

DWORD ColorOf(const RGBQUAD& q) { return Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue); }

TEST_F(QuantizeTest, FewColoursKeepTheirOwnEntriesInKeyOrder) {
    // Components 0, 8, 132 and 255 survive the 5-bit round trip exactly.
    const DWORD colours[] = {Rgb(255, 0, 0), Rgb(0, 132, 8), Rgb(8, 8, 8), Rgb(0, 0, 0)};
    ImageHandle source = Make(6, 4, 24, {}, [&](DWORD x, DWORD y) { return colours[(x + y) % 4]; });
    const ImageView before = View(source);
    ImageHandle quantized = Keep(QuantizeImage(nullptr, source));
    ASSERT_NE(quantized, nullptr);
    EXPECT_EQ(View(source).block, before.block);
    const ImageView out = View(quantized);
    EXPECT_EQ(out.bits(), 8u);
    EXPECT_EQ(out.header().biClrUsed, 256u);
    // Keys 0, 513, 1057, 31744.
    EXPECT_EQ(ColorOf(out.color(0)), Rgb(0, 0, 0));
    EXPECT_EQ(ColorOf(out.color(1)), Rgb(0, 132, 8));
    EXPECT_EQ(ColorOf(out.color(2)), Rgb(8, 8, 8));
    EXPECT_EQ(ColorOf(out.color(3)), Rgb(255, 0, 0));
    for (DWORD i = 4; i < 256; ++i) ASSERT_EQ(ColorOf(out.color(i)), Rgb(255, 255, 255)) << i;
    for (DWORD y = 0; y < 4; ++y)
        for (DWORD x = 0; x < 6; ++x) ASSERT_EQ(out.shown(x, y), before.shown(x, y)) << x << "," << y;
    EXPECT_TRUE(out.paddingIsZero());
}

struct MedianCase {
    const char* name;
    std::vector<std::pair<WORD, WORD>> histogram;  // key, count
    int colors;
    std::vector<DWORD> palette;
};

// Worked by hand from the median cut's rules.
const MedianCase MEDIAN_CASES[] = {
    // Red 0, 10, 31 counting 1, 1, 10: the heavy end pulls the meeting point to
    // itself and keeps its own box; red 0 and 10 average to (0 + 82) / 2.
    {"heavy top", {{Key(0, 0, 0), 1}, {Key(10, 0, 0), 1}, {Key(31, 0, 0), 10}}, 2, {Rgb(41, 0, 0), Rgb(255, 0, 0)}},
    // Counting 10, 1, 1: the heavy bottom stays alone; (82 + 255) / 2 = 168.
    {"heavy bottom", {{Key(0, 0, 0), 10}, {Key(10, 0, 0), 1}, {Key(31, 0, 0), 1}}, 2, {Rgb(0, 0, 0), Rgb(168, 0, 0)}},
    // Red and green both span 31: red wins the tie, and the sort by red puts
    // green 31 first; 16 expands to 132.
    {"axis tie", {{Key(0, 31, 0), 1}, {Key(31, 0, 0), 1}, {Key(16, 16, 0), 1}}, 2, {Rgb(0, 255, 0), Rgb(193, 66, 0)}},
    // Blue spans most (31, over green 9 and red 4): sorted by blue the first
    // colour stands alone; sorted by green it would be the second.
    {"blue axis", {{Key(4, 9, 0), 1}, {Key(0, 0, 31), 1}, {Key(0, 5, 20), 1}}, 2, {Rgb(33, 74, 0), Rgb(0, 20, 210)}},
    // Twelve reds: each part first takes an eighth of the gap between them, so
    // the heavy top colour shares its box with its neighbour (means 740 / 10
    // and (165 + 181) / 2); without that step it would stay alone.
    {"gap",
     {{Key(0, 0, 0), 1}, {Key(2, 0, 0), 1}, {Key(4, 0, 0), 1}, {Key(6, 0, 0), 1}, {Key(8, 0, 0), 1},
      {Key(10, 0, 0), 5}, {Key(12, 0, 0), 1}, {Key(14, 0, 0), 1}, {Key(16, 0, 0), 1}, {Key(18, 0, 0), 1},
      {Key(20, 0, 0), 1}, {Key(22, 0, 0), 20}},
     2, {Rgb(74, 0, 0), Rgb(173, 0, 0)}},
    // Four reds into three entries: a box of three colours into two, one colour per entry at last.
    {"nested", {{Key(0, 0, 0), 1}, {Key(10, 0, 0), 1}, {Key(20, 0, 0), 1}, {Key(31, 0, 0), 1}}, 3,
     {Rgb(0, 0, 0), Rgb(82, 0, 0), Rgb(210, 0, 0)}},
};

TEST_F(QuantizeTest, MedianCutPaletteForKnownHistograms) {
    for (const MedianCase& c : MEDIAN_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<WORD> histogram(32768, 0);
        for (auto [key, count] : c.histogram) histogram[key] = count;
        std::vector<RGBQUAD> palette(256, RGBQUAD{});
        ASSERT_EQ(BuildColorMap(nullptr, histogram.data(), c.colors, palette.data()), 0);
        for (size_t i = 0; i < c.palette.size(); ++i) EXPECT_EQ(ColorOf(palette[i]), c.palette[i]) << "entry " << i;
        for (size_t i = c.palette.size(); i < 256; ++i) EXPECT_EQ(ColorOf(palette[i]), 0u);
    }
}

TEST_F(QuantizeTest, ManyColoursGoThroughTheMedianCut) {
    // 300 distinct 15-bit colours, the first one on half the picture.
    ImageHandle source = Make(40, 15, 24, {}, [](DWORD x, DWORD y) {
        const DWORD n = y * 40 + x;
        if (n % 2 == 0) return Rgb(0, 0, 0);
        const DWORD k = n / 2;  // 0..299
        return Rgb((k % 10) * 24, ((k / 10) % 10) * 24, (k / 100) * 72);
    });
    ImageHandle quantized = Keep(QuantizeImage(nullptr, source));
    ASSERT_NE(quantized, nullptr);
    const ImageView out = View(quantized);
    // Every entry is the mean of a box of distinct colours: no white padding.
    DWORD whites = 0;
    for (DWORD i = 0; i < 256; ++i) whites += ColorOf(out.color(i)) == Rgb(255, 255, 255);
    EXPECT_EQ(whites, 0u);
    // Error diffusion keeps the picture's mean colour.
    const ImageView before = View(source);
    long sum[2][3] = {};
    for (DWORD y = 0; y < 15; ++y)
        for (DWORD x = 0; x < 40; ++x) {
            const DWORD colours[2] = {before.shown(x, y), out.shown(x, y)};
            for (int i = 0; i < 2; ++i)
                for (int c = 0; c < 3; ++c) sum[i][c] += (colours[i] >> (8 * c)) & 255;
        }
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(sum[1][c] / 600.0, sum[0][c] / 600.0, 6.0) << "component " << c;
}

TEST_F(QuantizeTest, HistogramCountersStopAt65535) {
    ImageHandle source = Make(300, 300, 24, {}, [](DWORD x, DWORD) { return x == 0 ? Rgb(255, 0, 0) : Rgb(7, 7, 7); });
    std::vector<WORD> histogram(32768, 0);
    EXPECT_EQ(BuildHistogram(nullptr, source, histogram.data()), 0);
    EXPECT_EQ(histogram[Key(0, 0, 0)], 65535);
    EXPECT_EQ(histogram[Key(31, 0, 0)], 300);
    // 8-bit images count the key of each pixel's entry.
    std::vector<RGBQUAD> colors = GreyColors(256);
    colors[5] = Quad(255, 0, 0);
    ImageHandle eight = Make(4, 3, 8, colors, [](DWORD x, DWORD) { return x == 0 ? 5u : 255u; });
    std::vector<WORD> counts(32768, 0);
    EXPECT_EQ(BuildHistogram(nullptr, eight, counts.data()), 0);
    EXPECT_EQ(counts[Key(31, 0, 0)], 3);
    EXPECT_EQ(counts[Key(31, 31, 31)], 9);
}

TEST_F(QuantizeTest, UnsuitableImages) {
    const uint64_t calls = HeapAllocationCalls();
    EXPECT_EQ(QuantizeImage(nullptr, nullptr), nullptr);
    EXPECT_EQ(QuantizeImage(nullptr, Make(2, 5, 24, {}, [](DWORD, DWORD) { return 0u; })), nullptr);
    EXPECT_EQ(QuantizeImage(nullptr, Make(5, 2, 24, {}, [](DWORD, DWORD) { return 0u; })), nullptr);
    EXPECT_EQ(QuantizeImage(nullptr, Make(5, 5, 4, GreyColors(16), [](DWORD, DWORD) { return 0u; })), nullptr);
    EXPECT_EQ(QuantizeImage(nullptr, Make(5, 5, 1, GreyColors(2), [](DWORD, DWORD) { return 0u; })), nullptr);
    EXPECT_EQ(HeapAllocationCalls(), calls + 4);  // the four images made here
    ImageHandle eight = Make(3, 3, 8, GreyColors(256), [](DWORD x, DWORD) { return x * 100; });
    ImageHandle quantized = Keep(QuantizeImage(nullptr, eight));
    ASSERT_NE(quantized, nullptr);
    EXPECT_EQ(View(quantized).bits(), 8u);
    EXPECT_EQ(View(quantized).shown(0, 1), Rgb(0, 0, 0));
}

std::vector<std::string> statusTexts;
void RecordStatusText(const char* text) { statusTexts.push_back(text); }

TEST_F(QuantizeTest, ThreePhasesEachRunFromZeroToOneHundred) {
    const DWORD colours[] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255)};
    ImageHandle source = Make(3, 3, 24, {}, [&](DWORD x, DWORD) { return colours[x]; });
    statusTexts.clear();
    StatusTextHandler previous = SetStatusTextHandler(RecordStatusText);
    ProgressRecorder progress;
    ImageHandle quantized = Keep(QuantizeImage(progress.window, source));
    SetStatusTextHandler(previous);
    ASSERT_NE(quantized, nullptr);
    EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 33, 66, 100, 0, 100, 0, 33, 66, 100, 100}));
    EXPECT_EQ(statusTexts, (std::vector<std::string>{"Building Histogram", "Building Color Map", "Decreasing Color Depth"}));
}

TEST_F(QuantizeTest, AbortInEachPhaseLeavesNothing) {
    // Three colours into two entries, so that the colour map runs the median
    // cut: reports 0 33 66 100 | 0 0 0 | 0 33 66 100 100.
    const DWORD colours[] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255)};
    ImageHandle source = Make(3, 3, 24, {}, [&](DWORD x, DWORD) { return colours[x]; });
    {
        ProgressRecorder progress;
        ASSERT_NE(Keep(QuantizeImage(progress.window, source, 2, 8)), nullptr);
        EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 33, 66, 100, 0, 0, 0, 0, 33, 66, 100, 100}));
    }
    for (size_t abortAt : {2u, 6u, 10u}) {
        SCOPED_TRACE(testing::Message() << "abort at report " << abortAt);
        ProgressRecorder progress;
        progress.abortAt = abortAt;
        EXPECT_EQ(QuantizeImage(progress.window, source, 2, 8), nullptr);
        EXPECT_EQ(progress.reports.size(), abortAt);
        EXPECT_EQ(MemLockCount(source), 0);
        ExpectNothingLeaked(owned.size());
    }
}

TEST_F(QuantizeTest, OutOfMemoryAtEachAllocation) {
    ImageHandle source = Make(7, 5, 24, {}, [](DWORD x, DWORD y) { return Rgb(x * 30, y * 50, 90); });
    const int failures = FailEachAllocation([&](bool& failed) {
        ImageHandle quantized = QuantizeImage(nullptr, source, 4, 8);
        failed = quantized == nullptr;
        return quantized;
    });
    // Histogram, palette, colour list, then the reduction's result, cache,
    // two error rows, source row and result row.
    EXPECT_GE(failures, 9);
}

}  // namespace
