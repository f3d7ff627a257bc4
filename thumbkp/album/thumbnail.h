// Thumbnails and new entries: an image becomes an 8-bit thumbnail of at most
// 80x80 on the colour cube, and its AlbumEntry is filled from the image and
// the file system.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "thumbkp/album/album.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/readreduction.h"

// The thumbnail size of a w x h image: unchanged when it fits in 80x80, else
// scaled to fit with its proportions (no side below 1).
void ThumbnailSize(DWORD width, DWORD height, DWORD* newWidth, DWORD* newHeight);

// The reduction at which a picture of width x height may be decoded for its
// thumbnail (the choice of a ReadReduction): for a picture at least 8 times
// the thumbnail side in both directions, the largest of 8, 4 and 2 that
// leaves it no smaller than its ThumbnailSize; 1 otherwise.
int ThumbnailReduction(DWORD width, DWORD height);

// A new 8-bit ImageHandle (full colour table: the colour cube) of at most
// 80x80 whose pixels index the colour cube. `image` is left alone. An image
// read reduced (`read` says so) becomes the thumbnail of the whole picture's
// size.
ErrorCode MakeThumbnail(HGLOBAL image, HGLOBAL* thumbnail, const ReadReduction* read = nullptr);

// Appends `image` (read from the file at `filePath`) as the new last entry and
// makes it current. The album keeps the path in its album form. The image is
// not freed. On failure the album is as it was. An image read reduced keeps
// the whole picture's width, height and unpacked size in the entry.
ErrorCode AddEntry(HGLOBAL image, const char* filePath, const ReadReduction* read = nullptr);

// AddEntry in two halves. The first needs nothing of the album and holds no
// managed handle when it returns, so that a scan's worker thread can run it:
// the entry's path and image and file fields, and its thumbnail as plain
// bytes (the 40-byte header, then the pixels). The second appends the result
// to the album (on the thread that owns the album and its memory).
struct PreparedEntry {
    AlbumEntry entry;
    std::vector<BYTE> thumbnail;
};
ErrorCode PrepareEntry(HGLOBAL image, const char* filePath, PreparedEntry* prepared,
                       const ReadReduction* read = nullptr);
ErrorCode CommitEntry(const PreparedEntry& prepared);

// Recomputes the thumbnail and the image and file fields of entry `index` from
// a freshly read image; an error is shown, returned, and leaves the entry as
// it was.
ErrorCode UpdateEntry(HGLOBAL image, const char* filePath, DWORD index, const ReadReduction* read = nullptr);
// The same, returning the error instead of showing it.
ErrorCode RefreshEntry(HGLOBAL image, const char* filePath, DWORD index, const ReadReduction* read = nullptr);

// The file's length and modification time (seconds since 1970); false when
// the file cannot be found.
bool GetFileFacts(const char* filePath, DWORD* size, DWORD* date);
