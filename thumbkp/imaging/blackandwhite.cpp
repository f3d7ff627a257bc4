/*
 * Turns a 4-, 8- or 24-bit image into a new 1-bit one. A 24-bit source is first swapped for its
 * grey copy, so that the rest can work from a colour table. That table becomes a list of tone
 * values, which LoadRow uses to unpack rows into byte buffers. The main loop then picks black or
 * white pixel by pixel and lets Spread pass the error on to pixels not yet decided. Rows run from
 * the last stored to the first, which is top to bottom in a bottom-up bitmap.
 */
#include "thumbkp/imaging/blackandwhite.h"

#include <cstring>

#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/imagerows.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"

using namespace imaging;

// Indexed by grey level 0 to 255, with results from 1 to 254. Levels up to 38 give 1 and levels
// from 212 give 254; in between the curve never falls, and 128 gives 89.
const BYTE BLACK_AND_WHITE_TONE_CURVE[256] = {
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,
    11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,
    27,  28,  29,  30,  31,  32,  32,  33,  34,  35,  35,  36,  37,  39,  39,  40,
    41,  42,  43,  44,  45,  46,  47,  47,  48,  49,  50,  51,  52,  53,  54,  55,
    56,  57,  58,  58,  59,  60,  62,  62,  63,  64,  65,  66,  67,  68,  69,  70,
    71,  72,  73,  74,  75,  76,  77,  78,  80,  81,  82,  83,  85,  86,  87,  88,
    89,  90,  91,  93,  94,  95,  96,  97,  99,  100, 101, 102, 103, 105, 106, 107,
    108, 110, 112, 114, 115, 116, 118, 120, 122, 124, 126, 128, 130, 132, 134, 136,
    138, 140, 143, 145, 147, 149, 152, 154, 156, 159, 161, 164, 166, 169, 171, 174,
    176, 178, 179, 181, 183, 185, 186, 188, 189, 190, 192, 194, 196, 198, 200, 202,
    204, 206, 208, 210, 212, 214, 217, 219, 221, 224, 227, 230, 232, 235, 237, 239,
    242, 245, 248, 251, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
};

namespace {

void LoadRow(const BYTE* row, DWORD bits, DWORD width, const BYTE* values, BYTE* out) {
    for (DWORD x = 0; x < width; ++x) out[x] = values[PixelIndex(row, bits, x)];
}

// Adds a share of the error to a neighbour, keeping it within low..high.
inline void Spread(BYTE& target, int share, int low, int high) {
    // The sum is formed as an int because it can leave the byte range: 250 + 43 is 293, which a
    // high of 254 cuts to 254. What is cut off is lost, not passed on.
    int value = target + share;
    value = value < low ? low : (value > high ? high : value);
    target = BYTE(value);
}

}  // namespace

