// The image that the viewers and the slide show draw: one place for the
// image, its palette and its size. Whoever shows it owns it through here and
// releases it when the showing window closes.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

struct ViewerImage {
    ImageHandle image;  // already adapted to the display; 0 when none
    HPALETTE palette;   // CreateImagePalette's for the image, or 0
    SHORT width;        // pixels, as the drawing code's 16-bit sizes hold them
    SHORT height;
};

// The one viewer image.
const ViewerImage& TheViewerImage();

// Frees the image and deletes the palette; both become none.
void ReleaseViewerImage();

// Takes `image` (released first) as the viewer image: its palette is made
// and its size recorded. An image wider or taller than 32767 pixels, which
// the 16-bit sizes cannot hold, is freed and refused with 501 (no viewer
// image). 101 for a damaged image, also freed.
ErrorCode AdoptViewerImage(ImageHandle image);

// Whether a display of this depth shows the image only after a reduction:
// displays of 4 or 8 bits per pixel and an image of more bits.
bool ImageNeedsReduction(ImageHandle image, int displayBitsPerPixel);

// Brings a read image to the display: on a display of 4 or 8 bits per pixel
// an image of more bits is reduced, to 4 bits by error diffusion with the
// colour lookup table the main window keeps (or its file), to 8 bits by
// ordered dithering onto the colour cube. `adapted` receives the reduced
// image, or `image` itself when nothing was to be done (then it is the same
// handle); on failure it is 0 and `image` is left to the caller.
ErrorCode AdaptImageToDisplay(HWND progressWindow, ImageHandle image, int displayBitsPerPixel, ImageHandle* adapted);

// Selects and realises a palette in a device context for the guard's life.
class RealizedPalette {
public:
    RealizedPalette(HDC dc, HPALETTE palette) : dc_(dc), old_(palette ? SelectPalette(dc, palette, FALSE) : nullptr) {
        if (palette) RealizePalette(dc);
    }
    ~RealizedPalette() {
        if (old_) SelectPalette(dc_, old_, FALSE);
    }
    RealizedPalette(const RealizedPalette&) = delete;
    RealizedPalette& operator=(const RealizedPalette&) = delete;

private:
    HDC dc_;
    HPALETTE old_;
};

// Hides the mouse cursor over a viewer or the show.
inline void HideCursor() { SetCursor(nullptr); }
