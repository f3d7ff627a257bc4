// The JPEG decoder's colour conversion: the arithmetic of the half-width
// path against the conversion tables for every luma, blue and red
// chroma value, and every row width's tail without a byte written past the
// row.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "thumbkp/codecs/jpeg/jpegcolor.h"

namespace {

int Clamp(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// The pixel the tables give, as blue, green, red.
void TablePixel(const JpegColorTables& tables, int y, int cb, int cr, BYTE* bgr) {
    bgr[0] = (BYTE)Clamp(y + tables.cbToBlue[cb]);
    bgr[1] = (BYTE)Clamp(y + ((tables.cbToGreen[cb] + tables.crToGreen[cr]) >> 16));
    bgr[2] = (BYTE)Clamp(y + tables.crToRed[cr]);
}

TEST(JpegColor, HalfWidthConversionGivesTheTablesPixelsForEveryValue) {
    static JpegColorTables tables;
    BuildColorTables(tables);
    // Per call: one blue chroma value, every red one, each pair of pixels
    // with lumas y and y + 1 in the first row and their complements in the
    // second; over the calls every luma.
    const DWORD width = 512;
    std::vector<BYTE> cb(256), cr(256), y0(width), y1(width), row0(3 * width), row1(3 * width);
    for (int n = 0; n < 256; ++n) cr[n] = (BYTE)n;
    for (int blue = 0; blue < 256; ++blue) {
        std::memset(cb.data(), blue, cb.size());
        for (int luma = 0; luma < 256; luma += 2) {
            for (DWORD x = 0; x < width; ++x) {
                y0[x] = (BYTE)(luma + (int)(x % 2));
                y1[x] = (BYTE)(255 - y0[x]);
            }
            ConvertYCbCrHalfWidth(tables, y0.data(), y1.data(), cb.data(), cr.data(), row0.data(), row1.data(),
                                  width);
            for (DWORD x = 0; x < width; ++x) {
                BYTE expected[3];
                TablePixel(tables, y0[x], blue, cr[x / 2], expected);
                ASSERT_EQ(std::memcmp(&row0[3 * x], expected, 3), 0) << "y " << (int)y0[x] << " cb " << blue << " cr " << x / 2;
                TablePixel(tables, y1[x], blue, cr[x / 2], expected);
                ASSERT_EQ(std::memcmp(&row1[3 * x], expected, 3), 0) << "y " << (int)y1[x] << " cb " << blue << " cr " << x / 2;
            }
        }
    }
}

// Widths from 1 to past two chunks of the conversion, odd and even, one row
// and two: the pixels of sample repetition and the row conversion, and the
// guard bytes behind each row untouched.
TEST(JpegColor, HalfWidthRowsMatchTheRowConversionAtEveryWidth) {
    static JpegColorTables tables;
    BuildColorTables(tables);
    unsigned seed = 7;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (BYTE)(seed >> 16);
    };
    for (DWORD width = 1; width <= 600; width += width < 40 ? 1 : 37) {
        const DWORD chroma = (width + 1) / 2;
        std::vector<BYTE> y0(width), y1(width), cb(chroma), cr(chroma);
        for (auto* plane : {&y0, &y1, &cb, &cr})
            for (BYTE& sample : *plane) sample = next();
        for (bool twoRows : {false, true}) {
            std::vector<BYTE> row0(3 * width + 8, 0xA5), row1(3 * width + 8, 0xA5);
            ConvertYCbCrHalfWidth(tables, y0.data(), twoRows ? y1.data() : nullptr, cb.data(), cr.data(), row0.data(),
                                  twoRows ? row1.data() : nullptr, width);
            std::vector<BYTE> wideCb(width), wideCr(width), expected(3 * width);
            const BYTE* cbRow = RepeatSamples(cb.data(), 2, wideCb.data(), width);
            const BYTE* crRow = RepeatSamples(cr.data(), 2, wideCr.data(), width);
            for (int row = 0; row < (twoRows ? 2 : 1); ++row) {
                ConvertYCbCrRow(tables, row ? y1.data() : y0.data(), cbRow, crRow, expected.data(), width);
                const std::vector<BYTE>& ours = row ? row1 : row0;
                ASSERT_EQ(std::memcmp(ours.data(), expected.data(), 3 * width), 0) << "width " << width << " row " << row;
                for (DWORD guard = 3 * width; guard < ours.size(); ++guard)
                    ASSERT_EQ(ours[guard], 0xA5) << "width " << width << " row " << row;
            }
        }
    }
}

}  // namespace
