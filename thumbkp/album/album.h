// The album: one process-wide list of images, each described by an 804-byte
// AlbumEntry in the entry store and an 8-bit thumbnail in the thumbnail store
// (50 slots of 6440 bytes to a block). Every other album file reads and changes
// the album through these fields and operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

constexpr DWORD ALBUM_ENTRY_SIZE = 804;
constexpr DWORD THUMBNAILS_PER_BLOCK = 50;
constexpr DWORD THUMBNAIL_SLOT_SIZE = 6440;
constexpr DWORD THUMBNAIL_BLOCK_SIZE = THUMBNAILS_PER_BLOCK * THUMBNAIL_SLOT_SIZE;  // 322000
constexpr DWORD THUMBNAIL_SIDE = 80;
constexpr DWORD THUMBNAIL_MAX_PIXELS = THUMBNAIL_SIDE * THUMBNAIL_SIDE;  // 6400
constexpr DWORD ALBUM_KEYWORD_COUNT = 10;
constexpr DWORD ALBUM_KEYWORD_SIZE = 25;
constexpr DWORD ALBUM_COMMENT_SIZE = 262;
constexpr DWORD ALBUM_PATH_SIZE = 256;
constexpr DWORD ALBUM_DISK_ID_SIZE = 12;
constexpr DWORD ALBUM_TITLE_SIZE = 50;

#pragma pack(push, 1)
struct AlbumEntry {
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;
    DWORD unpackedSize;
    DWORD fileSize;
    DWORD fileDate;
    char diskId[ALBUM_DISK_ID_SIZE];  // not terminated when the label has 12 characters
    char path[ALBUM_PATH_SIZE];
    char keywords[ALBUM_KEYWORD_COUNT][ALBUM_KEYWORD_SIZE];
    char comment[ALBUM_COMMENT_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(AlbumEntry) == ALBUM_ENTRY_SIZE, "AlbumEntry is 804 bytes");

struct Album {
    char directory[256];  // with its trailing "\" (native: "/"); empty when never saved or loaded
    char fileName[256];   // empty when no album is open
    char title[ALBUM_TITLE_SIZE];
    DWORD creationTime;
    BYTE changed;
    BYTE onDisk;
    DWORD current;  // from 1; 0 when there is none
    DWORD top;      // from 1; 0 when nothing is shown
    DWORD count;
    HGLOBAL entryStore;       // count x 804 bytes (may be larger after deletes and merges)
    HGLOBAL thumbnailBlocks;  // array of HGLOBAL, one per block of 50 thumbnails
    LONG scrollMaximum;
    LONG scrollPosition;
};

// The one album.
extern Album theAlbum;

// What the album view does when the album changes under it. The window code
// installs these; the core works without them.
struct AlbumViewHooks {
    void (*dropAllBitmaps)();              // every cached bitmap is stale (EmptyAlbum, sorting, updates)
    void (*dropCachedBitmap)(DWORD number);  // the image with this number (from 1) was deleted
    void (*showError)(ErrorCode code);     // show a non-zero code to the user (silent codes are ignored)
};
void SetAlbumViewHooks(const AlbumViewHooks& hooks);
const AlbumViewHooks& GetAlbumViewHooks();
// Shows `code` through the installed hook; nothing for 0 and the silent codes.
void ShowAlbumError(ErrorCode code);
bool IsSilentError(ErrorCode code);

// ---- the album state -------------------------------------------------------
void EmptyAlbum();
// Stores an 8-bit image of at most 80x80 as thumbnail `index`, which must be the
// next free slot (the count). The pixels follow the 256-entry colour table when
// hasColorTable is set (an ImageHandle), else they follow the header at once.
ErrorCode StoreThumbnail(HGLOBAL image, DWORD index, bool hasColorTable);
// The same from a header and the pixels that go with it.
ErrorCode StoreThumbnailData(const BITMAPINFOHEADER* header, const BYTE* pixels, DWORD index);
ErrorCode ReplaceThumbnail(HGLOBAL image, DWORD index, bool hasColorTable);
// Copies slot `index` (header and pixels) into `destination` (at least 6440 bytes).
ErrorCode GetThumbnail(HGLOBAL destination, DWORD index);
// The same into plain memory of at least 6440 bytes.
ErrorCode CopyThumbnail(void* destination, DWORD index);
ErrorCode SwapThumbnails(DWORD i, DWORD j);
ErrorCode SwapEntries(DWORD i, DWORD j);
void DeleteEntry(DWORD index);

// Copies entry `index` out of / into the entry store.
bool ReadAlbumEntry(DWORD index, AlbumEntry* entry);
bool WriteAlbumEntry(DWORD index, const AlbumEntry& entry);

// Number of thumbnail blocks that `count` images need.
inline DWORD ThumbnailBlocksFor(DWORD count) { return (count + THUMBNAILS_PER_BLOCK - 1) / THUMBNAILS_PER_BLOCK; }
// The album's memory use as the status bar shows it, in kilobytes:
// (blocks x 50 x 6440 + size of the entry store) / 1024. 0 when there is no store.
DWORD AlbumMemoryKilobytes();
bool AlbumHasEntryStore();

// ---- helpers ---------------------------------------------------------------
// The current image's path (256 bytes), or "" when there is none.
void CurrentPath(char* out);
// Volume label of the removable or CD-ROM disk that holds `path`, lower case;
// empty for any other drive. `out` has room for 13 characters.
void DiskId(const char* path, char* out);
// 0 when the file may be used, 1 when the user cancelled the disk prompt.
int CheckDisk(HWND owner, const char* path, DWORD index);
// "1234567" -> "1,234,567" in place; the buffer must have room for the commas.
void GroupThousands(char* text);
// The 12 bytes of a disk ID as a terminated text.
void DiskIdText(const char* diskId, char out[ALBUM_DISK_ID_SIZE + 1]);
