/*
 * Holds one process-wide album as two parallel stores in global memory: a flat array of entries,
 * and thumbnails in blocks of 50 slots reached through an array of block handles. The same index,
 * from 0, addresses an image in both, so swapping or deleting an image has to change both. Storing
 * a thumbnail leaves the count alone, so raising it is a separate step. Memory is reached through
 * scoped locks, and errors and stale bitmaps are passed on through hooks. The rest matches
 * removable disks to entries by volume label and formats numbers.
 */
#include "thumbkp/album/album.h"

#include <cstring>

#include "thumbkp/album/albumpaths.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/workbuffer.h"

Album theAlbum;

namespace {

AlbumViewHooks viewHooks = {};

// The handle of thumbnail block `block`, or 0.
HGLOBAL ThumbnailBlock(DWORD block) {
    if (!theAlbum.thumbnailBlocks) return nullptr;
    MemLockGuard blocks(theAlbum.thumbnailBlocks);
    if (!blocks) return nullptr;
    // Checks the array's allocated size, not the album's count, so StoreThumbnailData can reach a
    // new block before the count includes it.
    if ((block + 1) * sizeof(HGLOBAL) > GlobalSize(theAlbum.thumbnailBlocks)) return nullptr;
    return blocks.as<HGLOBAL>()[block];
}

// Copies a thumbnail's header and pixels into slot `index`.
ErrorCode CopyIntoSlot(const BITMAPINFOHEADER* header, const BYTE* pixels, DWORD index) {
    // With at most 6400 pixel bytes, the 40-byte header and the pixels fill at most one 6440-byte
    // slot and cannot run into the next.
    if (header->biBitCount != 8 || header->biSizeImage > THUMBNAIL_MAX_PIXELS) return ERR_BAD_ARGUMENT;
    HGLOBAL block = ThumbnailBlock(index / THUMBNAILS_PER_BLOCK);
    if (!block) return ERR_BAD_ARGUMENT;
    MemLockGuard target(block);
    if (!target) return ERR_BAD_ARGUMENT;
    // Index 123 lies in block 2, slot 23, at byte 23 * 6440 = 148120.
    BYTE* slot = target.as<BYTE>() + (index % THUMBNAILS_PER_BLOCK) * THUMBNAIL_SLOT_SIZE;
    std::memcpy(slot, header, 40);
    // The slot keeps no colour table, so the pixels directly follow the header and CopyThumbnail
    // can copy both in one run.
    std::memcpy(slot + 40, pixels, header->biSizeImage);
    return ERR_NONE;
}

// Locks an image and finds its header and pixels.
class ThumbnailSource {
public:
    // The lock lasts as long as this object, and the header and pixel pointers are valid only for
    // that time.
    ThumbnailSource(HGLOBAL image, bool hasColorTable) : lock_(image) {
        if (!lock_) return;
        header_ = lock_.as<BITMAPINFOHEADER>();
        // With a colour table of 256 four-byte entries the pixels start at byte 1064.
        DWORD pixelOffset = hasColorTable ? 40 + 256 * 4 : 40;
        if (header_->biSizeImage > THUMBNAIL_MAX_PIXELS ||
            (SIZE_T)pixelOffset + header_->biSizeImage > GlobalSize(image)) {
            // A size that does not fit looks the same as a failed lock, so callers need to test
            // only header().
            header_ = nullptr;
            return;
        }
        pixels_ = lock_.as<BYTE>() + pixelOffset;
    }
    const BITMAPINFOHEADER* header() const { return header_; }
    const BYTE* pixels() const { return pixels_; }

private:
    MemLockGuard lock_;
    const BITMAPINFOHEADER* header_ = nullptr;
    const BYTE* pixels_ = nullptr;
};

// Moves whole slot `from` over slot `to` (both must exist).
void MoveSlot(DWORD from, DWORD to) {
    HGLOBAL fromBlock = ThumbnailBlock(from / THUMBNAILS_PER_BLOCK);
    HGLOBAL toBlock = ThumbnailBlock(to / THUMBNAILS_PER_BLOCK);
    if (!fromBlock || !toBlock) return;
    MemLockGuard source(fromBlock);
    MemLockGuard target(toBlock);
    if (!source || !target) return;
    // Copies the whole slot whatever the image's size. The two slots may share a block, or be the
    // last of one block and the first of the next.
    std::memmove(target.as<BYTE>() + (to % THUMBNAILS_PER_BLOCK) * THUMBNAIL_SLOT_SIZE,
                 source.as<BYTE>() + (from % THUMBNAILS_PER_BLOCK) * THUMBNAIL_SLOT_SIZE, THUMBNAIL_SLOT_SIZE);
}

}  // namespace

