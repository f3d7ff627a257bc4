#include "thumbkp/album/sort.h"

#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"

namespace {

bool IsNumberKey(int key) {
    return key == SORT_BY_WIDTH || key == SORT_BY_HEIGHT || key == SORT_BY_BITS || key == SORT_BY_SIZE ||
           key == SORT_BY_DATE || key == SORT_BY_FILE_SIZE;
}

DWORD NumberKey(const AlbumEntry& entry, int key) {
    switch (key) {
    case SORT_BY_WIDTH: return entry.width;
    case SORT_BY_HEIGHT: return entry.height;
    case SORT_BY_BITS: return entry.bitsPerPixel;
    case SORT_BY_SIZE: return entry.unpackedSize;
    case SORT_BY_DATE: return entry.fileDate;
    default: return entry.fileSize;
    }
}

// The text key of an entry into `out` (256 bytes).
void TextKey(const AlbumEntry& entry, int key, char* out) {
    char path[ALBUM_PATH_SIZE];
    std::memcpy(path, entry.path, ALBUM_PATH_SIZE);
    path[ALBUM_PATH_SIZE - 1] = 0;
    out[0] = 0;
    switch (key) {
    case SORT_BY_NAME:
        std::strcpy(out, path + FileNameOffset(path));
        break;
    case SORT_BY_EXTENSION: {
        // A path without any "." has an empty extension.
        const char* dot = std::strrchr(path, '.');
        if (dot) std::strcpy(out, dot);
        break;
    }
    case SORT_BY_LOCATION: {
        size_t length = FileNameOffset(path);
        std::memcpy(out, path, length);
        out[length] = 0;
        break;
    }
    case SORT_BY_DISK:
        DiskIdText(entry.diskId, out);
        break;
    }
}

// Negative, 0 or positive as entry a's key is below, equal to or above b's.
int CompareKeys(const AlbumEntry& a, const AlbumEntry& b, int key) {
    if (IsNumberKey(key)) {
        DWORD x = NumberKey(a, key);
        DWORD y = NumberKey(b, key);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    char x[ALBUM_PATH_SIZE];
    char y[ALBUM_PATH_SIZE];
    TextKey(a, key, x);
    TextKey(b, key, y);
    return lstrcmpiA(x, y);
}

}  // namespace

ErrorCode SortAlbum(int key, bool descending) {
    if (key < SORT_BY_WIDTH || key > SORT_BY_FILE_SIZE) return ERR_BAD_ARGUMENT;
    DWORD count = theAlbum.count;
    if (count < 2) return ERR_NONE;
    for (DWORD p = 0; p + 1 < count; ++p) {
        DWORD best = p;
        {
            MemLockGuard store(theAlbum.entryStore);
            if (!store) return ERR_BAD_ARGUMENT;
            const AlbumEntry* entries = store.as<AlbumEntry>();
            for (DWORD i = p + 1; i < count; ++i) {
                int order = CompareKeys(entries[i], entries[best], key);
                if (descending ? order > 0 : order < 0) best = i;
            }
        }
        if (best != p) RETURN_IF_FAILED(SwapEntries(p, best));
    }
    return ERR_NONE;
}
