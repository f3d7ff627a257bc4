/*
 * Holds the one image on show, with its palette and 16-bit size, in a single record that the
 * drawing code reads through a const reference. A freshly read image is first adapted to the
 * display's depth and then adopted. Adopting takes ownership even when it refuses, so the caller
 * must not free the handle afterwards.
 */
#include "thumbkp/view/viewerimage.h"

#include "thumbkp/base/application.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/imaging/reducedepth.h"

namespace {

ViewerImage viewer = {};

constexpr LONG LARGEST_SIDE = 32767;

}  // namespace

const ViewerImage& TheViewerImage() { return viewer; }

void ReleaseViewerImage() {
    if (viewer.image) MemFree(viewer.image);
    if (viewer.palette) DeleteObject(viewer.palette);
    viewer = {};
}

// The old image goes first, so `image` must not be the handle already held, and a refusal leaves
// no viewer image.
ErrorCode AdoptViewerImage(ImageHandle image) {
    ReleaseViewerImage();
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE || header.biWidth <= 0 || header.biHeight <= 0) {
        if (image) MemFree(image);
        return ERR_BAD_ARGUMENT;
    }
    if (header.biWidth > LARGEST_SIDE || header.biHeight > LARGEST_SIDE) {
        MemFree(image);
        return ERR_INCOMPATIBLE_BITMAP;
    }
    viewer.image = image;
    viewer.palette = CreateImagePalette(image);
    viewer.width = (SHORT)header.biWidth;
    viewer.height = (SHORT)header.biHeight;
    return ERR_NONE;
}

bool ImageNeedsReduction(ImageHandle image, int displayBitsPerPixel) {
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) return false;
    const bool paletteDisplay = displayBitsPerPixel == 4 || displayBitsPerPixel == 8;
    return paletteDisplay && header.biBitCount > displayBitsPerPixel;
}

ErrorCode AdaptImageToDisplay(HWND progressWindow, ImageHandle image, int displayBitsPerPixel, ImageHandle* adapted) {
    *adapted = nullptr;
    BITMAPINFOHEADER header;
    RETURN_IF_FAILED(GetImageHeader(image, &header));
    // The same handle comes back here, so a caller compares the two before freeing the one it
    // read.
    if (!ImageNeedsReduction(image, displayBitsPerPixel)) {
        *adapted = image;
        return ERR_NONE;
    }
    if (displayBitsPerPixel == 4)
        return ReduceColorDepth(progressWindow, image, adapted, 4, nullptr, DITHER_ERROR_DIFFUSION,
                                ColorLookupFilePath(), App.colorLookup);
    return ReduceColorDepth(progressWindow, image, adapted, 8, nullptr, DITHER_ORDERED, nullptr);
}
