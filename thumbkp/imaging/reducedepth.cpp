// Colour-depth reduction. Every row is taken from the top of the picture
// down; each source pixel is first expanded to blue, green, red, then either
// thresholded against the ordered-dither table onto the colour cube or
// matched to the working palette with its error diffused to the neighbours.
#include "thumbkp/imaging/reducedepth.h"

#include <cstdio>
#include <cstring>

#include "thumbkp/imaging/dithertables.h"
#include "thumbkp/imaging/imagerows.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"

using namespace imaging;

namespace {

// Expands one stored source row to blue, green, red triples. Palette sources
// read their colours through a full 256-entry table, so an index beyond the
// declared colours reads black instead of past the table.
void ExpandSourceRow(const BYTE* row, DWORD bits, DWORD width, const RGBQUAD* colors, BYTE* out) {
    if (bits == 24) {
        std::memcpy(out, row, size_t(width) * 3);
        return;
    }
    for (DWORD x = 0; x < width; ++x) {
        const RGBQUAD& color = colors[PixelIndex(row, bits, x)];
        out[0] = color.rgbBlue;
        out[1] = color.rgbGreen;
        out[2] = color.rgbRed;
        out += 3;
    }
}

void DitherOrderedRow(const DitherTables& tables, const BYTE* pixels, DWORD width, DWORD rowPhase, BYTE* out) {
    DWORD columnPhase = 0;
    for (DWORD x = 0; x < width; ++x) {
        const BYTE threshold = tables.threshold[columnPhase][rowPhase];
        const BYTE blue = pixels[0], green = pixels[1], red = pixels[2];
        const DWORD blueLevel = tables.level[blue] + (threshold < tables.rest[blue] ? 1 : 0);
        const DWORD greenLevel = tables.level[green] + (threshold < tables.rest[green] ? 1 : 0);
        const DWORD redLevel = tables.level[red] + (threshold < tables.rest[red] ? 1 : 0);
        out[x] = BYTE(36 * blueLevel + 6 * greenLevel + redLevel);
        pixels += 3;
        columnPhase = (columnPhase + 1) & 15;
    }
}

// The state of error diffusion across rows. Each error row has width + 2
// cells of blue, green, red; cell c belongs to pixel c - 1.
struct Diffusion {
    const DitherTables* tables;
    const RGBQUAD* palette;   // the working palette
    const BYTE* lookup;       // the colour lookup file's table, or none
    NearestColorSearch search;
    int16_t* current;
    int16_t* next;
    DWORD width;
    DWORD targetBits;
};

inline int ClampComponent(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

void DiffuseRow(Diffusion& state, const BYTE* pixels, BYTE* out) {
    const DitherTables& tables = *state.tables;
    const DWORD cells = 3 * (state.width + 2);
    std::memcpy(state.current, state.next, sizeof(int16_t) * cells);
    state.next[3] = state.next[4] = state.next[5] = 0;
    int carried[3] = {0, 0, 0};
    int16_t* current = state.current;
    int16_t* next = state.next;
    for (DWORD x = 0; x < state.width; ++x) {
        int value[3];
        for (int c = 0; c < 3; ++c) {
            const int error = (3 * (carried[c] + current[3 * (x + 1) + c])) >> 2;
            value[c] = ClampComponent(pixels[c] + error);
        }
        const int blue = value[0], green = value[1], red = value[2];
        BYTE index;
        if (state.lookup)
            // A damaged lookup file can hold any byte; only 16 colours exist.
            index = state.lookup[ColorKey15(red, green, blue)] & 15;
        else
            index = FindNearestColor(state.search, red, green, blue);
        if (state.targetBits == 8)
            out[x] = index;
        else if (x & 1)
            out[x >> 1] |= index;
        else
            out[x >> 1] = BYTE(index << 4);

        const RGBQUAD& chosen = state.palette[index];
        const int chosenComponent[3] = {chosen.rgbBlue, chosen.rgbGreen, chosen.rgbRed};
        for (int c = 0; c < 3; ++c) {
            const int slot = value[c] - chosenComponent[c] + 255;
            carried[c] = tables.split7[slot];
            next[3 * x + c] = int16_t(next[3 * x + c] + tables.split3[slot]);
            next[3 * (x + 1) + c] = int16_t(next[3 * (x + 1) + c] + tables.split5[slot]);
            next[3 * (x + 2) + c] = tables.split1[slot];
        }
        pixels += 3;
    }
}

}  // namespace

ErrorCode ReduceColorDepth(HWND progressWindow, ImageHandle image, ImageHandle* reduced, int targetBits,
                           const RGBQUAD* palette, int method, const char* lookupFilePath,
                           const BYTE* lookupTable) {
    DitherTables tables;
    BuildDitherTables(tables);
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 0, 0);

    if (!reduced) return ERR_BAD_ARGUMENT;
    *reduced = nullptr;
    if (!image || (targetBits != 4 && targetBits != 8)) return ERR_BAD_ARGUMENT;
    if (method != DITHER_ORDERED && method != DITHER_ERROR_DIFFUSION) return ERR_BAD_ARGUMENT;
    // Ordered dithering writes colour-cube indices: only to 8 bits, and only
    // with the cube as the result's colour table.
    if (method == DITHER_ORDERED && (targetBits != 8 || palette)) return ERR_BAD_ARGUMENT;

