// The album view (class "Client"): the album as a grid of 105 x 110 pixel
// cells, each an 80 x 80 thumbnail area with the file name below it, the
// current image highlighted, scrolled by whole rows. Drawn thumbnails are kept
// as device bitmaps, one per visible cell.
#pragma once

#include "platform/platform.h"
#include "thumbkp/album/cellgeometry.h"

extern "C" LRESULT CALLBACK CLIENTPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The grid of the last WM_SIZE.
int AlbumViewColumns();
int AlbumViewRows();
// Columns and rows of a client area of that size.
int ColumnsForWidth(int width);
int RowsForHeight(int height);

// Page index of the cell under (x, y), or -1 on no image.
int HitTest(int x, int y);
// Repaints the inner area of the cell that shows image `number` (from 1) at once.
void RedrawCell(DWORD number);
// Re-arranges the cached bitmaps for a new top: those of images that stay on
// the page move with them, the others are deleted.
void ShiftCacheForTop(DWORD newTop);
// The image `number` was deleted: its bitmap goes and the later ones move up.
void DropCachedBitmap(DWORD number);
// Deletes every cached bitmap.
void FlushCache();
// The cached bitmap of a page index (0 when there is none), for tests.
HBITMAP CachedBitmap(int pageIndex);

// Sends WM_SIZE to the view (its layout brings the current image into view),
// invalidates it with erasing and updates it.
void RefreshAlbumView();

// Installs the view's hooks into the album core (cache flushing, error boxes).
void InstallAlbumViewHooks();

// The navigation keys at the main window: 1 when the key was handled.
LRESULT HandleAlbumViewKey(HWND mainWindow, WPARAM key);
