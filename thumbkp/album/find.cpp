/*
 * Searches the album's entries in order for a text in their keywords, comment or file name. The
 * public functions all end in one loop, which prepares the search text once, locks the entry store
 * and tests entry after entry until one matches. Fields are copied before they are changed, so the
 * album itself stays as it is. Image numbers count from 1, which leaves 0 free to mean that
 * nothing was found.
 */
#include "thumbkp/album/find.h"

#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"

namespace {

// Whether `field` contains `text` (both already in the case wanted).
bool Contains(const char* field, const char* text) { return std::strstr(field, text) != nullptr; }

// Copies a field of at most `size` bytes and lower-cases it unless case matters.
void PrepareField(const char* field, size_t size, bool matchCase, char* out) {
    // The copy is cut at its last byte, so a field that fills its whole size still ends in a
    // terminator. `out` must hold `size` bytes.
    std::memcpy(out, field, size);
    out[size - 1] = 0;
    if (!matchCase) LowerCaseText(out);
}

// One matching keyword is enough. A whole-word search leaves the case to the comparison function,
// while a partial one lower-cases the copy, because strstr compares exact bytes and the text is
// already in lower case.
bool KeywordMatches(const AlbumEntry& entry, bool matchCase, bool wholeWord, const char* text) {
    for (DWORD k = 0; k < ALBUM_KEYWORD_COUNT; ++k) {
        char keyword[ALBUM_KEYWORD_SIZE];
        std::memcpy(keyword, entry.keywords[k], ALBUM_KEYWORD_SIZE);
        keyword[ALBUM_KEYWORD_SIZE - 1] = 0;
        if (wholeWord) {
            if ((matchCase ? lstrcmpA(keyword, text) : lstrcmpiA(keyword, text)) == 0) return true;
        } else {
            if (!matchCase) LowerCaseText(keyword);
            if (Contains(keyword, text)) return true;
        }
    }
    return false;
}

bool CommentMatches(const AlbumEntry& entry, bool matchCase, const char* text) {
    char comment[ALBUM_COMMENT_SIZE];
    PrepareField(entry.comment, ALBUM_COMMENT_SIZE, matchCase, comment);
    return Contains(comment, text);
}

bool FileNameMatches(const AlbumEntry& entry, bool matchCase, const char* text) {
    char path[ALBUM_PATH_SIZE];
    PrepareField(entry.path, ALBUM_PATH_SIZE, matchCase, path);
    // Skipping the directory part keeps a folder name from matching: "rose" does not find
    // "c:\rose\tulip.bmp".
    return Contains(path + FileNameOffset(path), text);
}

DWORD Search(int kind, bool matchCase, bool wholeWord, char* text, DWORD first) {
    if (!text) return 0;
    // Done once before the loop, since the fields are lower-cased to compare with it. The caller's
    // buffer is changed.
    if (!matchCase) LowerCaseText(text);
    if (first == 0) first = 1;
    // Repeat Find asks for the image after its last match; when that was the last of 12 images,
    // `first` is 13 and the search ends here without wrapping round.
    if (first > theAlbum.count || !theAlbum.entryStore) return 0;
    // The guard keeps the store locked while `entries` points into it.
    MemLockGuard store(theAlbum.entryStore);
    if (!store) return 0;
    const AlbumEntry* entries = store.as<AlbumEntry>();
    for (DWORD number = first; number <= theAlbum.count; ++number) {
        // Image number 1 is the entry at index 0.
        const AlbumEntry& entry = entries[number - 1];
        bool found = kind == FIND_KEYWORD   ? KeywordMatches(entry, matchCase, wholeWord, text)
                     : kind == FIND_COMMENT ? CommentMatches(entry, matchCase, text)
                                            : FileNameMatches(entry, matchCase, text);
        if (found) return number;
    }
    return 0;
}

}  // namespace

DWORD FindKeyword(bool matchCase, bool wholeWord, char* text, DWORD first) {
    return Search(FIND_KEYWORD, matchCase, wholeWord, text, first);
}
DWORD FindComment(bool matchCase, bool wholeWord, char* text, DWORD first) {
    return Search(FIND_COMMENT, matchCase, false, text, first);
}
DWORD FindFileName(bool matchCase, bool wholeWord, char* text, DWORD first) {
    return Search(FIND_FILE_NAME, matchCase, false, text, first);
}
DWORD FindInAlbum(int kind, bool matchCase, bool wholeWord, char* text, DWORD first) {
    if (kind == FIND_KEYWORD) return FindKeyword(matchCase, wholeWord, text, first);
    if (kind == FIND_COMMENT) return FindComment(matchCase, wholeWord, text, first);
    if (kind == FIND_FILE_NAME) return FindFileName(matchCase, wholeWord, text, first);
    return 0;
}
