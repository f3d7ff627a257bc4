/*
 * Copies a picture onto a larger canvas in two ways. PlaceOnMacPaintPage fills a fixed 1-bit page
 * with ones and copies byte rows into it, then resets the bits beyond the picture's right edge.
 * AddImageBorder works at the source's own depth and goes pixel by pixel, since a left border can
 * shift the picture within a byte. Both count storage rows from the bottom of the picture.
 */
#include "thumbkp/imaging/canvas.h"

#include <cstring>

#include "thumbkp/imaging/imagerows.h"
#include "thumbkp/base/memory.h"

using namespace imaging;

namespace {

constexpr DWORD PAGE_WIDTH = 576;
constexpr DWORD PAGE_HEIGHT = 720;
// 72 bytes, a multiple of four, so page rows need no padding.
constexpr DWORD PAGE_STRIDE = PAGE_WIDTH / 8;

// For 1 and 4 bits the neighbours in the same byte are kept. The value is cut to the depth: 17
// becomes 1 in a 4-bit image. At 24 bits it is a grey level, repeated in the three bytes.
void PutPixel(BYTE* row, DWORD bits, DWORD x, DWORD value) {
    switch (bits) {
    case 1: {
        const BYTE mask = BYTE(0x80 >> (x & 7));
        row[x >> 3] = BYTE(value & 1 ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        break;
    }
    case 4:
        row[x >> 1] = (x & 1) ? BYTE((row[x >> 1] & 0xF0) | (value & 15)) : BYTE((row[x >> 1] & 0x0F) | (value << 4));
        break;
    case 8: row[x] = BYTE(value); break;
    default:
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = BYTE(value);
        break;
    }
}

DWORD GetPixel(const BYTE* row, DWORD bits, DWORD x) {
    if (bits == 24) return DWORD(row[3 * x]) | DWORD(row[3 * x + 1]) << 8 | DWORD(row[3 * x + 2]) << 16;
    return PixelIndex(row, bits, x);
}

// Takes what GetPixel returns: at 24 bits the three bytes packed in one value, which PutPixel
// would flatten to a grey.
void PutSourcePixel(BYTE* row, DWORD bits, DWORD x, DWORD value) {
    if (bits == 24) {
        row[3 * x] = BYTE(value);
        row[3 * x + 1] = BYTE(value >> 8);
        row[3 * x + 2] = BYTE(value >> 16);
    } else {
        PutPixel(row, bits, x, value);
    }
}

}  // namespace

ImageHandle PlaceOnMacPaintPage(ImageHandle image) {
    if (!image) return nullptr;
    MemLockGuard sourceLock(image);
    if (!sourceLock) return nullptr;
    const BYTE* source = sourceLock.as<BYTE>();
    if (!IsUsableImage(image, source)) return nullptr;
    const BITMAPINFOHEADER* sourceHeader = reinterpret_cast<const BITMAPINFOHEADER*>(source);
    const DWORD width = DWORD(sourceHeader->biWidth), height = DWORD(sourceHeader->biHeight);
    if (sourceHeader->biBitCount != 1 || width > PAGE_WIDTH || height > PAGE_HEIGHT) return nullptr;

    // The page has room for two colour entries; beyond the source's they are black.
    ImageBuilder page;
    if (page.Create(LONG(PAGE_WIDTH), LONG(PAGE_HEIGHT), 1, ERR_OUT_OF_MEMORY) != ERR_NONE) return nullptr;
    std::memcpy(page.colors(), ImageColors(source), 4 * size_t(sourceHeader->biClrUsed < 2 ? sourceHeader->biClrUsed : 2));

    BYTE* rows = page.bits();
    std::memset(rows, 0xFF, PAGE_STRIDE * PAGE_HEIGHT);
    const DWORD sourceStride = DWORD(RowStride64(width, 1));
    const BYTE* sourceRows = ImageBits(source);
    const DWORD wholeBytes = width / 8;
    for (DWORD r = 0; r < height; ++r) {
        // The last stored row is the top of the picture, so the image goes to the end of the page:
        // with height 100, its row 0 lands in page row 620 and row 99 in row 719.
        BYTE* out = rows + (PAGE_HEIGHT - height + r) * PAGE_STRIDE;
        std::memcpy(out, sourceRows + uint64_t(r) * sourceStride, sourceStride);
        // The source's padding is page background again.
        DWORD first = wholeBytes;
        // With width 10, byte 1 holds two picture pixels, and 0x3F sets its other six bits; the
        // loop then fills bytes 2 and 3.
        if (width & 7) {
            out[wholeBytes] |= BYTE(0xFF >> (width & 7));
            ++first;
        }
        for (DWORD i = first; i < sourceStride; ++i) out[i] = 0xFF;
    }
    return page.Deliver();
}

ImageHandle AddImageBorder(ImageHandle image, int top, int bottom, int right, int left, int index) {
    if (!image || top < 0 || bottom < 0 || right < 0 || left < 0) return nullptr;
    MemLockGuard sourceLock(image);
    if (!sourceLock) return nullptr;
    const BYTE* source = sourceLock.as<BYTE>();
    if (!IsUsableImage(image, source)) return nullptr;
    const BITMAPINFOHEADER* sourceHeader = reinterpret_cast<const BITMAPINFOHEADER*>(source);
    const DWORD bits = sourceHeader->biBitCount;
    // Added in 64 bits, so that large borders cannot wrap round before the check against the LONG
    // range.
    const uint64_t width = uint64_t(sourceHeader->biWidth) + DWORD(left) + DWORD(right);
    const uint64_t height = uint64_t(sourceHeader->biHeight) + DWORD(top) + DWORD(bottom);
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return nullptr;
    const uint64_t stride = RowStride64(width, bits);

    ImageBuilder result;
    if (result.CreateLike(source, LONG(width), LONG(height), ERR_OUT_OF_MEMORY) != ERR_NONE) return nullptr;

    const DWORD sourceWidth = DWORD(sourceHeader->biWidth), sourceHeight = DWORD(sourceHeader->biHeight);
    const DWORD sourceStride = DWORD(RowStride64(sourceWidth, bits));
    const BYTE* sourceRows = ImageBits(source);
    BYTE* rows = result.bits();
    // Storage row 0 is the bottom of the picture: `bottom` border rows come first.
    for (uint64_t y = 0; y < height; ++y) {
        BYTE* out = rows + y * stride;
        // With bottom 2 and ten source rows, storage rows 2 to 11 hold the picture; for the others
        // in stays null and the whole row is border.
        const bool pictureRow = y >= DWORD(bottom) && y < DWORD(bottom) + sourceHeight;
        const BYTE* in = pictureRow ? sourceRows + (y - DWORD(bottom)) * sourceStride : nullptr;
        for (DWORD x = 0; x < DWORD(width); ++x) {
            if (in && x >= DWORD(left) && x < DWORD(left) + sourceWidth)
                PutSourcePixel(out, bits, x, GetPixel(in, bits, x - DWORD(left)));
            else
                PutPixel(out, bits, x, DWORD(index));
        }
    }
    return result.Deliver();
}
