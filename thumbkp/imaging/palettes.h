// The fixed palettes of thumbnails, the display and the dithering, and the
// nearest-colour search that error diffusion and the colour lookup file use.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

// The colour cube: entry 36 b + 6 g + r (levels 0..5) holds red r x 51,
// green g x 51, blue b x 51; entries 216 to 255 are black.
const RGBQUAD* ColorCubePalette();  // 256 entries, blue, green, red, 0

// The 16 colours that 4-bit results carry in their colour table, and the 16
// that error diffusion measures its errors against (the dark colours at 170,
// the bright ones lifted off zero by 53).
const RGBQUAD* SixteenColorOutputPalette();
const RGBQUAD* SixteenColorMatchingPalette();

// The 256-entry palette with which 24-bit images are shown on a palette
// display: red (i mod 8) x 32, green ((i div 8) mod 8) x 32, blue (i div 64) x 64.
RGBQUAD DisplayCubeColor(int index);

// A 15-bit colour: 5 bits per component, red highest.
inline DWORD ColorKey15(DWORD red, DWORD green, DWORD blue) {
    return (red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3);
}

// Size in entries of the nearest-colour cache and the colour lookup file.
constexpr DWORD COLOR_KEY_COUNT = 32768;
// A cache entry that holds no answer yet.
constexpr WORD NEAREST_COLOR_UNKNOWN = 0x8000;

// The palette that one call searches, and its cache of answers per 15-bit
// colour (COLOR_KEY_COUNT entries, all NEAREST_COLOR_UNKNOWN at the start).
struct NearestColorSearch {
    const RGBQUAD* palette;
    DWORD entries;  // 16 or 256
    WORD* cache;
};

// The palette entry nearest to the colour by squared distance; among equally
// near entries the highest index wins. The first colour that falls on a
// 15-bit key fixes the answer for every later colour with that key.
BYTE FindNearestColor(NearestColorSearch& search, DWORD red, DWORD green, DWORD blue);

// Fills `table` (COLOR_KEY_COUNT bytes) with what the colour lookup file
// holds: for every 15-bit key, the nearest colour of the 16-colour matching
// palette to the key's components times 8.
void BuildColorLookupTable(BYTE* table);

// Reads the colour lookup file at `path` (the file BuildColorLookupTable's
// table was written to) into `table`, COLOR_KEY_COUNT bytes: ERR_DATA_FILE
// when it cannot be opened, ERR_READ_FILE when it is shorter (the rest of the
// table is then zero). Without a table it only makes sure the file opens.
ErrorCode ReadColorLookupTable(const char* path, BYTE* table);
