/*
 * Collects the colours an image is to be shown with and, on Windows, builds a GDI palette from
 * them. Images of 24 bits get the fixed display cube, others their own colour table; a count of 0
 * means there is nothing to build from.
 */
#include <cstring>

#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/imagerows.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/base/memory.h"

using namespace imaging;

DWORD ImagePaletteColors(ImageHandle image, RGBQUAD* colors) {
    if (!image) return 0;
    MemLockGuard lock(image);
    if (!lock) return 0;
    BYTE* block = lock.as<BYTE>();
    if (!IsUsableImage(image, block)) return 0;
    const BITMAPINFOHEADER* header = ImageHeader(block);
    if (header->biBitCount == 24) {
        for (int i = 0; i < 256; ++i) colors[i] = DisplayCubeColor(i);
        return 256;
    }
    // IsUsableImage has capped biClrUsed at 256, so the copy fits a caller's array of 256 entries.
    std::memcpy(colors, ImageColors(block), 4 * size_t(header->biClrUsed));
    return header->biClrUsed;
}

#ifdef _WIN32
HPALETTE CreateImagePalette(ImageHandle image) {
    RGBQUAD colors[256];
    const DWORD count = ImagePaletteColors(image, colors);
    if (count == 0) return nullptr;
    // Laid out like LOGPALETTE, whose own array is declared with a single entry, but with room for
    // 256.
    struct {
        WORD version;
        WORD entries;
        PALETTEENTRY colors[256];
    } palette;
    palette.version = 0x300;
    palette.entries = WORD(count);
    for (DWORD i = 0; i < count; ++i)
        palette.colors[i] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette));
}
#endif