void SetAlbumViewHooks(const AlbumViewHooks& hooks) { viewHooks = hooks; }
const AlbumViewHooks& GetAlbumViewHooks() { return viewHooks; }

// ERR_BAD_ARGUMENT is silent, so the missing blocks and failed locks reported with it in this code
// are not shown by ShowAlbumError.
bool IsSilentError(ErrorCode code) {
    return code == ERR_NONE || code == ERR_ABORTED || code == ERR_BAD_ARGUMENT || code == ERR_OUT_OF_MEMORY ||
           code == ERR_PCD_ABORTED;
}

void ShowAlbumError(ErrorCode code) {
    if (IsSilentError(code)) return;
    if (viewHooks.showError) viewHooks.showError(code);
}

void EmptyAlbum() {
    if (theAlbum.thumbnailBlocks) {
        // The number of blocks is derived from the count, so this must run before the count is
        // cleared. For 101 images it gives 3 blocks.
        DWORD blocks = ThumbnailBlocksFor(theAlbum.count);
        for (DWORD b = 0; b < blocks; ++b) {
            HGLOBAL block = ThumbnailBlock(b);
            if (block) MemFree(block);
        }
        // The array goes last because ThumbnailBlock reads the block handles from it.
        MemFree(theAlbum.thumbnailBlocks);
        theAlbum.thumbnailBlocks = nullptr;
    }
    if (theAlbum.entryStore) MemFree(theAlbum.entryStore);
    theAlbum.entryStore = nullptr;
    theAlbum.changed = 0;
    theAlbum.onDisk = 0;
    theAlbum.directory[0] = 0;
    theAlbum.fileName[0] = 0;
    theAlbum.current = 0;
    theAlbum.top = 0;
    theAlbum.count = 0;
    theAlbum.scrollMaximum = 0;
    theAlbum.scrollPosition = 0;
    std::memset(theAlbum.title, 0, sizeof theAlbum.title);
    // Called after the reset, so the hook finds an album that is already empty.
    if (viewHooks.dropAllBitmaps) viewHooks.dropAllBitmaps();
}

ErrorCode StoreThumbnailData(const BITMAPINFOHEADER* header, const BYTE* pixels, DWORD index) {
    if (!header || !pixels || header->biBitCount != 8 || header->biSizeImage > THUMBNAIL_MAX_PIXELS)
        return ERR_BAD_ARGUMENT;
    // Only indices 0, 50, 100 and so on allocate a block; the others need theirs to exist, so
    // thumbnails must be stored in ascending order. Index 100 needs 3 handles. If DeleteEntry has
    // freed the last block, its null handle is filled again here.
    if (index % THUMBNAILS_PER_BLOCK == 0) {
        HGLOBAL block = MemAlloc(MEM_FLAGS, THUMBNAIL_BLOCK_SIZE);
        if (!block) return ERR_OUT_OF_MEMORY;
        DWORD handles = index / THUMBNAILS_PER_BLOCK + 1;
        HGLOBAL blocks = theAlbum.thumbnailBlocks
                             ? MemReAlloc(theAlbum.thumbnailBlocks, handles * sizeof(HGLOBAL), GMEM_MOVEABLE)
                             : MemAlloc(MEM_FLAGS, handles * sizeof(HGLOBAL));
        // The album still holds its old array here, so only the new block has to be released.
        if (!blocks) {
            MemFree(block);
            return ERR_OUT_OF_MEMORY;
        }
        // Set before locking, because reallocation may return a different handle, which the album
        // must keep even if the lock fails.
        theAlbum.thumbnailBlocks = blocks;
        MemLockGuard array(blocks);
        if (!array) {
            MemFree(block);
            return ERR_OUT_OF_MEMORY;
        }
        array.as<HGLOBAL>()[handles - 1] = block;
    }
    return CopyIntoSlot(header, pixels, index);
}

