// The PNG row filters: every type filters and restores rows of every pixel
// size (the whole-pixel paths of 1, 3 and 4 bytes and the general one), and
// the writer's choice is the type with the smallest sum of magnitudes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "thumbkp/codecs/rowfilter.h"

namespace {

typedef std::vector<BYTE> Bytes;

Bytes NoisyRow(size_t count, unsigned seed) {
    Bytes row(count);
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        row[i] = (BYTE)((i * 7 + (seed >> 24) % 9) & 255);
    }
    return row;
}

TEST(RowFilter, EachTypeRestoresWhatItFiltered) {
    for (size_t pixelBytes : {1, 2, 3, 4, 6, 8}) {
        for (size_t pixels : {1, 2, 5, 33}) {
            const size_t count = pixelBytes * pixels;
            const Bytes prior = NoisyRow(count, 1), row = NoisyRow(count, 2);
            for (BYTE type = 0; type < ROW_FILTER_COUNT; ++type) {
                SCOPED_TRACE(testing::Message() << (int)type << ", " << pixelBytes << " bytes, " << pixels << " pixels");
                Bytes filtered(count + 1);
                FilterRow(type, row.data(), prior.data(), count, pixelBytes, filtered.data());
                EXPECT_EQ(filtered[0], type);
                Bytes restored(filtered.begin() + 1, filtered.end());
                ASSERT_TRUE(UnfilterRow(type, restored.data(), prior.data(), count, pixelBytes));
                EXPECT_EQ(restored, row);
            }
        }
    }
    // Sub-byte pixels count as one byte; a row shorter than one pixel has no left.
    Bytes shortRow = {9, 8};
    const Bytes zero(2, 0);
    ASSERT_TRUE(UnfilterRow(ROW_FILTER_PAETH, shortRow.data(), zero.data(), 2, 3));
    EXPECT_EQ(shortRow, (Bytes{9, 8}));
    EXPECT_FALSE(UnfilterRow(5, shortRow.data(), zero.data(), 2, 1));
}

TEST(RowFilter, TheBestTypeHasTheSmallestSumOfMagnitudes) {
    // A ramp is best as Sub, a row equal to the one above as Up, noise as none.
    const Bytes ramp = {10, 20, 30, 40, 50, 60, 70, 80, 90}, flat(9, 200), above = NoisyRow(9, 5);
    struct Case {
        Bytes row, prior;
        BYTE best;
    } cases[] = {{ramp, flat, ROW_FILTER_SUB}, {above, above, ROW_FILTER_UP}, {Bytes(9, 0), flat, ROW_FILTER_NONE}};
    for (const Case& c : cases) {
        Bytes out(10), scratch(10), expected(10);
        EXPECT_EQ(FilterRowBest(c.row.data(), c.prior.data(), 9, 1, out.data(), scratch.data()), c.best);
        FilterRow(c.best, c.row.data(), c.prior.data(), 9, 1, expected.data());
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
