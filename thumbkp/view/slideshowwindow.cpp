// The slide show's window: black, no cursor, the viewer image centred.
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/imaging/greyscale.h"
#include "thumbkp/view/slideshow.h"
#include "thumbkp/view/viewcommands.h"
#include "thumbkp/view/viewerimage.h"

namespace {

// The image centred; one larger than the client shows its top-left part.
// The palette is made for this paint and deleted afterwards.
void PaintCentred(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const ViewerImage& viewer = TheViewerImage();
    if (viewer.image) {
        RECT client;
        GetClientRect(window, &client);
        const LONG drawnWidth = viewer.width < client.right ? viewer.width : client.right;
        const LONG drawnHeight = viewer.height < client.bottom ? viewer.height : client.bottom;
        HPALETTE palette = CreateImagePalette(viewer.image);
        {
            RealizedPalette realized(dc, palette);
            MemLockGuard lock(viewer.image);
            if (lock) {
                const BITMAPINFOHEADER* header = ImageHeader(lock.get());
                // The source rectangle of a bottom-up DIB counts from its bottom row.
                StretchDIBits(dc, (client.right - drawnWidth) / 2, (client.bottom - drawnHeight) / 2, drawnWidth,
                              drawnHeight, 0, viewer.height - drawnHeight, drawnWidth, drawnHeight,
                              ImageBits(lock.get()), reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS,
                              SRCCOPY);
            }
        }
        if (palette) DeleteObject(palette);
    }
    EndPaint(window, &paint);
}

void TakeKey(HWND window, WPARAM key) {
    // ESC ends a read in progress; its release ends the show's wait.
    if (key == VK_ESCAPE) PostMessage(GetParent(window), WMU_ABORT, 0, 0);
    if (key == VK_SPACE) TheSlideShowFlags().spacePressed = true;
}

}  // namespace

extern "C" LRESULT CALLBACK SLIDESHOWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
    case WM_MOUSEMOVE:
        HideCursor();
        return 0;
    case WM_PAINT:
        PaintCentred(window);
        return 0;
    case WM_KEYDOWN:
        TakeKey(window, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        TheSlideShowFlags().buttonPressed = true;
        return 0;
    case WM_CLOSE:
        // Alt+F4 would destroy the window under the running show: ESC ends it.
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
