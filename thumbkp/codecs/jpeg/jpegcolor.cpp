#include "thumbkp/codecs/jpeg/jpegcolor.h"

#include <cstring>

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

// The chroma terms of the tables, found by arithmetic so that a row of them
// vectorises: the same products, the same roundings.
inline int BlueTerm(int cb) { return (58065 * (2 * cb - 255) + 32768) >> 16; }
inline int RedTerm(int cr) { return (45941 * (2 * cr - 255) + 32768) >> 16; }
inline int GreenTerm(int cb, int cr) { return (-11277 * (2 * cb - 255) + 32768 - 23401 * (2 * cr - 255)) >> 16; }

// A luma sample plus a chroma term, clamped without a branch, in 16 bits
// (the sum lies within -256..511) so that eight go in a vector.
inline BYTE Limited(BYTE luma, int16_t term) {
    int16_t value = (int16_t)(luma + term);
    value = value < 0 ? (int16_t)0 : value;
    value = value > 255 ? (int16_t)255 : value;
    return (BYTE)value;
}

// Pixels converted per chunk, their terms and words kept on the stack.
constexpr DWORD CHUNK = 256;

struct ChunkTerms {
    int16_t blue[CHUNK], green[CHUNK], red[CHUNK];  // per pixel, each chroma pair's twice
};

// One row of a chunk as pixel words: blue | green << 8 | red << 16, found
// plane by plane so that every loop vectorises.
inline void PixelWords(const BYTE* y, const ChunkTerms& terms, uint32_t* words, DWORD count) {
    BYTE blue[CHUNK], green[CHUNK], red[CHUNK];
    for (DWORD x = 0; x < count; ++x) blue[x] = Limited(y[x], terms.blue[x]);
    for (DWORD x = 0; x < count; ++x) green[x] = Limited(y[x], terms.green[x]);
    for (DWORD x = 0; x < count; ++x) red[x] = Limited(y[x], terms.red[x]);
    for (DWORD x = 0; x < count; ++x) words[x] = (uint32_t)blue[x] | (uint32_t)green[x] << 8 | (uint32_t)red[x] << 16;
}

// The words stored as three bytes each, every store four bytes wide and the
// next one overwriting its fourth; the row's last pixel (`last`) takes three
// so that nothing past the row is touched.
inline void StoreWords(const uint32_t* words, DWORD count, BYTE* bgr, bool last) {
    const DWORD wide = last ? count - 2 : count;  // count is even
    for (DWORD x = 0; x < wide; x += 2) {
        const uint64_t two = (uint64_t)words[x] | (uint64_t)words[x + 1] << 24;
        std::memcpy(bgr + 3 * x, &two, 8);
    }
    if (last) {
        std::memcpy(bgr + 3 * (count - 2), &words[count - 2], 4);
        std::memcpy(bgr + 3 * (count - 1), &words[count - 1], 3);
    }
}

}  // namespace

void ConvertYCbCrHalfWidth(const JpegColorTables& tables, const BYTE* y0, const BYTE* y1, const BYTE* cb,
                           const BYTE* cr, BYTE* bgr0, BYTE* bgr1, DWORD width) {
    const DWORD pairs = width / 2;
    ChunkTerms terms;
    uint32_t words[CHUNK];
    for (DWORD first = 0; first < pairs; first += CHUNK / 2) {
        const DWORD count = pairs - first < CHUNK / 2 ? pairs - first : CHUNK / 2;
        for (DWORD n = 0; n < count; ++n) {
            const int b = cb[first + n], r = cr[first + n];
            terms.blue[2 * n] = terms.blue[2 * n + 1] = (int16_t)BlueTerm(b);
            terms.green[2 * n] = terms.green[2 * n + 1] = (int16_t)GreenTerm(b, r);
            terms.red[2 * n] = terms.red[2 * n + 1] = (int16_t)RedTerm(r);
        }
        // The row's last pixel is stored narrowly unless an odd one follows.
        const bool last = first + count == pairs && width % 2 == 0;
        PixelWords(y0 + 2 * first, terms, words, 2 * count);
        StoreWords(words, 2 * count, bgr0 + 6 * first, last);
        if (y1) {
            PixelWords(y1 + 2 * first, terms, words, 2 * count);
            StoreWords(words, 2 * count, bgr1 + 6 * first, last);
        }
    }
    if (width % 2 == 0) return;
    // The last pixel of an odd width.
    const BYTE* limit = tables.limit + JPEG_LIMIT_OFFSET;
    const DWORD x = width - 1;
    const int blueTerm = tables.cbToBlue[cb[pairs]];
    const int greenTerm = (tables.cbToGreen[cb[pairs]] + tables.crToGreen[cr[pairs]]) >> 16;
    const int redTerm = tables.crToRed[cr[pairs]];
    StorePixel(bgr0 + 3 * x, limit, y0[x], blueTerm, greenTerm, redTerm);
    if (y1) StorePixel(bgr1 + 3 * x, limit, y1[x], blueTerm, greenTerm, redTerm);
}
