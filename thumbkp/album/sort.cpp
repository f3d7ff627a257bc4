#include "thumbkp/album/sort.h"

#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/workbuffer.h"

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

// The choices of the selection sort, made with a tournament tree over the
// positions instead of a scan. Each inner node holds the winner of its two
// halves: the right one's entry only when its key is strictly better than the
// left one's, so a node holds the earliest of the best keys below it, which is
// the entry the scan from the first unplaced position would keep. Placing an
// entry retires its position and the swapped-in entry takes the other leaf, so
// the swaps, and with them the order among equal keys, are those of the scan,
// at log2(count) comparisons per position instead of count - p.
class Tournament {
public:
    Tournament(const AlbumEntry* entries, DWORD count, int key, bool descending)
        : entries_(entries), count_(count), key_(key), descending_(descending) {}

    ErrorCode Build() {
        leaves_ = 1;
        while (leaves_ < count_) leaves_ *= 2;
        RETURN_IF_FAILED(nodes_.Allocate(2 * leaves_ * (DWORD)sizeof(DWORD)));
        DWORD* nodes = nodes_.as<DWORD>();
        for (DWORD i = 0; i < leaves_; ++i) nodes[leaves_ + i] = i < count_ ? i : NONE;
        for (DWORD node = leaves_ - 1; node >= 1; --node) nodes[node] = Winner(nodes[2 * node], nodes[2 * node + 1]);
        return ERR_NONE;
    }
    DWORD Best() const { return nodes_.as<DWORD>()[1]; }
    // The entry at `position` is placed and leaves the contest.
    void Retire(DWORD position) { Set(position, NONE); }
    // The entry at `position` was replaced by another.
    void Changed(DWORD position) { Set(position, position); }

private:
    static constexpr DWORD NONE = 0xFFFFFFFF;

    DWORD Winner(DWORD left, DWORD right) const {
        if (left == NONE) return right;
        if (right == NONE) return left;
        const int order = CompareKeys(entries_[right], entries_[left], key_);
        return (descending_ ? order > 0 : order < 0) ? right : left;
    }
    void Set(DWORD position, DWORD value) {
        DWORD* nodes = nodes_.as<DWORD>();
        DWORD node = leaves_ + position;
        nodes[node] = value;
        for (node /= 2; node >= 1; node /= 2) nodes[node] = Winner(nodes[2 * node], nodes[2 * node + 1]);
    }

    const AlbumEntry* entries_;
    DWORD count_;
    int key_;
    bool descending_;
    DWORD leaves_ = 0;
    WorkBuffer nodes_;
};

}  // namespace

ErrorCode SortAlbum(int key, bool descending) {
    if (key < SORT_BY_WIDTH || key > SORT_BY_FILE_SIZE) return ERR_BAD_ARGUMENT;
    DWORD count = theAlbum.count;
    if (count < 2) return ERR_NONE;
    // The store stays locked (and so in place) for the whole sort; the swaps
    // lock it again for each exchange.
    MemLockGuard store(theAlbum.entryStore);
    if (!store) return ERR_BAD_ARGUMENT;
    Tournament tournament(store.as<AlbumEntry>(), count, key, descending);
    RETURN_IF_FAILED(tournament.Build());
    for (DWORD p = 0; p + 1 < count; ++p) {
        DWORD best = tournament.Best();
        tournament.Retire(p);
        if (best != p) {
            RETURN_IF_FAILED(SwapEntries(p, best));
            tournament.Changed(best);
        }
    }
    return ERR_NONE;
}
