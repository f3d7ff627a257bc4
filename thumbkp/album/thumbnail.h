// Thumbnails and new entries: an image becomes an 8-bit thumbnail of at most
// 80x80 on the colour cube, and its AlbumEntry is filled from the image and
// the file system.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "thumbkp/album/album.h"
#include "thumbkp/base/errorcode.h"

// The thumbnail size of a w x h image: unchanged when it fits in 80x80, else
// scaled to fit with its proportions (no side below 1).
void ThumbnailSize(DWORD width, DWORD height, DWORD* newWidth, DWORD* newHeight);

// A new 8-bit ImageHandle (full colour table: the colour cube) of at most
// 80x80 whose pixels index the colour cube. `image` is left alone.
ErrorCode MakeThumbnail(HGLOBAL image, HGLOBAL* thumbnail);

// Appends `image` (read from the file at `filePath`) as the new last entry and
// makes it current. The album keeps the path in its album form. The image is
// not freed. On failure the album is as it was.
ErrorCode AddEntry(HGLOBAL image, const char* filePath);

// AddEntry in two halves. The first needs nothing of the album and holds no
// managed handle when it returns, so that a scan's worker thread can run it:
// the entry's path and image and file fields, and its thumbnail as plain
// bytes (the 40-byte header, then the pixels). The second appends the result
// to the album (on the thread that owns the album and its memory).
struct PreparedEntry {
    AlbumEntry entry;
    std::vector<BYTE> thumbnail;
};
ErrorCode PrepareEntry(HGLOBAL image, const char* filePath, PreparedEntry* prepared);
ErrorCode CommitEntry(const PreparedEntry& prepared);

// Recomputes the thumbnail and the image and file fields of entry `index` from
// a freshly read image; an error is shown and leaves the entry as it was.
ErrorCode UpdateEntry(HGLOBAL image, const char* filePath, DWORD index);
// The same, returning the error instead of showing it.
ErrorCode RefreshEntry(HGLOBAL image, const char* filePath, DWORD index);

// The file's length and modification time (seconds since 1970); false when
// the file cannot be found.
bool GetFileFacts(const char* filePath, DWORD* size, DWORD* date);
