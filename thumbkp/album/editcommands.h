// The Edit menu's clipboard and maintenance commands: Cut, Copy and Paste of
// the current image, Delete of its entry, Remove Orphans and Update
// Thumbnails.
#pragma once

#include "platform/platform.h"
#include "thumbkp/formats/image.h"

int CutImage(HWND mainWindow);
int CopyImage(HWND mainWindow);
int PasteImage(HWND mainWindow);
// Command 211: removes the current entry from the album (the file stays).
int DeleteCurrentEntry(HWND mainWindow);
int RemoveOrphanEntries(HWND mainWindow);
int UpdateAlbumThumbnails(HWND mainWindow);

// The clipboard's picture as a new image: a device-independent bitmap that
// holds what its header claims, else the device bitmap with its palette,
// else the metafile picture played at the size the "Meta Picture Import"
// dialog of `instance` gives (its extents, 10 pixels per 0.261 mm, shown
// first; zero, negative or huge extents shown as `name` at 100 × 100).
// 0 when there is none.
ImageHandle GetClipboardImage(HWND owner, HINSTANCE instance, const char* name);
