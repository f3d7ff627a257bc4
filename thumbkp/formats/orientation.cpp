#include "thumbkp/formats/orientation.h"

#include <cstring>
#include <utility>

namespace {

// Pixels of 1 or 3 bytes, addressed by (x, y) with y counted from the top.
struct Pixels {
    BYTE* bits;
    size_t stride;
    DWORD width;
    DWORD height;
    DWORD bytes;

    explicit Pixels(const ImageBuilder& image)
        : bits(image.bits()),
          stride(RowStride(*image.header())),
          width((DWORD)image.header()->biWidth),
          height((DWORD)image.header()->biHeight),
          bytes(image.header()->biBitCount / 8u) {}
    BYTE* Row(DWORD y) const { return bits + (size_t)(height - 1 - y) * stride; }
};

void SwapPixels(BYTE* a, BYTE* b, DWORD bytes) {
    for (DWORD k = 0; k < bytes; ++k) std::swap(a[k], b[k]);
}

void MirrorRows(const Pixels& pixels) {
    for (DWORD y = 0; y < pixels.height; ++y) {
        BYTE* row = pixels.Row(y);
        for (DWORD left = 0, right = pixels.width - 1; left < right; ++left, --right)
            SwapPixels(row + (size_t)left * pixels.bytes, row + (size_t)right * pixels.bytes, pixels.bytes);
    }
}

void MirrorColumns(const Pixels& pixels) {
    const size_t used = (size_t)pixels.width * pixels.bytes;
    for (DWORD top = 0, bottom = pixels.height - 1; top < bottom; ++top, --bottom) {
        BYTE* a = pixels.Row(top);
        BYTE* b = pixels.Row(bottom);
        for (size_t k = 0; k < used; ++k) std::swap(a[k], b[k]);
    }
}

// Fills the turned picture (width and height swapped) from the stored one:
// upright row y is stored column y (5, 6) or width - 1 - y (7, 8), read from
// its top (5, 8) or its bottom (6, 7). The rows are made in strips, so that
// each stored row is read a strip's width of pixels at a time.
void Turn(const Pixels& from, const Pixels& to, int orientation) {
    constexpr DWORD STRIP = 16;
    const DWORD bytes = from.bytes;
    const bool byColumn = orientation == 5 || orientation == 6;
    const bool fromTop = orientation == 5 || orientation == 8;
    for (DWORD first = 0; first < to.height; first += STRIP) {
        const DWORD count = to.height - first < STRIP ? to.height - first : STRIP;
        // The strip's rows, and where each row's pixels lie in a stored row.
        BYTE* targets[STRIP];
        size_t columns[STRIP];
        for (DWORD n = 0; n < count; ++n) {
            targets[n] = to.Row(first + n);
            columns[n] = (size_t)(byColumn ? first + n : from.width - 1 - (first + n)) * bytes;
        }
        for (DWORD x = 0; x < to.width; ++x) {
            const BYTE* row = from.Row(fromTop ? x : from.height - 1 - x);
            const size_t at = (size_t)x * bytes;
            if (bytes == 1) {
                for (DWORD n = 0; n < count; ++n) targets[n][at] = row[columns[n]];
            } else {
                for (DWORD n = 0; n < count; ++n) {
                    targets[n][at] = row[columns[n]];
                    targets[n][at + 1] = row[columns[n] + 1];
                    targets[n][at + 2] = row[columns[n] + 2];
                }
            }
        }
    }
}

}  // namespace

ErrorCode DeliverUpright(ImageBuilder& image, int orientation, ErrorCode tooLarge, ImageHandle* result) {
    *result = nullptr;
    const Pixels pixels(image);
    const bool knownDepth = pixels.bytes == 1 || pixels.bytes == 3;
    if (!knownDepth || orientation < 2 || orientation > 8) {
        image.Deliver(result);
        return ERR_NONE;
    }
    if (!OrientationSwapsSides(orientation)) {
        if (orientation == 2 || orientation == 3) MirrorRows(pixels);
        if (orientation == 3 || orientation == 4) MirrorColumns(pixels);
        image.Deliver(result);
        return ERR_NONE;
    }
    ImageBuilder turned;
    const ErrorCode made = turned.CreateLike(image.block(), (LONG)pixels.height, (LONG)pixels.width, tooLarge);
    if (made != ERR_NONE) {
        image.Release();
        return made;
    }
    Turn(pixels, Pixels(turned), orientation);
    image.Release();
    turned.Deliver(result);
    return ERR_NONE;
}