    MemLockGuard sourceLock(image);
    if (!sourceLock) return ERR_BAD_ARGUMENT;
    BYTE* source = sourceLock.as<BYTE>();
    const BITMAPINFOHEADER* sourceHeader = ImageHeader(source);
    if (!IsUsableImage(image, source) || sourceHeader->biBitCount < 4) return ERR_BAD_ARGUMENT;

    const DWORD width = DWORD(sourceHeader->biWidth);
    const DWORD height = DWORD(sourceHeader->biHeight);
    const DWORD sourceBits = sourceHeader->biBitCount;
    const DWORD sourceStride = DWORD(RowStride64(width, sourceBits));
    const uint64_t resultStride = RowStride64(width, targetBits);
    const DWORD paletteSize = DWORD(1) << targetBits;
    if (6 * uint64_t(width) + 12 > 0xFFFFFFFFu) return ERR_OUT_OF_MEMORY;

    // The source's colours through a full table (black beyond its entries).
    RGBQUAD sourceColors[256] = {};
    if (sourceBits <= 8) std::memcpy(sourceColors, ImageColors(source), 4 * size_t(sourceHeader->biClrUsed));

    ImageBuilder result;
    RETURN_IF_FAILED(result.Create(LONG(width), LONG(height), WORD(targetBits), ERR_OUT_OF_MEMORY));
    BYTE* resultBlock = result.block();

    // The result's colour table, and the working palette the errors are measured against.
    RGBQUAD* resultColors = ImageColors(resultBlock);
    RGBQUAD working[256];
    if (palette) {
        std::memcpy(working, palette, 4 * size_t(paletteSize));
        for (DWORD i = 0; i < paletteSize; ++i) working[i].rgbReserved = 0;
        std::memcpy(resultColors, working, 4 * size_t(paletteSize));
    } else if (targetBits == 4) {
        std::memcpy(resultColors, SixteenColorOutputPalette(), 4 * 16);
        std::memcpy(working, SixteenColorMatchingPalette(), 4 * 16);
    } else {
        std::memcpy(resultColors, ColorCubePalette(), 4 * 256);
        std::memcpy(working, ColorCubePalette(), 4 * 256);
    }

    Diffusion state = {};
    state.tables = &tables;
    state.palette = working;
    state.width = width;
    state.targetBits = DWORD(targetBits);
    // The lookup file's table, or the nearest-colour cache.
    WorkBuffer lookup;
    const bool diffusing = method == DITHER_ERROR_DIFFUSION;
    if (diffusing && targetBits == 4 && !palette && lookupTable) {
        // The caller holds the table already: no buffer, no file.
        state.lookup = lookupTable;
    } else if (diffusing && targetBits == 4 && !palette && lookupFilePath) {
        RETURN_IF_FAILED(lookup.Allocate(COLOR_KEY_COUNT));
        BYTE* table = lookup.data();
        RETURN_IF_FAILED(ReadColorLookupTable(lookupFilePath, table));
        state.lookup = table;
    } else if (diffusing) {
        // Without the lookup file every colour is matched by search, once per 15-bit key.
        RETURN_IF_FAILED(lookup.Allocate(DWORD(COLOR_KEY_COUNT * sizeof(WORD))));
        WORD* cache = lookup.as<WORD>();
        for (DWORD key = 0; key < COLOR_KEY_COUNT; ++key) cache[key] = NEAREST_COLOR_UNKNOWN;
        state.search = {working, paletteSize, cache};
    }

    const DWORD errorRowSize = 6 * width + 12;
    WorkBuffer currentErrors, nextErrors, sourceRow, resultRow;
    RETURN_IF_FAILED(currentErrors.Allocate(errorRowSize));
    RETURN_IF_FAILED(nextErrors.Allocate(errorRowSize));
    RETURN_IF_FAILED(sourceRow.Allocate(3 * width));
    RETURN_IF_FAILED(resultRow.Allocate(DWORD(resultStride)));
    state.current = currentErrors.as<int16_t>();
    state.next = nextErrors.as<int16_t>();

    const BYTE* sourceBitsStart = ImageBits(source);
    BYTE* resultBitsStart = ImageBits(resultBlock);
    BYTE* pixels = sourceRow.data();
    BYTE* out = resultRow.data();
    for (DWORD y = height; y-- > 0;) {
        if (progressWindow) {
            RETURN_IF_FAILED(PumpMessages());
            SendMessage(progressWindow, SBM_PROGRESS, ProgressPercent(height - y, height), 0);
        }
        ExpandSourceRow(sourceBitsStart + uint64_t(y) * sourceStride, sourceBits, width, sourceColors, pixels);
        if (diffusing)
            DiffuseRow(state, pixels, out);
        else
            DitherOrderedRow(tables, pixels, width, y & 15, out);
        std::memcpy(resultBitsStart + uint64_t(y) * resultStride, out, size_t(resultStride));
    }
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);

    result.Deliver(reduced);
    return ERR_NONE;
}
