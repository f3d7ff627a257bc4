// The 1:1 viewer: the image pixel for pixel from the screen's top-left
// corner, scrolled with the cursor keys over an image larger than the screen.
#include <cstring>

#include "thumbkp/base/application.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/view/viewcommands.h"
#include "thumbkp/view/viewerimage.h"

namespace {

// The scroll offset (window pixel x, y shows image pixel x + left, y + top,
// rows counted from the picture's top) and the client size taken at creation.
struct ScrollState {
    LONG left;
    LONG top;
    LONG clientWidth;
    LONG clientHeight;
};
ScrollState scroll = {};

enum ScrollAxis { VERTICAL, HORIZONTAL };
struct ScrollKey {
    WPARAM key;
    ScrollAxis axis;
    LONG step;
};
constexpr ScrollKey scrollKeys[] = {
    {VK_PRIOR, VERTICAL, -20}, {VK_NEXT, VERTICAL, 20},  {VK_UP, VERTICAL, -1},     {VK_DOWN, VERTICAL, 1},
    {VK_HOME, HORIZONTAL, -20}, {VK_END, HORIZONTAL, 20}, {VK_LEFT, HORIZONTAL, -1}, {VK_RIGHT, HORIZONTAL, 1},
};

const ScrollKey* FindScrollKey(WPARAM key) {
    for (const ScrollKey& entry : scrollKeys)
        if (entry.key == key) return &entry;
    return nullptr;
}

void StartViewer(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    scroll = {0, 0, client.right, client.bottom};
    HideCursor();
}

// The part of the image under `area` (window coordinates): the picture's
// columns [firstColumn, endColumn) and rows from the top [firstRow, endRow).
struct VisiblePart {
    LONG firstColumn, endColumn, firstRow, endRow;
    bool empty() const { return firstColumn >= endColumn || firstRow >= endRow; }
};

VisiblePart PartUnder(const RECT& area, const ViewerImage& viewer) {
    VisiblePart part;
    part.firstColumn = area.left + scroll.left;
    part.endColumn = area.right + scroll.left;
    part.firstRow = area.top + scroll.top;
    part.endRow = area.bottom + scroll.top;
    if (part.firstColumn < 0) part.firstColumn = 0;
    if (part.firstRow < 0) part.firstRow = 0;
    if (part.endColumn > viewer.width) part.endColumn = viewer.width;
    if (part.endRow > viewer.height) part.endRow = viewer.height;
    return part;
}

// Copies the rows and bytes of `part` into a temporary DIB and draws it at
// `at`. Rows start at the byte that holds the first visible pixel; in 1- and
// 4-bit images that pixel may sit inside its byte, and drawing starts there.
void DrawPart(HDC dc, POINT at, const VisiblePart& part, const ViewerImage& viewer) {
    MemLockGuard lock(viewer.image);
    if (!lock) return;
    const BITMAPINFOHEADER& header = *ImageHeader(lock.get());
    const unsigned bits = header.biBitCount;
    const LONG pixelsPerByte = bits < 8 ? (LONG)(8 / bits) : 1;
    const LONG firstByte = bits < 8 ? part.firstColumn / pixelsPerByte : part.firstColumn * (LONG)(bits / 8);
    const LONG skipped = bits < 8 ? part.firstColumn % pixelsPerByte : 0;
    const LONG drawnWidth = part.endColumn - part.firstColumn;
    const LONG rows = part.endRow - part.firstRow;
    const LONG temporaryWidth = drawnWidth + skipped;

    const DWORD sourceStride = RowStride(header);
    const DWORD stride = (DWORD)RowStride64(temporaryWidth, bits);
    DWORD copied = sourceStride - (DWORD)firstByte;
    if (copied > stride) copied = stride;
    const size_t tableBytes = ImageBitsOffset(header);
    ImageBuilder temporary;
    if (temporary.Allocate((uint64_t)tableBytes + (uint64_t)stride * (uint64_t)rows) != ERR_NONE) return;
    std::memcpy(temporary.block(), lock.get(), tableBytes);
    BITMAPINFOHEADER* copy = temporary.header();
    copy->biWidth = temporaryWidth;
    copy->biHeight = rows;
    copy->biSizeImage = stride * (DWORD)rows;
    // Storage is bottom-up: the part's bottom row is storage row height - endRow.
    const DWORD firstStorageRow = (DWORD)(viewer.height - part.endRow);
    for (LONG row = 0; row < rows; ++row)
        std::memcpy(temporary.bits() + (size_t)row * stride,
                    ImageRow(lock.get(), firstStorageRow + (DWORD)row) + firstByte, copied);
    lock.Release();

    RealizedPalette palette(dc, viewer.palette);
    StretchDIBits(dc, at.x, at.y, drawnWidth, rows, skipped, 0, drawnWidth, rows, temporary.bits(),
                  reinterpret_cast<const BITMAPINFO*>(temporary.header()), DIB_RGB_COLORS, SRCCOPY);
}

void PaintAtOneToOne(HWND window) {
    const ViewerImage& viewer = TheViewerImage();
    if (!viewer.image) {
        // A viewer without an image closes itself.
        ValidateRect(window, nullptr);
        PostMessage(window, WM_LBUTTONDOWN, 0, 0);
        return;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const VisiblePart part = PartUnder(paint.rcPaint, viewer);
    if (!part.empty())
        DrawPart(dc, POINT{part.firstColumn - scroll.left, part.firstRow - scroll.top}, part, viewer);
    EndPaint(window, &paint);
}

// Moves one offset by the key's step within 0..limit and scrolls the window
// contents by as much, painting only the strip uncovered.
void ScrollByKey(HWND window, const ScrollKey& key) {
    const ViewerImage& viewer = TheViewerImage();
    const bool vertical = key.axis == VERTICAL;
    const LONG limit = vertical ? viewer.height - scroll.clientHeight : viewer.width - scroll.clientWidth;
    if (limit <= 0) return;
    LONG& offset = vertical ? scroll.top : scroll.left;
    LONG moved = offset + key.step;
    if (moved < 0) moved = 0;
    if (moved > limit) moved = limit;
    const LONG change = moved - offset;
    if (change == 0) return;
    offset = moved;
    ScrollWindow(window, vertical ? 0 : -change, vertical ? -change : 0, nullptr, nullptr);
    UpdateWindow(window);
}

void TakeKey(HWND window, WPARAM key) {
    if (const ScrollKey* scrollKey = FindScrollKey(key)) {
        ScrollByKey(window, *scrollKey);
        return;
    }
    CloseViewer(window);
}

}  // namespace

void CloseViewer(HWND viewer) {
    EnableWindow(App.mainWindow, TRUE);
    DestroyWindow(viewer);
}

extern "C" LRESULT CALLBACK FULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        StartViewer(window);
        return 0;
    case WM_MOUSEMOVE:
        HideCursor();
        return 0;
    case WM_PAINT:
        PaintAtOneToOne(window);
        return 0;
    case WM_KEYDOWN:
        TakeKey(window, wParam);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        CloseViewer(window);
        return 0;
    case WM_DESTROY:
        ReleaseViewerImage();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