ErrorCode StoreThumbnail(HGLOBAL image, DWORD index, bool hasColorTable) {
    if (!image) return ERR_BAD_ARGUMENT;
    ThumbnailSource source(image, hasColorTable);
    if (!source.header()) return ERR_BAD_ARGUMENT;
    return StoreThumbnailData(source.header(), source.pixels(), index);
}

// Overwrites an existing slot without allocating. StoreThumbnail cannot serve here: for an
// existing index 50 it would put a new block over the handle of the one holding images 50 to 99.
ErrorCode ReplaceThumbnail(HGLOBAL image, DWORD index, bool hasColorTable) {
    if (!image || index >= theAlbum.count) return ERR_BAD_ARGUMENT;
    ThumbnailSource source(image, hasColorTable);
    if (!source.header()) return ERR_BAD_ARGUMENT;
    return CopyIntoSlot(source.header(), source.pixels(), index);
}

ErrorCode CopyThumbnail(void* destination, DWORD index) {
    if (!destination) return ERR_BAD_ARGUMENT;
    HGLOBAL block = ThumbnailBlock(index / THUMBNAILS_PER_BLOCK);
    if (!block) return ERR_BAD_ARGUMENT;
    MemLockGuard source(block);
    if (!source) return ERR_BAD_ARGUMENT;
    const BYTE* slot = source.as<BYTE>() + (index % THUMBNAILS_PER_BLOCK) * THUMBNAIL_SLOT_SIZE;
    DWORD pixels = reinterpret_cast<const BITMAPINFOHEADER*>(slot)->biSizeImage;
    // The size comes from the stored header, so this limit keeps the copy within the slot and
    // within a 6440-byte destination.
    if (pixels > THUMBNAIL_MAX_PIXELS) pixels = THUMBNAIL_MAX_PIXELS;
    std::memcpy(destination, slot, 40 + pixels);
    return ERR_NONE;
}

ErrorCode GetThumbnail(HGLOBAL destination, DWORD index) {
    // Asks for room for a full slot even when the thumbnail is smaller, since its size is not
    // known yet.
    if (!destination || GlobalSize(destination) < THUMBNAIL_SLOT_SIZE) return ERR_BAD_ARGUMENT;
    MemLockGuard target(destination);
    if (!target) return ERR_BAD_ARGUMENT;
    return CopyThumbnail(target.get(), index);
}

ErrorCode SwapThumbnails(DWORD i, DWORD j) {
    HGLOBAL first = ThumbnailBlock(i / THUMBNAILS_PER_BLOCK);
    HGLOBAL second = ThumbnailBlock(j / THUMBNAILS_PER_BLOCK);
    if (!first || !second) return ERR_BAD_ARGUMENT;
    WorkBuffer spare;
    // Allocated before either slot is touched, so running out of memory leaves both as they were.
    RETURN_IF_FAILED(spare.Allocate(THUMBNAIL_SLOT_SIZE));
    MemLockGuard a(first);
    MemLockGuard b(second);
    if (!a || !b) return ERR_BAD_ARGUMENT;
    BYTE* slotA = a.as<BYTE>() + (i % THUMBNAILS_PER_BLOCK) * THUMBNAIL_SLOT_SIZE;
    BYTE* slotB = b.as<BYTE>() + (j % THUMBNAILS_PER_BLOCK) * THUMBNAIL_SLOT_SIZE;
    std::memcpy(spare.data(), slotA, THUMBNAIL_SLOT_SIZE);
    std::memcpy(slotA, slotB, THUMBNAIL_SLOT_SIZE);
    std::memcpy(slotB, spare.data(), THUMBNAIL_SLOT_SIZE);
    return ERR_NONE;
}

ErrorCode SwapEntries(DWORD i, DWORD j) {
    if (i >= theAlbum.count || j >= theAlbum.count) return ERR_BAD_ARGUMENT;
    // Besides saving work, this keeps the memcpy calls from copying a slot or entry onto itself,
    // which memcpy does not allow.
    if (i == j) return ERR_NONE;
    // The step that allocates goes first, so when it fails no entry has moved.
    RETURN_IF_FAILED(SwapThumbnails(i, j));
    MemLockGuard store(theAlbum.entryStore);
    if (!store) return ERR_BAD_ARGUMENT;
    AlbumEntry* entries = store.as<AlbumEntry>();
    AlbumEntry spare;
    std::memcpy(&spare, &entries[i], sizeof spare);
    std::memcpy(&entries[i], &entries[j], sizeof spare);
    std::memcpy(&entries[j], &spare, sizeof spare);
    return ERR_NONE;
}

