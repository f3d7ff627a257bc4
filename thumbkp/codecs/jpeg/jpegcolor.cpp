#include "thumbkp/codecs/jpeg/jpegcolor.h"

namespace {

inline BYTE Clamp(int value) { return (BYTE)(value < 0 ? 0 : value > 255 ? 255 : value); }

// One pixel from its luma and the three chroma terms, through the clamping
// table moved to its offset.
inline void StorePixel(BYTE* bgr, const BYTE* limit, int luma, int blue, int green, int red) {
    bgr[0] = limit[luma + blue];
    bgr[1] = limit[luma + green];
    bgr[2] = limit[luma + red];
}

}  // namespace

void BuildColorTables(JpegColorTables& tables) {
    for (int k = 0; k < 256; ++k) {
        const int32_t t = 2 * k - 255;
        tables.crToRed[k] = (int16_t)((45941 * t + 32768) >> 16);
        tables.cbToBlue[k] = (int16_t)((58065 * t + 32768) >> 16);
        tables.crToGreen[k] = -23401 * t;
        tables.cbToGreen[k] = -11277 * t + 32768;
    }
    for (int index = 0; index < 1024; ++index) tables.limit[index] = Clamp(index - JPEG_LIMIT_OFFSET);
}

const BYTE* RepeatSamples(const BYTE* samples, int factor, BYTE* scratch, DWORD width) {
    if (factor == 1) return samples;
    BYTE* out = scratch;
    DWORD x = 0;
    if (factor == 2) {
        for (; x + 2 <= width; x += 2, ++samples) {
            out[x] = out[x + 1] = *samples;
        }
        if (x < width) out[x] = *samples;
        return scratch;
    }
    for (; x < width; ++samples)
        for (int n = 0; n < factor && x < width; ++n) out[x++] = *samples;
    return scratch;
}

void ConvertYCbCrRow(const JpegColorTables& tables, const BYTE* y, const BYTE* cb, const BYTE* cr, BYTE* bgr,
                     DWORD width) {
    for (DWORD x = 0; x < width; ++x, bgr += 3) {
        const int blue = cb[x];
        const int red = cr[x];
        StorePixel(bgr, tables.limit + JPEG_LIMIT_OFFSET, y[x], tables.cbToBlue[blue],
                   (tables.cbToGreen[blue] + tables.crToGreen[red]) >> 16, tables.crToRed[red]);
    }
}

namespace {

// Two pixels of one row that share their chroma terms.
inline void StorePair(BYTE* bgr, const BYTE* limit, const BYTE* y, int blue, int green, int red) {
    StorePixel(bgr, limit, y[0], blue, green, red);
    StorePixel(bgr + 3, limit, y[1], blue, green, red);
}

}  // namespace

void ConvertYCbCrHalfWidth(const JpegColorTables& tables, const BYTE* y0, const BYTE* y1, const BYTE* cb,
                           const BYTE* cr, BYTE* bgr0, BYTE* bgr1, DWORD width) {
    const DWORD pairs = width / 2;
    const BYTE* limit = tables.limit + JPEG_LIMIT_OFFSET;
    if (y1) {
        for (DWORD n = 0; n < pairs; ++n) {
            const int blue = tables.cbToBlue[cb[n]];
            const int green = (tables.cbToGreen[cb[n]] + tables.crToGreen[cr[n]]) >> 16;
            const int red = tables.crToRed[cr[n]];
            StorePair(bgr0 + 6 * n, limit, y0 + 2 * n, blue, green, red);
            StorePair(bgr1 + 6 * n, limit, y1 + 2 * n, blue, green, red);
        }
    } else {
        for (DWORD n = 0; n < pairs; ++n) {
            const int blue = tables.cbToBlue[cb[n]];
            const int green = (tables.cbToGreen[cb[n]] + tables.crToGreen[cr[n]]) >> 16;
            const int red = tables.crToRed[cr[n]];
            StorePair(bgr0 + 6 * n, limit, y0 + 2 * n, blue, green, red);
        }
    }
    if (width % 2 == 0) return;
    // The last pixel of an odd width.
    const DWORD x = width - 1;
    const int blue = tables.cbToBlue[cb[pairs]];
    const int green = (tables.cbToGreen[cb[pairs]] + tables.crToGreen[cr[pairs]]) >> 16;
    const int red = tables.crToRed[cr[pairs]];
    StorePixel(bgr0 + 3 * x, limit, y0[x], blue, green, red);
    if (y1) StorePixel(bgr1 + 3 * x, limit, y1[x], blue, green, red);
}
