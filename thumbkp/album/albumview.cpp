/*
 * Draws the album as a grid and turns mouse, scroll and key input into changes of theAlbum's top
 * and current image. CLIENTPROC routes the window messages: WM_SIZE sets columns, rows and top
 * through LayOut, and Paint, Scroll and HitTest work from them, so a size message has to come
 * before cells can be drawn or hit. The cache holds bitmaps by page index counted from cacheTop,
 * so a change of top is followed by ShiftCacheForTop before the next paint. Selection changes set
 * the current image first and repaint afterwards, since PaintCell reads it to choose the
 * highlight.
 */
#include "thumbkp/album/albumview.h"

#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/gdiguards.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/windowcolors.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/resources/resource.h"

namespace {

// A packed bitmap: 40 bytes of header, 1024 of colour table, then the pixels, which start at
// offset 1064.
constexpr DWORD REDUCTION_BUFFER_SIZE = 40 + 256 * 4 + THUMBNAIL_MAX_PIXELS;  // 7464

int columns = 0;
int rows = 0;
// Slot i belongs to image cacheTop + i. The view owns these handles: whoever empties or overwrites
// a slot must delete its bitmap or move it to another slot.
HBITMAP cache[MAXIMUM_CACHED_CELLS] = {};
DWORD cacheTop = 0;

int CacheLimit() {
    // A limit of 0 or less, or one above the array size, means the whole array.
    int limit = App.visibleCellLimit;
    if (limit <= 0 || limit > MAXIMUM_CACHED_CELLS) limit = MAXIMUM_CACHED_CELLS;
    return limit;
}

int CellsPerPage() { return columns * rows; }

int CellX(int column) { return column * CELL_WIDTH + CELL_MARGIN; }
int CellY(int row) { return row * CELL_HEIGHT + CELL_MARGIN; }

RECT InnerArea(int x, int y) { return RECT{x + INNER_LEFT, y + INNER_TOP, x + INNER_RIGHT, y + INNER_BOTTOM}; }

COLORREF SelectionColor() { return RGB(App.selectionRed, App.selectionGreen, App.selectionBlue); }

// Image numbers count from 1, so a top of 0 means that nothing is laid out. With top 7 and a page
// of 6 cells, images 7 to 12 are on the page.
bool IsOnPage(DWORD number) {
    return theAlbum.top != 0 && number >= theAlbum.top && number < theAlbum.top + (DWORD)CellsPerPage();
}

// ---- layout ------------------------------------------------------------

void ComputeScrollState() {
    const DWORD count = theAlbum.count;
    const DWORD page = (DWORD)CellsPerPage();
    if (columns == 0 || page >= count) {
        theAlbum.scrollMaximum = 0;
        theAlbum.scrollPosition = 0;
        return;
    }
    // Counts the rows beyond the first page, rounded up. With 20 images, 3 columns and 2 rows: (20
    // - 6 + 2) / 3 = 5, so the last top is 1 + 5 * 3 = 16 and the last page shows 16 to 20.
    theAlbum.scrollMaximum = (LONG)((count - page + columns - 1) / columns);
    theAlbum.scrollPosition = theAlbum.top == 0 ? 0 : (LONG)((theAlbum.top - 1) / columns);
}

// Starts again from image 1 and moves down row by row, so top is always 1 plus a multiple of the
// new column count, whatever it was under the old width.
void LayOut(HWND window, int width, int height) {
    columns = ColumnsForWidth(width);
    rows = RowsForHeight(height);
    if (columns == 0 || rows == 0) {
        theAlbum.top = 0;
        ShiftCacheForTop(0);
        return;
    }
    // The current image ends up in the first row unless the last page comes first.
    DWORD top = 1;
    // With 20 images in 3 columns and 2 rows, current image 8 stops the loop at top 7. Image 20
    // stops it at top 16, where 16 + 6 passes the count. The cache follows every step; bitmaps
    // pushed past its limit on the way are deleted and built again when painted.
    for (;;) {
        theAlbum.top = top;
        ShiftCacheForTop(top);
        if (theAlbum.current < top + columns) break;
        if (top + (DWORD)CellsPerPage() > theAlbum.count) break;
        top += columns;
    }
    ComputeScrollState();
    SetScrollRange(window, SB_VERT, 0, theAlbum.scrollMaximum, FALSE);
    SetScrollPos(window, SB_VERT, theAlbum.scrollPosition, TRUE);
}

// ---- painting ----------------------------------------------------------

struct ThumbnailView {
    const BITMAPINFOHEADER* header;
    const BYTE* pixels;
};

// A BITMAPINFO with the colour cube as its table.
struct CubeBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// The thumbnail's pixels are indexes into the shared colour cube and its own header is followed
// directly by pixels, so GDI needs this copy with a table attached.
void FillCubeInfo(CubeBitmapInfo& info, const BITMAPINFOHEADER& header) {
    info.header = header;
    info.header.biClrUsed = 256;
    info.header.biClrImportant = 0;
    std::memcpy(info.colors, ColorCubePalette(), sizeof info.colors);
}

// A device bitmap of the thumbnail reduced to the 16 colours by error
// diffusion; 0 when memory or the reduction fails.
HBITMAP BuildSixteenColorBitmap(HDC dc, const ThumbnailView& thumbnail) {
    HGLOBAL temporary = MemAlloc(MEM_FLAGS, REDUCTION_BUFFER_SIZE);
    if (!temporary) return nullptr;
    {
        MemLockGuard lock(temporary);
        if (!lock) {
            MemFree(temporary);
            return nullptr;
        }
        BYTE* block = lock.as<BYTE>();
        BITMAPINFOHEADER header = *thumbnail.header;
        header.biClrUsed = 256;
        std::memcpy(block, &header, sizeof header);
        // The reduction takes a packed bitmap, so the cube goes between header and pixels, where
        // the stored thumbnail has no table.
        std::memcpy(block + 40, ColorCubePalette(), 256 * 4);
        std::memcpy(block + 40 + 256 * 4, thumbnail.pixels, header.biSizeImage);
    }
    // The colour lookup table that start-up read on a 16-colour display; only
    // a display that turned 16-colour later has none, and then the file is read.
    ImageHandle reduced = nullptr;
    const ErrorCode result = ReduceColorDepth(nullptr, temporary, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION,
                                              ColorLookupFilePath(), App.colorLookup);
    MemFree(temporary);
    if (result != ERR_NONE || !reduced) return nullptr;
    HBITMAP bitmap = nullptr;
    {
        MemLockGuard lock(reduced);
        if (lock) {
            const BITMAPINFOHEADER* header = ImageHeader(lock.get());
            bitmap = CreateDIBitmap(dc, header, CBM_INIT, ImageBits(lock.get()),
                                    reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
        }
    }
    MemFree(reduced);
    return bitmap;
}

// Off a 16-colour display GDI does the conversion: the thumbnail's header gives the size of the
// new bitmap, info the colours of the pixel indexes.
HBITMAP BuildCellBitmap(HDC dc, const ThumbnailView& thumbnail) {
    if (DisplayBitsPerPixel() == 4) return BuildSixteenColorBitmap(dc, thumbnail);
    CubeBitmapInfo info;
    FillCubeInfo(info, *thumbnail.header);
    return CreateDIBitmap(dc, thumbnail.header, CBM_INIT, thumbnail.pixels,
                          reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
}

// Light falls from the top left: black outline, dark grey inside the right and bottom edges, white
// inside the left and top ones. LineTo leaves out its end point, which decides the corner pixels
// below.
void DrawCellFrame(HDC dc, int x, int y) {
    const int right = x + FRAME_RIGHT, bottom = y + FRAME_BOTTOM;
    {
        SelectedObject pen(dc, GetStockObject(BLACK_PEN));
        MoveToEx(dc, x, y, nullptr);
        LineTo(dc, right, y);
        LineTo(dc, right, bottom);
        LineTo(dc, x, bottom);
        LineTo(dc, x, y);
    }
    {
        // Declared before the guard that selects it, so it is destroyed after that guard.
        GdiObject grey(CreatePen(PS_SOLID, 1, DARK_GREY));
        SelectedObject pen(dc, grey.get());
        for (int i = 1; i <= BEVEL_WIDTH; ++i) {
            MoveToEx(dc, right - i, y + i, nullptr);
            LineTo(dc, right - i, bottom - i);
            // The end point x + i - 1 is not drawn; the last grey pixel is x + i, and for i = 1
            // the black outline at x stays whole.
            LineTo(dc, x + i - 1, bottom - i);
        }
    }
    SelectedObject pen(dc, GetStockObject(WHITE_PEN));
    for (int i = 1; i <= BEVEL_WIDTH; ++i) {
        MoveToEx(dc, x + i, bottom - i - 1, nullptr);
        LineTo(dc, x + i, y + i);
        LineTo(dc, right - i, y + i);
    }
}

// Black on a light selection colour, white on a dark one (by luminance).
COLORREF CaptionTextColor(COLORREF background) {
    // The weights add up to 1000, so the result stays within 0 to 255. Pure red gives 76 and white
    // text; yellow gives 225 and black text.
    const int luminance = (299 * GetRValue(background) + 587 * GetGValue(background) + 114 * GetBValue(background)) / 1000;
    return luminance >= 128 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

// The file name centred under the thumbnail. A name wider than the cell is
// cut at the inner area's edges, text and band alike, so that nothing is
// drawn outside the cell.
void DrawCaption(HDC dc, int x, int y, DWORD number, bool current) {
    AlbumEntry entry;
    if (!ReadAlbumEntry(number - 1, &entry)) return;
    // Ends the path inside its field before strlen and the name search run over it.
    entry.path[ALBUM_PATH_SIZE - 1] = '\0';
    const char* name = entry.path + FileNameOffset(entry.path);
    const int length = (int)std::strlen(name);
    SelectedObject font(dc, App.statusFont);
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, name, length, &extent);
    const COLORREF background = current ? SelectionColor() : LIGHT_GREY;
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, background);
    SetTextColor(dc, CaptionTextColor(background));
    const RECT inner = InnerArea(x, y);
    const RECT clip = {inner.left, y + CAPTION_TOP, inner.right, inner.bottom};
    // A name 120 pixels wide starts at x + 50 - 60 = x - 10 and is cut at x + 3, the left edge of
    // the clip.
    ExtTextOutA(dc, x + CAPTION_CENTRE - extent.cx / 2, y + CAPTION_TOP, ETO_CLIPPED, &clip, name, (UINT)length,
                nullptr);
}

// Frame, interior, thumbnail and caption of one cell.
void PaintCell(HDC dc, HDC memoryDC, BYTE* buffer, int pageIndex, int x, int y, DWORD number, bool erased) {
    DrawCellFrame(dc, x, y);
    const bool current = number == theAlbum.current;
    RECT inner = InnerArea(x, y);
    // The highlight has to be painted even after an erase, which left light grey. Otherwise the
    // interior is filled here when no erase did it, as after RedrawCell.
    if (current) {
        GdiObject brush(CreateSolidBrush(SelectionColor()));
        FillRect(dc, &inner, (HBRUSH)brush.get());
    } else if (!erased) {
        FillRect(dc, &inner, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    }
    // A thumbnail that cannot be copied leaves the cell with its frame and interior, without
    // picture or caption.
    if (CopyThumbnail(buffer, number - 1) != ERR_NONE) return;
    ThumbnailView thumbnail{reinterpret_cast<const BITMAPINFOHEADER*>(buffer), buffer + 40};
    const int w = thumbnail.header->biWidth;
    // A negative height marks a bitmap stored top-down; the layout needs the number of lines.
    const int h = thumbnail.header->biHeight < 0 ? -thumbnail.header->biHeight : thumbnail.header->biHeight;
    // An 80 x 60 thumbnail lands at x + 10 + 0 and y + 5 + 10.
    const int thumbX = x + THUMBNAIL_AREA_LEFT + (THUMBNAIL_AREA_SIZE - w) / 2;
    const int thumbY = y + THUMBNAIL_AREA_TOP + (THUMBNAIL_AREA_SIZE - h) / 2;
    HBITMAP bitmap = nullptr;
    // Cells past the cache limit have no slot and are drawn straight from the thumbnail's pixels
    // at each paint, as is a cell whose bitmap could not be made on a display of another depth
    // than 16 colours.
    if (pageIndex < CacheLimit()) {
        if (!cache[pageIndex]) cache[pageIndex] = BuildCellBitmap(dc, thumbnail);
        bitmap = cache[pageIndex];
        // A failed 16-colour build leaves the cell without picture and caption.
        if (!bitmap && DisplayBitsPerPixel() == 4) return;
    }
    if (bitmap && memoryDC) {
        SelectedObject selected(memoryDC, bitmap);
        BitBlt(dc, thumbX, thumbY, w, h, memoryDC, 0, 0, SRCCOPY);
    } else {
        CubeBitmapInfo info;
        FillCubeInfo(info, *thumbnail.header);
        SetDIBitsToDevice(dc, thumbX, thumbY, w, h, 0, 0, 0, h, thumbnail.pixels,
                          reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
    }
    DrawCaption(dc, x, y, number, current);
}

void PaintCells(HDC dc, const RECT& paintArea, bool erased) {
    // One buffer serves all the cells: PaintCell copies each thumbnail into it over the one
    // before. Without it no cell is drawn.
    HGLOBAL bufferHandle = MemAlloc(MEM_FLAGS, THUMBNAIL_SLOT_SIZE);
    if (!bufferHandle) return;
    {
        MemLockGuard lock(bufferHandle);
        if (lock) {
            HPALETTE oldPalette = nullptr;
            if (DisplayBitsPerPixel() == 8 && App.displayPalette) {
                oldPalette = SelectPalette(dc, App.displayPalette, FALSE);
                RealizePalette(dc);
            }
            HDC memoryDC = CreateCompatibleDC(dc);
            HPALETTE oldMemoryPalette = nullptr;
            // The memory DC needs the same palette as the window's DC, or BitBlt would map the
            // colours of the cached bitmaps differently.
            if (memoryDC && oldPalette) oldMemoryPalette = SelectPalette(memoryDC, App.displayPalette, FALSE);
            bool done = false;
            for (int r = 0; r < rows && !done; ++r) {
                for (int c = 0; c < columns; ++c) {
                    const int pageIndex = r * columns + c;
                    const DWORD number = theAlbum.top + pageIndex;
                    // The last page may be partly filled: with 20 images and top 16, page index 5
                    // would be image 21, which ends both loops.
                    if (number > theAlbum.count) {
                        done = true;
                        break;
                    }
                    const int x = CellX(c), y = CellY(r);
                    if (x > paintArea.right || x + FRAME_RIGHT < paintArea.left || y > paintArea.bottom ||
                        y + FRAME_BOTTOM < paintArea.top)
                        continue;
                    PaintCell(dc, memoryDC, lock.as<BYTE>(), pageIndex, x, y, number, erased);
                }
            }
            if (memoryDC) {
                if (oldMemoryPalette) SelectPalette(memoryDC, oldMemoryPalette, FALSE);
                DeleteDC(memoryDC);
            }
            if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
        }
    }
    MemFree(bufferHandle);
}

void FillBelowLastRow(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    // With 2 rows the last frame ends at y = 115 + 105 = 220, so the strip starts at 221 and
    // leaves that line alone.
    RECT strip = {0, rows * CELL_HEIGHT + 1, client.right, client.bottom};
    if (strip.top < strip.bottom) FillRect(dc, &strip, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
}

void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (theAlbum.count == 0 || theAlbum.top == 0) {
        EndPaint(window, &paint);
        return;
    }
    // The erase covers the gaps between the cells too; PaintCells is told of it so that it need
    // not fill the interiors again.
    if (paint.fErase) FillRect(dc, &paint.rcPaint, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    // DrawCaption leaves its background mode and colours set in the DC; restoring the saved state
    // undoes that.
    const int saved = SaveDC(dc);
    PaintCells(dc, paint.rcPaint, paint.fErase != FALSE);
    RestoreDC(dc, saved);
    EndPaint(window, &paint);
    // The DC from BeginPaint is clipped to the update region, so the strip below the last row is
    // filled through another one.
    WindowDC windowDC(window);
    if (windowDC.get()) FillBelowLastRow(window, windowDC.get());
}

// ---- scrolling ---------------------------------------------------------

int ScrollDistance(WPARAM request, int thumbPosition) {
    switch (LOWORD(request)) {
    case SB_LINEUP: return -1;
    case SB_LINEDOWN: return 1;
    case SB_PAGEUP: return -rows;
    case SB_PAGEDOWN: return rows;
    case SB_THUMBPOSITION:
        if (thumbPosition >= 0 && thumbPosition <= theAlbum.scrollMaximum)
            return thumbPosition - theAlbum.scrollPosition;
        return 0;
    // SB_THUMBTRACK ends up here too, so the view stays put during a drag of the scroll bar and
    // moves when the thumb is released.
    default: return 0;
    }
}

// The thumb position of a thumb-position request. The message carries only
// the low 16 bits, which read negative or wrap round past 32,767 rows (a
// narrow view of a large album); the scroll bar still holds the whole
// position as its track position while it sends the request. A request that
// did not come from a drag (the track position is then the current position,
// whose low word seldom matches) is taken at its word, as before.
int ThumbPosition(HWND window, WPARAM request) {
    const WORD carried = HIWORD(request);
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    // At row 70000 the message carries 70000 - 65536 = 4464. The track position 70000 has the same
    // low word, so the full 70000 is returned.
    if (GetScrollInfo(window, SB_VERT, &info) && LOWORD(info.nTrackPos) == carried) return info.nTrackPos;
    return (short)carried;
}

void Scroll(HWND window, WPARAM request) {
    const int thumb = LOWORD(request) == SB_THUMBPOSITION ? ThumbPosition(window, request) : 0;
    int d = ScrollDistance(request, thumb);
    const LONG m = theAlbum.scrollMaximum, p = theAlbum.scrollPosition;
    if (d > 0) {
        if (p < m) {
            // Cut to the rows that are left: a page down of 2 rows at position 4 of 5 moves by 1.
            // So top stays on a row start and within the range.
            if (d > m - p) d = m - p;
            theAlbum.top += columns * d;
        } else {
            d = 0;
        }
    } else if (d < 0) {
        if (p > 0) {
            if (d < -p) d = -p;
            theAlbum.top -= columns * -d;
        } else {
            d = 0;
        }
    }
    // The cache has to match the new top before UpdateWindow below paints, or cells would show the
    // pictures of other images.
    ShiftCacheForTop(theAlbum.top);
    if (d == 0) return;
    theAlbum.scrollPosition = p + d;
    SetScrollPos(window, SB_VERT, theAlbum.scrollPosition, TRUE);
    // A move by exactly one page leaves no cell to reuse, so the whole view is repainted instead
    // of shifted.
    if ((d < 0 ? -d : d) != rows) {
        ScrollWindow(window, 0, -CELL_HEIGHT * d, nullptr, nullptr);
        RECT client;
        GetClientRect(window, &client);
        WindowDC dc(window);
        if (d < 0) {
            // Shifting down pushes part of a row below the grid, where no cell would paint over
            // it.
            if (dc.get()) FillBelowLastRow(window, dc.get());
            // The uncovered row's top margin and the first line of its frames.
            RECT band = {0, -CELL_HEIGHT * d, client.right, -CELL_HEIGHT * d + CELL_MARGIN + 1};
            InvalidateRect(window, &band, TRUE);
        } else {
            // Shifting up by one row carries the bottom line of the old first row from y = 110 to
            // y = 0, into the margin; this wipes it off.
            RECT band = {0, 0, client.right, CELL_MARGIN};
            if (dc.get()) FillRect(dc.get(), &band, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
            RECT uncovered = {0, (rows - d) * CELL_HEIGHT, client.right, client.bottom};
            InvalidateRect(window, &uncovered, TRUE);
        }
    } else {
        InvalidateRect(window, nullptr, TRUE);
    }
    UpdateWindow(window);
}

// ---- mouse -------------------------------------------------------------

void SelectImage(DWORD number) {
    if (number == theAlbum.current) return;
    const DWORD old = theAlbum.current;
    // Set before the two redraws, which paint at once: the old cell loses its highlight and the
    // new one gains it.
    theAlbum.current = number;
    RedrawCell(old);
    RedrawCell(number);
    SendToStatusBar(SBM_SHOWIMAGE);
}

// Follows the mouse until the left button is released; returns the page
// index of the cell under the last mouse move (`pressed` when it did not move).
int TrackDrag(HWND window, int pressed) {
    HWND captureWindow = App.mainWindow ? App.mainWindow : window;
    RECT clip;
    GetClientRect(window, &clip);
    // ClipCursor wants screen coordinates; the rectangle is mapped as two points.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&clip), 2);
    ClipCursor(&clip);
    HCURSOR moveCursor = LoadCursorA(App.instance, "MoveImage");
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    SetCursor(moveCursor ? moveCursor : arrow);
    SetCapture(captureWindow);
    int last = pressed;
    for (;;) {
        MSG message;
        if (!PeekMessage(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
            if (GetCapture() != captureWindow) break;  // another window took the mouse
            MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_MOUSE | QS_POSTMESSAGE, MWMO_INPUTAVAILABLE);
            continue;
        }
        // Coordinates are signed, since a captured mouse can be left of or above the window. They
        // are relative to the window that received the message, usually the main window that holds
        // the capture, and are mapped to the view for HitTest.
        POINT point = {(short)LOWORD(message.lParam), (short)HIWORD(message.lParam)};
        if (message.hwnd && message.hwnd != window) MapWindowPoints(message.hwnd, window, &point, 1);
        if (message.message == WM_MOUSEMOVE) {
            last = HitTest(point.x, point.y);
            if (last >= 0) {
                SetCursor(moveCursor ? moveCursor : arrow);
            } else {
                SetCursor(arrow);
                // Each mouse move above the first row or below the last one scrolls a page, so a
                // drag can reach images that were off the page. The scroll changes top while the
                // drag is still running.
                if (point.y < CELL_MARGIN) SendMessage(window, WM_VSCROLL, SB_PAGEUP, 0);
                else if (point.y > rows * CELL_HEIGHT) SendMessage(window, WM_VSCROLL, SB_PAGEDOWN, 0);
            }
        } else if (message.message == WM_LBUTTONUP) {
            break;
        }
    }
    ReleaseCapture();
    ClipCursor(nullptr);
    SetCursor(arrow);
    if (moveCursor) DestroyCursor(moveCursor);
    return last;
}

int RowOfPosition(DWORD position) {
    // Positions count from 0 and image numbers from 1, hence the + 1. With top 7 and 3 columns,
    // position 9 (image 10) is in row (9 - 7 + 1) / 3 = 1. The signed casts let positions above
    // the page go negative and be clamped to row 0.
    int row = ((int)position - (int)theAlbum.top + 1) / (columns ? columns : 1);
    if (row < 0) row = 0;
    if (row > rows - 1) row = rows - 1;
    return row;
}

// Moves the entry by swapping neighbours, so the images in between keep their order and shift by
// one place. From 1 to 4 the swaps are 1-2, 2-3 and 3-4. At most one of the two loops does any
// work.
void MoveImage(HWND window, DWORD source, DWORD destination) {
    ShowHourglass();
    DWORD position = source;
    while (destination < position) {
        if (SwapEntries(position, position - 1) != ERR_NONE) break;
        --position;
    }
    while (destination > position) {
        if (SwapEntries(position, position + 1) != ERR_NONE) break;
        ++position;
    }
    // The images between the two places now have other page indexes, so their cached bitmaps no
    // longer fit.
    FlushCache();
    theAlbum.changed = 1;
    // Follows the position reached, which differs from the destination when a swap failed.
    theAlbum.current = position + 1;
    const int rowA = RowOfPosition(source), rowB = RowOfPosition(destination);
    const int first = rowA < rowB ? rowA : rowB, last = rowA < rowB ? rowB : rowA;
    RECT client;
    GetClientRect(window, &client);
    RECT band = {0, CellY(first) - CELL_MARGIN, client.right, CellY(last) + CELL_HEIGHT};
    InvalidateRect(window, &band, TRUE);
    UpdateWindow(window);
    SendToStatusBar(SBM_SHOWIMAGE);
    SendToStatusBar(SBM_SHOWMEMORY);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void PressLeftButton(HWND window, LPARAM point) {
    if (theAlbum.count == 0) return;
    const int k = HitTest((short)LOWORD(point), (short)HIWORD(point));
    if (k < 0) return;
    SelectImage(theAlbum.top + k);
    // Fixed before the drag, because scrolling during the drag changes top. The destination below
    // is worked out from the top that holds afterwards.
    const DWORD source = theAlbum.top + k - 1;
    const int target = TrackDrag(window, k);
    if (target < 0) return;
    const DWORD destination = theAlbum.top + target - 1;
    // A plain click ends on the cell it started on and moves nothing.
    if (destination == source || destination >= theAlbum.count) return;
    MoveImage(window, source, destination);
}

void PressRightButton(LPARAM point) {
    if (theAlbum.count == 0) return;
    const int k = HitTest((short)LOWORD(point), (short)HIWORD(point));
    if (k >= 0) SelectImage(theAlbum.top + k);
}

void DoubleClick(LPARAM point, WPARAM command) {
    // The command names no image; the button press that precedes a double click has already made
    // the image under the mouse the current one.
    if (theAlbum.count == 0) return;
    if (HitTest((short)LOWORD(point), (short)HIWORD(point)) < 0) return;
    if (App.mainWindow) PostMessage(App.mainWindow, WM_COMMAND, command, 0);
}

void ShowAlbumErrorBox(ErrorCode code) { ShowErrorCode(code); }

}  // namespace

// Whole cells count, each with its gap: a width of 320 gives (320 - 5) / 105 = 3 columns, 319
// gives 2.
int ColumnsForWidth(int width) { return width > CELL_MARGIN ? (width - CELL_MARGIN) / CELL_WIDTH : 0; }
int RowsForHeight(int height) { return height > CELL_MARGIN ? (height - CELL_MARGIN) / CELL_HEIGHT : 0; }
int AlbumViewColumns() { return columns; }
int AlbumViewRows() { return rows; }

int HitTest(int x, int y) {
    // Tested before dividing, since division rounds towards zero and would put points in the
    // margin into the first cell.
    if (x < CELL_MARGIN || y < CELL_MARGIN) return -1;
    const int c = (x - CELL_MARGIN) / CELL_WIDTH, r = (y - CELL_MARGIN) / CELL_HEIGHT;
    if (c >= columns) return -1;
    // Point (120, 130) has remainders 10 and 15 and so lies on a frame, in column 1 of row 1; with
    // 3 columns that is page index 4. A remainder above 100 across or 105 down is a gap.
    if ((x - CELL_MARGIN) % CELL_WIDTH > FRAME_RIGHT || (y - CELL_MARGIN) % CELL_HEIGHT > FRAME_BOTTOM) return -1;
    const int k = r * columns + c;
    if (theAlbum.top + (DWORD)k > theAlbum.count) return -1;
    if (k > CellsPerPage() - 1) return -1;
    return k;
}

void RedrawCell(DWORD number) {
    if (!App.albumView || !IsOnPage(number)) return;
    const int k = (int)(number - theAlbum.top);
    RECT inner = InnerArea(CellX(k % columns), CellY(k / columns));
    // Without erasing, so PaintCell fills the interior itself.
    InvalidateRect(App.albumView, &inner, FALSE);
    UpdateWindow(App.albumView);
}

void ShiftCacheForTop(DWORD newTop) {
    const int limit = CacheLimit();
    if (newTop > cacheTop) {
        const DWORD shift = newTop - cacheTop;
        // Runs upwards so that a slot is read before its turn to be overwritten. Going from top 4
        // to 7 deletes slots 0 to 2 and moves slot 3 to 0. A moved handle is cleared at its old
        // place, or the later pass would delete it.
        for (int i = 0; i < limit; ++i) {
            if (cache[i]) DeleteObject(cache[i]);
            cache[i] = nullptr;
            const DWORD from = (DWORD)i + shift;
            if (from < (DWORD)limit) {
                cache[i] = cache[from];
                cache[from] = nullptr;
            }
        }
    } else if (newTop < cacheTop) {
        const DWORD shift = cacheTop - newTop;
        // Runs downwards for the same reason: from top 7 to 4, slot 0 moves to 3 after slot 3 has
        // moved to 6.
        for (int i = limit - 1; i >= 0; --i) {
            if (cache[i]) DeleteObject(cache[i]);
            cache[i] = nullptr;
            if ((DWORD)i >= shift) {
                cache[i] = cache[i - shift];
                cache[i - shift] = nullptr;
            }
        }
    }
    cacheTop = newTop;
}

void DropCachedBitmap(DWORD number) {
    if (!IsOnPage(number)) return;
    const int limit = CacheLimit();
    const int k = (int)(number - theAlbum.top);
    if (k >= limit) return;
    if (cache[k]) DeleteObject(cache[k]);
    // The handles move down one slot without being deleted. Clearing the last slot afterwards
    // keeps two slots from holding the same bitmap.
    for (int i = k; i + 1 < limit; ++i) cache[i] = cache[i + 1];
    cache[limit - 1] = nullptr;
}

void FlushCache() {
    for (HBITMAP& bitmap : cache) {
        if (bitmap) DeleteObject(bitmap);
        bitmap = nullptr;
    }
}

HBITMAP CachedBitmap(int pageIndex) {
    return pageIndex >= 0 && pageIndex < MAXIMUM_CACHED_CELLS ? cache[pageIndex] : nullptr;
}

void RefreshAlbumView() {
    RECT client;
    GetClientRect(App.albumView, &client);
    SendMessage(App.albumView, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    InvalidateRect(App.albumView, nullptr, TRUE);
    UpdateWindow(App.albumView);
}

void InstallAlbumViewHooks() {
    AlbumViewHooks hooks{};
    hooks.dropAllBitmaps = FlushCache;
    hooks.dropCachedBitmap = DropCachedBitmap;
    hooks.showError = ShowAlbumErrorBox;
    SetAlbumViewHooks(hooks);
}

// ---- keyboard ----------------------------------------------------------

namespace {

// Says how MoveCurrent brings the new image into view: row by row, by one page, or by a new layout
// around it.
enum KeyKind { KEY_ARROW, KEY_PAGE, KEY_END };

void ScrollIntoViewByLines(HWND view, DWORD number) {
    bool scrolled = false;
    while (theAlbum.top > 1 && number < theAlbum.top) {
        const DWORD before = theAlbum.top;
        SendMessage(view, WM_VSCROLL, SB_LINEUP, 0);
        scrolled = true;
        // Scroll leaves top alone at the end of its range; without this test the loop would not
        // end there.
        if (theAlbum.top == before) break;
    }
    while (number >= theAlbum.top + (DWORD)CellsPerPage()) {
        const DWORD before = theAlbum.top;
        SendMessage(view, WM_VSCROLL, SB_LINEDOWN, 0);
        scrolled = true;
        if (theAlbum.top == before) break;
    }
    // A scroll has painted the uncovered row, highlight included; without one the cell must be
    // redrawn here.
    if (!scrolled) RedrawCell(number);
}

void MoveCurrent(HWND view, long target, KeyKind kind) {
    const long count = (long)theAlbum.count;
    if (count == 0) return;
    // Steps past either end stop at the first or last image: with 20 images in 3 columns, down
    // from 19 asks for 22 and gets 20.
    if (target < 1) target = 1;
    if (target > count) target = count;
    const DWORD old = theAlbum.current;
    if ((DWORD)target == old) {
        if (kind == KEY_ARROW) SendToStatusBar(SBM_SHOWIMAGE);
        return;
    }
    // The old cell is redrawn once it is no longer the current one, or it
    // would keep its highlight.
    theAlbum.current = (DWORD)target;
    RedrawCell(old);
    const bool onPage = IsOnPage(theAlbum.current);
    switch (kind) {
    case KEY_ARROW:
        ScrollIntoViewByLines(view, theAlbum.current);
        break;
    case KEY_PAGE:
        if (!onPage) SendMessage(view, WM_VSCROLL, theAlbum.current < theAlbum.top ? SB_PAGEUP : SB_PAGEDOWN, 0);
        else RedrawCell(theAlbum.current);
        break;
    case KEY_END:
        // LayOut searches for the page of the current image, so a jump of any length takes one
        // layout instead of many scrolls.
        if (!onPage) RefreshAlbumView();
        else RedrawCell(theAlbum.current);
        break;
    }
    SendToStatusBar(SBM_SHOWIMAGE);
}

}  // namespace

LRESULT HandleAlbumViewKey(HWND mainWindow, WPARAM key) {
    HWND view = App.albumView;
    // Signed, so that stepping back from the first images gives zero or a negative target, which
    // MoveCurrent clamps to 1, instead of wrapping round.
    const long current = (long)theAlbum.current;
    const long page = (long)CellsPerPage();
    switch (key) {
    case VK_LEFT: MoveCurrent(view, current - 1, KEY_ARROW); return 1;
    case VK_RIGHT: MoveCurrent(view, current + 1, KEY_ARROW); return 1;
    case VK_UP: MoveCurrent(view, current - columns, KEY_ARROW); return 1;
    case VK_DOWN: MoveCurrent(view, current + columns, KEY_ARROW); return 1;
    case VK_PRIOR: MoveCurrent(view, current - page, KEY_PAGE); return 1;
    case VK_NEXT: MoveCurrent(view, current + page, KEY_PAGE); return 1;
    case VK_HOME: MoveCurrent(view, 1, KEY_END); return 1;
    case VK_END: MoveCurrent(view, (long)theAlbum.count, KEY_END); return 1;
    case VK_RETURN:
        if (theAlbum.count != 0) PostMessage(mainWindow, WM_COMMAND, IDM_EDIT_USING_1, 0);
        return 1;
    default: return 0;
    }
}

// Messages that leave the switch by break also go to DefWindowProcA; those that return 0 are
// finished here.
extern "C" LRESULT CALLBACK CLIENTPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        InstallAlbumViewHooks();
        break;
    case WM_SIZE:
        LayOut(window, LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_VSCROLL:
        Scroll(window, wParam);
        break;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return 0;
    case WM_LBUTTONDOWN:
        PressLeftButton(window, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        DoubleClick(lParam, IDM_VIEW_IMAGE);
        return 0;
    case WM_RBUTTONDOWN:
        PressRightButton(lParam);
        return 0;
    case WM_RBUTTONDBLCLK:
        DoubleClick(lParam, IDM_EDIT_USING_1);
        return 0;
    case WM_DESTROY:
        FlushCache();
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