// Closes the gap in both stores but leaves current, top and changed as they are and calls no hook.
// The entry store is not shrunk.
void DeleteEntry(DWORD index) {
    if (index >= theAlbum.count) return;
    DWORD oldCount = theAlbum.count;
    DWORD newCount = oldCount - 1;
    theAlbum.count = newCount;
    {
        MemLockGuard store(theAlbum.entryStore);
        if (store) {
            AlbumEntry* entries = store.as<AlbumEntry>();
            // The ranges overlap, hence memmove. Deleting index 3 of 10 moves the 6 entries 4 to 9
            // down by one; deleting the last moves none.
            std::memmove(&entries[index], &entries[index + 1], (size_t)(newCount - index) * sizeof(AlbumEntry));
        }
    }
    // Must run upwards, so that each slot is copied before it is overwritten. It goes slot by slot
    // because neighbours can lie in different blocks, as 49 and 50 do.
    for (DWORD slot = index; slot < newCount; ++slot) MoveSlot(slot + 1, slot);
    // The last block is now empty: going from 101 to 100 images frees block 2. This has to follow
    // the moves, which may still read from that block.
    if (newCount % THUMBNAILS_PER_BLOCK == 0 && theAlbum.thumbnailBlocks) {
        DWORD unused = newCount / THUMBNAILS_PER_BLOCK;
        MemLockGuard blocks(theAlbum.thumbnailBlocks);
        if (!blocks) return;
        HGLOBAL* array = blocks.as<HGLOBAL>();
        if (array[unused]) MemFree(array[unused]);
        // With a null handle, ThumbnailBlock reports the block as missing instead of returning a
        // freed handle.
        array[unused] = nullptr;
    }
}

bool ReadAlbumEntry(DWORD index, AlbumEntry* entry) {
    if (!entry || index >= theAlbum.count || !theAlbum.entryStore) return false;
    MemLockGuard store(theAlbum.entryStore);
    if (!store) return false;
    std::memcpy(entry, store.as<AlbumEntry>() + index, sizeof *entry);
    return true;
}

// Does not set the album's changed flag.
bool WriteAlbumEntry(DWORD index, const AlbumEntry& entry) {
    if (index >= theAlbum.count || !theAlbum.entryStore) return false;
    MemLockGuard store(theAlbum.entryStore);
    if (!store) return false;
    std::memcpy(store.as<AlbumEntry>() + index, &entry, sizeof entry);
    return true;
}

bool AlbumHasEntryStore() { return theAlbum.entryStore != nullptr; }

DWORD AlbumMemoryKilobytes() {
    if (!theAlbum.entryStore) return 0;
    // Summed in 64 bits, as more than 13338 blocks would overflow a DWORD. With 120 images and a
    // store of 96480 bytes, 3 * 322000 + 96480 = 1062480 bytes gives 1037.
    uint64_t bytes = (uint64_t)ThumbnailBlocksFor(theAlbum.count) * THUMBNAIL_BLOCK_SIZE +
                     GlobalSize(theAlbum.entryStore);
    return (DWORD)(bytes / 1024);
}

void CurrentPath(char* out) {
    out[0] = 0;
    // The current number counts from 1, so entry current - 1 is read below.
    if (theAlbum.current == 0 || theAlbum.current > theAlbum.count) return;
    MemLockGuard store(theAlbum.entryStore);
    if (!store) return;
    std::memcpy(out, store.as<AlbumEntry>()[theAlbum.current - 1].path, ALBUM_PATH_SIZE);
    // Ends the text even if the stored path fills all 256 bytes.
    out[ALBUM_PATH_SIZE - 1] = 0;
}

void DiskIdText(const char* diskId, char out[ALBUM_DISK_ID_SIZE + 1]) {
    std::memcpy(out, diskId, ALBUM_DISK_ID_SIZE);
    out[ALBUM_DISK_ID_SIZE] = 0;
}