ImageHandle ReduceToBlackAndWhite(HWND progressWindow, ImageHandle image) {
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 0, 0);
    if (!image) return nullptr;
    {
        MemLockGuard check(image);
        if (!check || !IsUsableImage(image, check.get()) || ImageHeader(check.get())->biBitCount == 1) return nullptr;
    }

    // A 24-bit image is reduced through its grey copy over the grey ramp.
    MemOwner intermediate;
    HGLOBAL working = image;
    {
        MemLockGuard check(image);
        if (!check) return nullptr;
        if (ImageHeader(check.get())->biBitCount == 24) {
            check.Release();
            intermediate.Reset(ConvertToGreyscale(image));
            if (!intermediate) return nullptr;
            working = intermediate.get();
        }
    }

    // Declared after intermediate, so it is destroyed first and the grey copy is not freed while
    // still locked.
    MemLockGuard sourceLock(working);
    if (!sourceLock) return nullptr;
    BYTE* source = sourceLock.as<BYTE>();
    const BITMAPINFOHEADER* sourceHeader = ImageHeader(source);
    const DWORD width = DWORD(sourceHeader->biWidth), height = DWORD(sourceHeader->biHeight);
    const DWORD bits = sourceHeader->biBitCount;
    const uint64_t stride = RowStride64(width, 1);

    ImageBuilder result;
    if (result.Create(sourceHeader->biWidth, sourceHeader->biHeight, 1, ERR_OUT_OF_MEMORY) != ERR_NONE) return nullptr;
    BYTE* block = result.block();
    RGBQUAD* colors = ImageColors(block);
    colors[0] = {0, 0, 0, 0};
    colors[1] = {255, 255, 255, 0};

    // Curve value per colour-table entry; the threshold lies midway between
    // the darkest and the lightest of them.
    BYTE values[256];
    int low = 255, high = 0;
    const RGBQUAD* table = ImageColors(source);
    for (DWORD i = 0; i < sourceHeader->biClrUsed; ++i) {
        values[i] = BLACK_AND_WHITE_TONE_CURVE[GreyLevel(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue)];
        if (values[i] < low) low = values[i];
        if (values[i] > high) high = values[i];
    }
    // An empty table leaves low at 255 and high at 0, and both then take the curve's first value,
    // 1.
    if (low > high) low = high = BLACK_AND_WHITE_TONE_CURVE[0];
    // Indices beyond the declared table show black.
    for (DWORD i = sourceHeader->biClrUsed; i < 256; ++i) values[i] = BYTE(low);
    const int threshold = (low + high) / 2;

    WorkBuffer rowA, rowB, rowC;
    const bool allocated[3] = {rowA.Allocate(width) == ERR_NONE, rowB.Allocate(width) == ERR_NONE,
                               rowC.Allocate(width) == ERR_NONE};
    if (!allocated[0] || !allocated[1] || !allocated[2]) return nullptr;
    BYTE* current = rowA.data();
    BYTE* below = rowB.data();
    BYTE* spare = rowC.data();

    const BYTE* sourceRows = ImageBits(source);
    const DWORD sourceStride = DWORD(RowStride64(width, bits));
    BYTE* rows = ImageBits(block);
    LoadRow(sourceRows + uint64_t(height - 1) * sourceStride, bits, width, values, current);
    if (height > 1) LoadRow(sourceRows + uint64_t(height - 2) * sourceStride, bits, width, values, below);

    for (DWORD p = height; p-- > 0;) {
        // The row below already carries errors spread into it, so it becomes current as it is;
        // loading it again would lose them. The buffer just finished turns into the spare for the
        // next round, and the old spare takes the next source row.
        if (p != height - 1) {
            BYTE* written = current;
            current = below;
            below = spare;
            spare = written;
            if (p > 0) LoadRow(sourceRows + uint64_t(p - 1) * sourceStride, bits, width, values, below);
        }
        if (progressWindow) {
            if (PumpMessages() == ERR_ABORTED) return nullptr;
            SendMessage(progressWindow, SBM_PROGRESS, ProgressPercent(height - p, height), 0);
        }
        BYTE* out = rows + uint64_t(p) * stride;
        BYTE packed = 0;
        for (DWORD x = 0; x < width; ++x) {
            const int value = current[x];
            int error;
            // With low 1 and high 254 the threshold is 127. A value of 100 turns black with error
            // 99, and passes 43 right, 30 below, 6 below right and 18 below left. A white pixel's
            // error is zero or negative, so it darkens its neighbours.
            if (value > threshold) {
                packed = BYTE((packed << 1) | 1);
                error = value - high;
            } else {
                packed = BYTE(packed << 1);
                error = value - low;
            }
            if ((x & 7) == 7) {
                out[x >> 3] = packed;
                packed = 0;
            }
            // Shares are shifted arithmetically, so negative ones round down.
            if (x + 1 < width) Spread(current[x + 1], (7 * error) >> 4, low, high);
            // At p 0 no row follows and below holds nothing still to be decided, so nothing is
            // spread down.
            if (p > 0) {
                Spread(below[x], (5 * error) >> 4, low, high);
                if (x + 1 < width) Spread(below[x + 1], error >> 4, low, high);
                if (x > 0) Spread(below[x - 1], (3 * error) >> 4, low, high);
            }
        }
        // The leftover pixels are moved up to the high bits, where the leftmost pixel belongs:
        // with width 10, two bits are shifted by 6 into out[1].
        if (width & 7) out[width >> 3] = BYTE(packed << (8 - (width & 7)));
    }
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    return result.Deliver();
}
