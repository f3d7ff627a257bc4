// Captures a device-dependent bitmap as an ImageHandle through the display
// driver (clipboard bitmaps, metafiles played into a bitmap).
#include "thumbkp/formats/bitmaptoimage.h"

#include <cstring>

namespace {

// The depth of the image: the bitmap's planes times bits per pixel, raised to
// the next depth an ImageHandle supports.
WORD SupportedDepth(int depth) {
    if (depth <= 1) return 1;
    if (depth <= 4) return 4;
    if (depth <= 8) return 8;
    return 24;
}

// A palette made from the display's current 256 system entries, or the stock
// default palette; `owned` says whether it must be deleted.
HPALETTE ChooseDisplayPalette(HDC screen, bool* owned) {
    *owned = false;
    if (GetDeviceCaps(screen, SIZEPALETTE) != 256) return static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } logical;
    logical.version = 0x300;
    logical.count = 256;
    GetSystemPaletteEntries(screen, 0, 256, logical.entries);
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
    if (!palette) return static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    *owned = true;
    return palette;
}

}  // namespace

ImageHandle BitmapToImage(HBITMAP bitmap, HPALETTE palette) {
    if (!bitmap) return nullptr;
    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    bool ownedPalette = false;
    if (!palette) palette = ChooseDisplayPalette(screen, &ownedPalette);

    ImageHandle image = nullptr;
    BITMAP shape;
    ImageBuilder builder;
    if (GetObject(bitmap, sizeof shape, &shape) == sizeof shape &&
        builder.Create(shape.bmWidth, shape.bmHeight, SupportedDepth(shape.bmPlanes * shape.bmBitsPixel),
                       ERR_OUT_OF_MEMORY) == ERR_NONE) {
        const BITMAPINFOHEADER header = *builder.header();
        HPALETTE previous = SelectPalette(screen, palette, FALSE);
        RealizePalette(screen);
        const int rows = GetDIBits(screen, bitmap, 0, (UINT)header.biHeight, builder.bits(),
                                   reinterpret_cast<BITMAPINFO*>(builder.block()), DIB_RGB_COLORS);
        if (previous) SelectPalette(screen, previous, FALSE);
        if (rows != 0) {
            // The driver may have altered the header.
            *builder.header() = header;
            image = builder.Deliver();
        }
    }
    if (ownedPalette) DeleteObject(palette);
    ReleaseDC(nullptr, screen);
    return image;
}