namespace {

// The root ("x:\") of an album path's drive, or false when it has none.
bool DriveRoot(const char* path, char root[4]) {
    // Paths without a drive, such as network or relative ones, fail here, and DiskId and CheckDisk
    // then treat them like a fixed disk.
    if (!path || !path[0] || path[1] != ':') return false;
    root[0] = path[0];
    root[1] = ':';
    root[2] = '\\';
    root[3] = 0;
    return true;
}

#ifdef _WIN32
// The system's type of a drive, asked at most once a second per drive on each
// thread: a scan asks twice for every file, and each question is a call into
// the system's mount manager (half a millisecond and more).
UINT DriveType(const char* root) {
    struct KnownType {
        bool asked = false;
        DWORD askedAt = 0;
        UINT type = DRIVE_UNKNOWN;
    };
    // One set per thread, so no lock is needed.
    thread_local KnownType known[26];
    // Setting this bit turns 'C' into 'c'. Anything that is then not a letter has no place in the
    // table and is asked for directly.
    const char letter = (char)(root[0] | 0x20);
    if (letter < 'a' || letter > 'z') return GetDriveTypeA(root);
    KnownType& drive = known[letter - 'a'];
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 100 is 356
    // ms, so the known type still holds.
    if (!drive.asked || now - drive.askedAt >= 1000) {
        drive.asked = true;
        drive.askedAt = now;
        drive.type = GetDriveTypeA(root);
    }
    return drive.type;
}
#endif

bool IsRemovableDrive(const char* root) {
#ifdef _WIN32
    // Only the type is kept: a removable disk's label is read every time.
    const UINT type = DriveType(root);
    return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
#else
    // Natively every album path is under drive Z, the whole file system,
    // which counts as a fixed disk.
    return false;
#endif
}

// The drive's volume label in lower case, at most 12 characters.
void VolumeLabel(const char* root, char out[ALBUM_DISK_ID_SIZE + 1]) {
    std::memset(out, 0, ALBUM_DISK_ID_SIZE + 1);
#ifdef _WIN32
    char label[MAX_PATH + 1] = {};
    if (!GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0)) return;
    // Cuts longer labels to the 12 characters that a record can hold, so that stored and freshly
    // read labels compare equal.
    label[ALBUM_DISK_ID_SIZE] = 0;
    std::memcpy(out, label, ALBUM_DISK_ID_SIZE + 1);
    LowerCaseText(out);
#endif
}

}  // namespace

void DiskId(const char* path, char* out) {
    // The record keeps all 12 bytes, so the bytes after the label are zero too.
    std::memset(out, 0, ALBUM_DISK_ID_SIZE + 1);
    char root[4];
    if (!DriveRoot(path, root) || !IsRemovableDrive(root)) return;
    VolumeLabel(root, out);
}

// The drive comes from the path and the expected label from the entry, so both must belong to the
// same image. An index that cannot be read gives 0, as there is nothing to compare.
int CheckDisk(HWND owner, const char* path, DWORD index) {
    char root[4];
    if (!DriveRoot(path, root) || !IsRemovableDrive(root)) return 0;
    AlbumEntry entry;
    if (!ReadAlbumEntry(index, &entry)) return 0;
    char wanted[ALBUM_DISK_ID_SIZE + 1];
    DiskIdText(entry.diskId, wanted);
    // Reads the label again after each OK, so a wrong disk brings the prompt back until the labels
    // match or the user cancels.
    for (;;) {
        char found[ALBUM_DISK_ID_SIZE + 1];
        VolumeLabel(root, found);
        if (lstrcmpA(found, wanted) == 0) return 0;
        // With two labels of 12 characters the text is 78 characters long.
        char text[160];
        wsprintfA(text, "The disk in drive '%c' is - %s\n\nPlease insert the disk - %s", root[0], found, wanted);
        if (MessageBoxA(owner, text, "Thumbkeep", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return 1;
    }
}

void GroupThousands(char* text) {
    size_t length = std::strlen(text);
    size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    size_t digits = length - start;
    if (digits < 4) return;
    // Subtracting 1 avoids a leading comma: 6 digits get one comma, 7 get two.
    size_t commas = (digits - 1) / 3;
    // Fill from the right so that every digit moves once.
    size_t from = length;
    size_t to = length + commas;
    text[to] = 0;
    size_t inGroup = 0;
    while (from > start) {
        text[--to] = text[--from];
        // The second test stops a comma before the first digit, so "-123456" becomes "-123,456".
        if (++inGroup == 3 && from > start) {
            text[--to] = ',';
            inGroup = 0;
        }
    }
}
