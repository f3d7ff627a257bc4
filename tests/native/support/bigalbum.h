// A large album made in moments for the tests of both builds: the entry store
// is taken once at its full size and every thumbnail is a small flat 8x6
// picture, so 100,000 entries cost no file reads and no store growth.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "thumbkp/album/album.h"
#include "thumbkp/base/memory.h"

namespace testsupport {

// The file name of entry `i` of an album of `count`: numbered backwards
// ("img099999.bmp" first), so that sorting by name turns the album round.
inline std::string BigAlbumName(DWORD i, DWORD count) {
    char name[32];
    std::snprintf(name, sizeof name, "img%06lu.bmp", (unsigned long)(count - 1 - i));
    return name;
}

// The pixel value of entry i's thumbnail.
inline BYTE BigAlbumPixel(DWORD i) { return (BYTE)(i % 193); }

// Fills the empty album with `count` entries under `directory` (with its
// trailing separator); false when the stores cannot be had.
inline bool FillBigAlbum(DWORD count, const char* directory) {
    theAlbum.entryStore = MemAlloc(MEM_FLAGS, count * ALBUM_ENTRY_SIZE);
    if (!theAlbum.entryStore) return false;
    BYTE thumbnail[40 + 48] = {};
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = 8;
    header.biHeight = 6;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biSizeImage = 48;
    std::memcpy(thumbnail, &header, 40);
    MemLockGuard store(theAlbum.entryStore);
    if (!store) return false;
    for (DWORD i = 0; i < count; ++i) {
        AlbumEntry& entry = store.as<AlbumEntry>()[i];
        std::snprintf(entry.path, sizeof entry.path, "%s%s", directory, BigAlbumName(i, count).c_str());
        entry.width = 100 + i % 7;
        entry.height = 80;
        entry.bitsPerPixel = 24;
        std::memset(thumbnail + 40, BigAlbumPixel(i), 48);
        if (StoreThumbnailData(&header, thumbnail + 40, i) != ERR_NONE) return false;
        theAlbum.count = i + 1;
    }
    theAlbum.current = 1;
    return true;
}

}  // namespace testsupport
