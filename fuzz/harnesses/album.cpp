// LoadAlbum on an album file, with a progress window. The first byte of the
// input holds, in its low four bits, after how many progress reports to abort
// the load (0: never), and in its high four bits after how many allocations
// the heap fails during the load (0: never; n: n - 1 succeed); the rest is
// the file. Whatever the load ends with, every record it kept must
// be sound (texts terminated inside their fields, a stored 8-bit thumbnail of
// at most 80x80). A load that read everything must then survive merging the
// same file into itself unchanged (every record is a duplicate), and a save
// and reload that gives back the same entries and thumbnails. The album is
// emptied after each input and every managed handle must be back.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "platform/posix/testhooks.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "album fuzz check failed: %s\n", what);
    std::abort();
}

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// Every entry and thumbnail the album holds, in order.
struct AlbumContents {
    std::vector<AlbumEntry> entries;
    std::vector<std::vector<BYTE>> thumbnails;
};

AlbumContents CheckedContents() {
    AlbumContents contents;
    std::vector<BYTE> slot(THUMBNAIL_SLOT_SIZE);
    for (DWORD i = 0; i < theAlbum.count; ++i) {
        AlbumEntry entry;
        if (!ReadAlbumEntry(i, &entry)) Fail("a kept entry cannot be read");
        if (!Terminated(entry.path, sizeof entry.path) || !Terminated(entry.comment, sizeof entry.comment))
            Fail("a text runs past its field");
        for (DWORD k = 0; k < ALBUM_KEYWORD_COUNT; ++k)
            if (!Terminated(entry.keywords[k], ALBUM_KEYWORD_SIZE)) Fail("a keyword runs past its field");
        if (CopyThumbnail(slot.data(), i) != ERR_NONE) Fail("a kept thumbnail cannot be copied");
        const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(slot.data());
        if (header->biBitCount != 8 || header->biWidth < 1 || header->biWidth > (LONG)THUMBNAIL_SIDE ||
            header->biHeight < 1 || header->biHeight > (LONG)THUMBNAIL_SIDE ||
            header->biSizeImage > THUMBNAIL_MAX_PIXELS)
            Fail("a stored thumbnail breaks its layout");
        contents.entries.push_back(entry);
        contents.thumbnails.emplace_back(slot.begin(), slot.begin() + 40 + header->biSizeImage);
    }
    return contents;
}

bool SameContents(const AlbumContents& a, const AlbumContents& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i)
        if (std::memcmp(&a.entries[i], &b.entries[i], sizeof(AlbumEntry)) != 0 || a.thumbnails[i] != b.thumbnails[i])
            return false;
    return true;
}

void Reset(const char* path) {
    EmptyAlbum();
    SetAlbumPath(path);
}

int FuzzAlbum(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrepareFuzzing();
    const std::string path = WriteFuzzFile(data + 1, size - 1, "alb");
    const std::string copy = path + ".saved.alb";
    EmptyAlbum();
    const HandleBaseline baseline;
    Reset(path.c_str());
    const HWND progress = FuzzProgressWindow(data[0] & 0x0F);
    const int failAfter = data[0] >> 4;
    if (failAfter) HeapFailAfter(failAfter - 1);
    const ErrorCode loaded = LoadAlbum(progress, path.c_str());
    HeapFailAfter(-1);
    if (loaded != ERR_NONE && loaded != ERR_ABORTED && loaded != ERR_BAD_ALBUM && loaded != ERR_ALBUM_VERSION &&
        loaded != ERR_READ_FILE && loaded != ERR_OUT_OF_MEMORY)
        Fail("an unexpected result code");
    if (loaded == ERR_ALBUM_VERSION && theAlbum.count != 0) Fail("a refused header kept records");
    const AlbumContents first = CheckedContents();
    if (loaded == ERR_NONE) {
        // Every record of the file is already there: merging adds nothing.
        const ErrorCode merged = MergeAlbum(nullptr, path.c_str());
        if (merged != ERR_NONE && merged != ERR_OUT_OF_MEMORY) Fail("merging a file that loaded failed");
        if (!SameContents(first, CheckedContents())) Fail("merging an album into itself changed it");
        // What was loaded is saved and loads back the same.
        const ErrorCode saved = SaveAlbum(nullptr, copy.c_str());
        if (saved != ERR_NONE && saved != ERR_OUT_OF_MEMORY) Fail("saving a loaded album failed");
        if (saved == ERR_NONE) {
            Reset(copy.c_str());
            const ErrorCode reloaded = LoadAlbum(nullptr, copy.c_str());
            if (reloaded != ERR_NONE && reloaded != ERR_OUT_OF_MEMORY) Fail("reloading a saved album failed");
            if (reloaded == ERR_NONE && !SameContents(first, CheckedContents()))
                Fail("a saved album loads back different");
            std::remove(copy.c_str());
        }
    }
    EmptyAlbum();
    baseline.Check();
    return 0;
}

const FuzzHarnessRegistration registerAlbum{{"album", FuzzAlbum}};

}  // namespace
