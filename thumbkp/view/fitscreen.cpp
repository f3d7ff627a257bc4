// The fitted viewer: the whole image scaled to the largest size that fits the
// screen, proportions kept, drawn from the top-left corner.
#include "thumbkp/base/memory.h"
#include "thumbkp/imaging/resize.h"
#include "thumbkp/view/viewcommands.h"
#include "thumbkp/view/viewerimage.h"
#include "thumbkp/view/viewersizes.h"

namespace {

// Scales the image afresh on each paint and keeps no copy, hence the wait cursor. With no image
// nothing is drawn, but BeginPaint and EndPaint still validate the window.
void PaintFitted(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const ViewerImage& viewer = TheViewerImage();
    if (viewer.image) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        const SIZE fitted = FittedSize(viewer.width, viewer.height, GetSystemMetrics(SM_CXSCREEN),
                                       GetSystemMetrics(SM_CYSCREEN));
        // Without memory for the scaled copy the screen stays black.
        MemOwner scaled(ResizeImageRect(window, viewer.image, 0, 0, viewer.width, viewer.height, fitted.cx, fitted.cy));
        if (scaled) {
            MemLockGuard lock(scaled.get());
            // The lock is declared after `scaled`, so it is released before the copy is freed.
            if (lock) {
                // The palette has to be in place before the pixels are drawn, so that their
                // colours are matched against it.
                RealizedPalette palette(dc, viewer.palette);
                const BITMAPINFOHEADER* header = ImageHeader(lock.get());
                // Source and target sizes are equal, both from the copy's own header, so nothing
                // is stretched a second time here.
                StretchDIBits(dc, 0, 0, header->biWidth, header->biHeight, 0, 0, header->biWidth, header->biHeight,
                              ImageBits(lock.get()), reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS,
                              SRCCOPY);
            }
        }
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
    }
    EndPaint(window, &paint);
}

}  // namespace

extern "C" LRESULT CALLBACK FITFULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
    case WM_MOUSEMOVE:
        HideCursor();
        return 0;
    case WM_PAINT:
        PaintFitted(window);
        return 0;
    // Any key or any of these mouse buttons closes the viewer. WM_SYSKEYDOWN is included so that
    // Alt combinations and F10 do so too.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        CloseViewer(window);
        return 0;
    case WM_DESTROY:
        // Released here rather than on the key press, so the image goes however the window is
        // destroyed.
        ReleaseViewerImage();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
