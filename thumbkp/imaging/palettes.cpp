/*
 * Supplies the fixed palettes and finds the palette entry nearest to a colour. Searches go through
 * a cache indexed by 15-bit colour that the caller provides and fills with NEAREST_COLOR_UNKNOWN
 * beforehand. BuildColorLookupTable runs that search once per key over the matching palette to
 * produce the lookup table's contents.
 */
#include "thumbkp/imaging/palettes.h"

namespace {

struct CubeTable {
    RGBQUAD entries[256] = {};
    constexpr CubeTable() {
        // Red varies fastest: entry 215 gives levels 5, 5 and 5, which is white, and entry 6 is
        // green 51 alone.
        for (int n = 0; n < 216; ++n) {
            entries[n].rgbRed = BYTE((n % 6) * 51);
            entries[n].rgbGreen = BYTE(((n / 6) % 6) * 51);
            entries[n].rgbBlue = BYTE((n / 36) * 51);
            entries[n].rgbReserved = 0;
        }
    }
};
constexpr CubeTable colorCube;

#define QUAD(red, green, blue) {blue, green, red, 0}
constexpr RGBQUAD outputPalette[16] = {
    QUAD(0, 0, 0),       QUAD(191, 0, 0),     QUAD(0, 191, 0),     QUAD(191, 191, 0),
    QUAD(0, 0, 191),     QUAD(191, 0, 191),   QUAD(0, 191, 191),   QUAD(192, 192, 192),
    QUAD(128, 128, 128), QUAD(255, 0, 0),     QUAD(0, 255, 0),     QUAD(255, 255, 0),
    QUAD(0, 0, 255),     QUAD(255, 0, 255),   QUAD(0, 255, 255),   QUAD(255, 255, 255),
};
// Keeps the order of outputPalette, so an index found here can be stored in a 4-bit result: entry
// 9 is (255, 53, 53) here and (255, 0, 0) there.
constexpr RGBQUAD matchingPalette[16] = {
    QUAD(0, 0, 0),       QUAD(170, 0, 0),     QUAD(0, 170, 0),     QUAD(170, 170, 0),
    QUAD(0, 0, 170),     QUAD(170, 0, 170),   QUAD(0, 170, 170),   QUAD(192, 192, 192),
    QUAD(128, 128, 128), QUAD(255, 53, 53),   QUAD(53, 255, 53),   QUAD(255, 255, 53),
    QUAD(53, 53, 255),   QUAD(255, 53, 255),  QUAD(53, 255, 255),  QUAD(255, 255, 255),
};
#undef QUAD

}  // namespace

const RGBQUAD* ColorCubePalette() { return colorCube.entries; }
const RGBQUAD* SixteenColorOutputPalette() { return outputPalette; }
const RGBQUAD* SixteenColorMatchingPalette() { return matchingPalette; }

RGBQUAD DisplayCubeColor(int index) {
    RGBQUAD color;
    color.rgbRed = BYTE((index % 8) * 32);
    color.rgbGreen = BYTE(((index / 8) % 8) * 32);
    color.rgbBlue = BYTE((index / 64) * 64);
    color.rgbReserved = 0;
    return color;
}

BYTE FindNearestColor(NearestColorSearch& search, DWORD red, DWORD green, DWORD blue) {
    const DWORD key = ColorKey15(red, green, blue);
    if (search.cache[key] != NEAREST_COLOR_UNKNOWN) return BYTE(search.cache[key]);
    DWORD best = 0;
    // Larger than any squared distance between 8-bit colours (3 x 255 x 255 = 195075), so the
    // first entry is accepted.
    DWORD bestDistance = 0xFFFFFFFFu;
    for (DWORD i = 0; i < search.entries; ++i) {
        const RGBQUAD& entry = search.palette[i];
        const int32_t dg = int32_t(entry.rgbGreen) - int32_t(green);
        const int32_t db = int32_t(entry.rgbBlue) - int32_t(blue);
        const int32_t dr = int32_t(entry.rgbRed) - int32_t(red);
        const DWORD distance = DWORD(dg * dg + db * db + dr * dr);
        // "Less than or equal": the last of equally near entries wins.
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    search.cache[key] = WORD(best);
    return BYTE(best);
}

void BuildColorLookupTable(BYTE* table) {
    // Static because 32768 entries of two bytes are 64 KB, a lot for the stack; it is reset on
    // each call.
    static WORD cache[COLOR_KEY_COUNT];
    for (DWORD key = 0; key < COLOR_KEY_COUNT; ++key) cache[key] = NEAREST_COLOR_UNKNOWN;
    NearestColorSearch search = {SixteenColorMatchingPalette(), 16, cache};
    for (DWORD key = 0; key < COLOR_KEY_COUNT; ++key) {
        const DWORD red = (key >> 10) & 31, green = (key >> 5) & 31, blue = key & 31;
        // Times 8 undoes the shift in ColorKey15, so each key is searched with its own slot: key
        // 32767 becomes (248, 248, 248) and finds white, entry 15.
        table[key] = FindNearestColor(search, red * 8, green * 8, blue * 8);
    }
}
