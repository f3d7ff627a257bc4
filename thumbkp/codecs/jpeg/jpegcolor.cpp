#include "thumbkp/codecs/jpeg/jpegcolor.h"

namespace {

inline BYTE Clamp(int value) { return (BYTE)(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

void BuildColorTables(JpegColorTables& tables) {
    for (int k = 0; k < 256; ++k) {
        const int32_t t = 2 * k - 255;
        tables.crToRed[k] = (int16_t)((45941 * t + 32768) >> 16);
        tables.cbToBlue[k] = (int16_t)((58065 * t + 32768) >> 16);
        tables.crToGreen[k] = -23401 * t;
        tables.cbToGreen[k] = -11277 * t + 32768;
    }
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
        const int luma = y[x];
        const int blue = cb[x];
        const int red = cr[x];
        bgr[0] = Clamp(luma + tables.cbToBlue[blue]);
        bgr[1] = Clamp(luma + ((tables.cbToGreen[blue] + tables.crToGreen[red]) >> 16));
        bgr[2] = Clamp(luma + tables.crToRed[red]);
    }
}
