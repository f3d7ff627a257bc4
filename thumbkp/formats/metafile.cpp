// Playing a metafile into a bitmap of the display.
#include "thumbkp/formats/metafile.h"

#include "thumbkp/base/gdiguards.h"
#include "thumbkp/formats/bitmaptoimage.h"
#include "thumbkp/formats/wmfsizedialog.h"

namespace {

constexpr LONG UNKNOWN_SIZE = 100;

// Plays the metafile into `bitmap` through a memory context whose window and
// viewport both span the bitmap, so that the metafile's own window records
// scale the picture to it.
void PlayIntoBitmap(HDC display, HBITMAP bitmap, LONG width, LONG height, HMETAFILE metafile) {
    CreatedDC memory(CreateCompatibleDC(display));
    if (!memory.get()) return;
    const int saved = SaveDC(memory.get());
    SetMapMode(memory.get(), MM_ANISOTROPIC);
    SetWindowExtEx(memory.get(), width, height, nullptr);
    SetViewportExtEx(memory.get(), width, height, nullptr);
    SetWindowOrgEx(memory.get(), 0, 0, nullptr);
    {
        SelectedObject selected(memory.get(), bitmap);
        RECT whole = {0, 0, width, height};
        FillRect(memory.get(), &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        PlayMetaFile(memory.get(), metafile);
        RestoreDC(memory.get(), saved);
    }
}

}  // namespace

HMETAFILE MetafileFromBits(const BYTE* bits, DWORD size) {
    if (!bits || size == 0) return nullptr;
    return SetMetaFileBitsEx(size, bits);
}

HMETAFILE MetafileFromFile(const char* path) { return GetMetaFileA(path); }

ImageHandle MetafileToImage(HWND owner, HINSTANCE instance, LONG width, LONG height, HMETAFILE metafile,
                            const char* name) {
    if (!metafile) return nullptr;
    if (owner) {
        RunMetafileSizeDialog(owner, instance, &width, &height, name);
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
    }
    if (width <= 0) width = UNKNOWN_SIZE;
    if (height <= 0) height = UNKNOWN_SIZE;
    // A box at few units per inch can ask for more than an image can hold:
    // no display bitmap is made for it.
    uint64_t bytes = 0;
    if (!ComputeImageSize(width, height, 24, 0, &bytes) || CheckImagePixels(width, height) != ERR_NONE) return nullptr;

    CreatedDC display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    if (!display.get()) return nullptr;
    GdiObject bitmap(CreateCompatibleBitmap(display.get(), width, height));
    if (!bitmap.get()) return nullptr;
    PlayIntoBitmap(display.get(), static_cast<HBITMAP>(bitmap.get()), width, height, metafile);
    return BitmapToImage(static_cast<HBITMAP>(bitmap.get()), nullptr);
}
