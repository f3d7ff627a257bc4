// Captures a device-dependent bitmap as an ImageHandle through the display
// driver (clipboard bitmaps, metafiles played into a bitmap).
#include <cstring>

#include "thumbkp/formats/image.h"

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
    if (GetObject(bitmap, sizeof shape, &shape) == sizeof shape) {
        BITMAPINFOHEADER header = {};
        header.biSize = 40;
        header.biWidth = shape.bmWidth;
        header.biHeight = shape.bmHeight;
        header.biPlanes = 1;
        header.biBitCount = SupportedDepth(shape.bmPlanes * shape.bmBitsPixel);
        header.biCompression = BI_RGB;
        header.biSizeImage = RowStride(header) * (DWORD)(shape.bmHeight > 0 ? shape.bmHeight : 0);
        header.biClrUsed = header.biClrImportant = FullColorCount(header.biBitCount);
        uint64_t total = 0;
        if (ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, header.biClrUsed, &total)) {
            image = MemAlloc(MEM_FLAGS, (DWORD)total);
            BYTE* block = image ? static_cast<BYTE*>(MemLock(image)) : nullptr;
            if (block) {
                std::memcpy(block, &header, sizeof header);
                HPALETTE previous = SelectPalette(screen, palette, FALSE);
                RealizePalette(screen);
                const int rows = GetDIBits(screen, bitmap, 0, (UINT)header.biHeight, ImageBits(block),
                                           reinterpret_cast<BITMAPINFO*>(block), DIB_RGB_COLORS);
                if (previous) SelectPalette(screen, previous, FALSE);
                if (rows == 0) {
                    MemKill(image);
                    image = nullptr;
                } else {
                    // The driver may have altered the header.
                    std::memcpy(block, &header, sizeof header);
                    MemUnlock(image);
                }
            } else if (image) {
                MemFree(image);
                image = nullptr;
            }
        }
    }
    if (ownedPalette) DeleteObject(palette);
    ReleaseDC(nullptr, screen);
    return image;
}
