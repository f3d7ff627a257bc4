#include "thumbkp/codecs/jpeg/jpegcolor.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)

// The same terms eight chroma pairs at a time: each product is a pair of
// 16-bit products summed into 32 bits (58065 = 29033 + 29032, 45941 =
// 22971 + 22970), the same rounding and the same arithmetic shift; each term
// goes to both pixels of its pair. Returns the pairs done.
DWORD ChromaTermsWide(const BYTE* cb, const BYTE* cr, DWORD count, ChunkTerms& terms) {
    const __m128i zero = _mm_setzero_si128(), offset = _mm_set1_epi16(255), half = _mm_set1_epi32(32768);
    const __m128i blueFactors = _mm_set_epi16(29032, 29033, 29032, 29033, 29032, 29033, 29032, 29033);
    const __m128i redFactors = _mm_set_epi16(22970, 22971, 22970, 22971, 22970, 22971, 22970, 22971);
    const __m128i greenFactors = _mm_set_epi16(-23401, -11277, -23401, -11277, -23401, -11277, -23401, -11277);
    const auto rounded = [half](__m128i low, __m128i high) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(low, half), 16),
                               _mm_srai_epi32(_mm_add_epi32(high, half), 16));
    };
    const auto store = [](int16_t* out, __m128i term) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(term, term));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi16(term, term));
    };
    DWORD n = 0;
    for (; n + 8 <= count; n += 8) {
        const __m128i blue = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + n)), zero);
        const __m128i red = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + n)), zero);
        const __m128i tb = _mm_sub_epi16(_mm_add_epi16(blue, blue), offset);
        const __m128i tr = _mm_sub_epi16(_mm_add_epi16(red, red), offset);
        store(terms.blue + 2 * n, rounded(_mm_madd_epi16(_mm_unpacklo_epi16(tb, tb), blueFactors),
                                          _mm_madd_epi16(_mm_unpackhi_epi16(tb, tb), blueFactors)));
        store(terms.red + 2 * n, rounded(_mm_madd_epi16(_mm_unpacklo_epi16(tr, tr), redFactors),
                                         _mm_madd_epi16(_mm_unpackhi_epi16(tr, tr), redFactors)));
        store(terms.green + 2 * n, rounded(_mm_madd_epi16(_mm_unpacklo_epi16(tb, tr), greenFactors),
                                           _mm_madd_epi16(_mm_unpackhi_epi16(tb, tr), greenFactors)));
    }
    return n;
}

// Sixteen pixel words at a time: luma plus term in 16 bits, clamped by the
// unsigned saturating pack exactly as Limited clamps, then the three planes
// interleaved into words. Returns the pixels done.
DWORD PixelWordsWide(const BYTE* y, const ChunkTerms& terms, uint32_t* words, DWORD count) {
    const __m128i zero = _mm_setzero_si128();
    const auto plane = [](__m128i lumaLow, __m128i lumaHigh, const int16_t* term) {
        return _mm_packus_epi16(_mm_add_epi16(lumaLow, _mm_loadu_si128(reinterpret_cast<const __m128i*>(term))),
                                _mm_add_epi16(lumaHigh, _mm_loadu_si128(reinterpret_cast<const __m128i*>(term + 8))));
    };
    DWORD x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        const __m128i low = _mm_unpacklo_epi8(luma, zero), high = _mm_unpackhi_epi8(luma, zero);
        const __m128i blue = plane(low, high, terms.blue + x);
        const __m128i green = plane(low, high, terms.green + x);
        const __m128i red = plane(low, high, terms.red + x);
        const __m128i blueGreenLow = _mm_unpacklo_epi8(blue, green), blueGreenHigh = _mm_unpackhi_epi8(blue, green);
        const __m128i redLow = _mm_unpacklo_epi8(red, zero), redHigh = _mm_unpackhi_epi8(red, zero);
        __m128i* out = reinterpret_cast<__m128i*>(words + x);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(blueGreenLow, redLow));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(blueGreenLow, redLow));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(blueGreenHigh, redHigh));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(blueGreenHigh, redHigh));
    }
    return x;
}

#else

DWORD ChromaTermsWide(const BYTE*, const BYTE*, DWORD, ChunkTerms&) { return 0; }
DWORD PixelWordsWide(const BYTE*, const ChunkTerms&, uint32_t*, DWORD) { return 0; }

#endif

// One row of a chunk as pixel words: blue | green << 8 | red << 16, found
// plane by plane so that every loop vectorises.
inline void PixelWords(const BYTE* y, const ChunkTerms& terms, uint32_t* words, DWORD count) {
    const DWORD done = PixelWordsWide(y, terms, words, count);
    if (done == count) return;
    y += done;
    words += done;
    count -= done;
    BYTE blue[CHUNK], green[CHUNK], red[CHUNK];
    const int16_t* blueTerm = terms.blue + done;
    const int16_t* greenTerm = terms.green + done;
    const int16_t* redTerm = terms.red + done;
    for (DWORD x = 0; x < count; ++x) blue[x] = Limited(y[x], blueTerm[x]);
    for (DWORD x = 0; x < count; ++x) green[x] = Limited(y[x], greenTerm[x]);
    for (DWORD x = 0; x < count; ++x) red[x] = Limited(y[x], redTerm[x]);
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
        for (DWORD n = ChromaTermsWide(cb + first, cr + first, count, terms); n < count; ++n) {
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
