// The album file: a 1024-byte header ("KELP ALBUM FILE", version, title, count,
// creation time) and one variable-length record per entry, its thumbnail
// pixels run-length coded. Loading, saving and merging report progress to the
// status bar per record and stop on WMU_ABORT.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

constexpr DWORD ALBUM_HEADER_SIZE = 1024;
constexpr BYTE ALBUM_FILE_VERSION = 2;

// Loads the file into the album, which must be empty (EmptyAlbum) with its
// directory and file name set. 0; 201 cannot open; 321 not an album file; 542
// a version this program does not know; 202 the file ends inside a record;
// 102 out of memory; 100 aborted (the records read so far stay).
ErrorCode LoadAlbum(HWND statusBar, const char* path);

// Writes the whole album to `path`. The album goes to a temporary file beside
// `path` first, which replaces `path` only when everything was written: a
// failed or aborted save leaves the previous file as it was and no temporary
// file. 0; 200 cannot create or replace; 203 write failed; 102; 100.
ErrorCode SaveAlbum(HWND statusBar, const char* path);

// Appends the records of another album file, dropping those whose path and
// disk ID an entry held before the merge has already. Results as LoadAlbum;
// after an abort the records merged so far stay. The caller marks the album
// changed.
ErrorCode MergeAlbum(HWND statusBar, const char* path);

// Empties the album, takes `path` as its directory and file name and loads it;
// a load that fails for another reason than an abort empties the album again.
ErrorCode OpenAlbum(HWND statusBar, const char* path);
// Sets the album's directory and file name from a full path.
void SetAlbumPath(const char* path);
// The album's full file path (directory and file name).
void AlbumFilePath(char* out, size_t outSize);

// The run-length code of thumbnail pixels: values below 193 stand for
// themselves; 193..255 is a count of 1..63 followed by the value to repeat.
// `out` needs room for 2 x count bytes. Returns the number of bytes written.
DWORD EncodeThumbnailRuns(const BYTE* pixels, DWORD count, BYTE* out);
