/*
 * Turns an opened image into a small 8-bit picture and a filled album entry, and puts both into
 * theAlbum. Adding runs in two stages: PrepareEntry gathers the results in plain memory, then
 * CommitEntry grows the entry store, writes the entry and its thumbnail into the slot after the
 * last, and raises the count at the end. Refreshing goes through the same thumbnail and field
 * steps, but on a copy of the entry. When an image was decoded at a reduced size, its
 * ReadReduction supplies the whole picture's size to both steps.
 */
#include "thumbkp/base/codepage.h"
#include "thumbkp/album/thumbnail.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/imaging/increasedepth.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/imaging/resize.h"
#include "thumbkp/base/memory.h"

void ThumbnailSize(DWORD width, DWORD height, DWORD* newWidth, DWORD* newHeight) {
    DWORD w = width;
    DWORD h = height;
    if (!(w == THUMBNAIL_SIDE && h == THUMBNAIL_SIDE) && (w > THUMBNAIL_SIDE || h > THUMBNAIL_SIDE)) {
        if (w > THUMBNAIL_SIDE) {
            // The height may still be too large after this step: 300x600 becomes 80x160 here, and
            // the next step makes it 40x80. The product is taken in 64 bits so that large sides do
            // not overflow.
            h = (DWORD)((uint64_t)h * THUMBNAIL_SIDE / w);
            w = THUMBNAIL_SIDE;
        }
        if (h > THUMBNAIL_SIDE) {
            w = (DWORD)((uint64_t)w * THUMBNAIL_SIDE / h);
            h = THUMBNAIL_SIDE;
        }
        // A picture more than 80 times wider than high (or the reverse) keeps
        // a side of one pixel rather than vanishing.
        if (w == 0) w = 1;
        if (h == 0) h = 1;
    }
    *newWidth = w;
    *newHeight = h;
}

int ThumbnailReduction(DWORD width, DWORD height) {
    if (width < 8 * THUMBNAIL_SIDE || height < 8 * THUMBNAIL_SIDE) return 1;
    DWORD thumbnailWidth, thumbnailHeight;
    ThumbnailSize(width, height, &thumbnailWidth, &thumbnailHeight);
    // Reduced sides are rounded up, so a width of 645 counts as 81 at a reduction of 8.
    for (DWORD reduction = 8; reduction > 1; reduction /= 2)
        if ((width + reduction - 1) / reduction >= thumbnailWidth && (height + reduction - 1) / reduction >= thumbnailHeight)
            return (int)reduction;
    return 1;
}

namespace {

// The picture's size: the image's, or the whole picture's when it was read
// reduced.
void PictureSize(const BITMAPINFOHEADER& header, const ReadReduction* read, DWORD* width, DWORD* height) {
    // Without a real reduction and both full sides, the image's own header decides.
    const bool reduced = read && read->reduction > 1 && read->fullWidth > 0 && read->fullHeight > 0;
    *width = reduced ? read->fullWidth : (DWORD)header.biWidth;
    *height = reduced ? read->fullHeight : (DWORD)header.biHeight;
}

}  // namespace

ErrorCode MakeThumbnail(HGLOBAL image, HGLOBAL* thumbnail, const ReadReduction* read) {
    if (!thumbnail) return ERR_BAD_ARGUMENT;
    *thumbnail = nullptr;
    if (!image) return ERR_BAD_ARGUMENT;
    BITMAPINFOHEADER header;
    RETURN_IF_FAILED(GetImageHeader(image, &header));
    if (header.biWidth <= 0 || header.biHeight <= 0) return ERR_BAD_ARGUMENT;

    DWORD pictureWidth, pictureHeight;
    PictureSize(header, read, &pictureWidth, &pictureHeight);
    DWORD width, height;
    // Sized from the whole picture, because the rounded sides of a reduced image can give another
    // result: 5120x703 gives 80x10, but its one-eighth decode of 640x88 would give 80x11.
    ThumbnailSize(pictureWidth, pictureHeight, &width, &height);
    MemOwner scaled;
    HGLOBAL source = image;
    // Compared with the decoded image's sides, not the whole picture's. When they already match,
    // source stays the caller's handle and scaled owns nothing.
    if (width != (DWORD)header.biWidth || height != (DWORD)header.biHeight) {
        HGLOBAL resized = nullptr;
        RETURN_IF_FAILED(ResizeImage(nullptr, image, &resized, (SHORT)width, (SHORT)height));
        scaled.Reset(resized);
        source = resized;
    }

    HGLOBAL result = nullptr;
    if (header.biBitCount == 8 || header.biBitCount == 24) {
        RETURN_IF_FAILED(ReduceColorDepth(nullptr, source, &result, 8, nullptr, DITHER_ORDERED, nullptr));
    } else if (header.biBitCount == 1 || header.biBitCount == 4) {
        // Images of 1 and 4 bits are widened to 8 bits first, then take the same reduction as the
        // others.
        HGLOBAL increased = IncreaseColorDepth(nullptr, source, 8);
        if (!increased) return ERR_OUT_OF_MEMORY;
        // When the call hands back source itself, it must not be owned here: it belongs to the
        // caller or to scaled, and would be freed wrongly.
        MemOwner intermediate(increased == source ? nullptr : increased);
        RETURN_IF_FAILED(ReduceColorDepth(nullptr, increased, &result, 8, nullptr, DITHER_ORDERED, nullptr));
    } else {
        return ERR_BAD_ARGUMENT;
    }
    *thumbnail = result;
    return ERR_NONE;
}

bool GetFileFacts(const char* filePath, DWORD* size, DWORD* date) {
    *size = 0;
    *date = 0;
    // With an error code the filesystem calls report a missing file instead of throwing, and both
    // outputs are still 0 then.
    std::error_code error;
    const std::filesystem::path path = PathFromSystemText(filePath);
    uint64_t length = std::filesystem::file_size(path, error);
    if (error) return false;
    std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
    if (error) return false;
    // The file clock's epoch is not fixed by the standard, so the time is converted to the system
    // clock, which counts from 1970. Earlier times become 0.
    long long seconds = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::file_clock::to_sys(modified).time_since_epoch())
                            .count();
    *size = (DWORD)length;
    *date = seconds < 0 ? 0 : (DWORD)seconds;
    return true;
}

namespace {

// The fields of an entry that come from the image and its file.
ErrorCode FillImageFields(HGLOBAL image, const char* filePath, const ReadReduction* read, AlbumEntry* entry) {
    BITMAPINFOHEADER header;
    RETURN_IF_FAILED(GetImageHeader(image, &header));
    PictureSize(header, read, &entry->width, &entry->height);
    entry->bitsPerPixel = header.biBitCount;
    // Rows are padded to whole 4-byte units: 101 pixels of 24 bits are 2424 bits, which take 76
    // units or 304 bytes.
    entry->unpackedSize = ((entry->width * entry->bitsPerPixel + 31) / 32) * 4 * entry->height;
    // The result is not checked: a file that cannot be found leaves size and date at 0 and the
    // entry is still made.
    GetFileFacts(filePath, &entry->fileSize, &entry->fileDate);
    return ERR_NONE;
}

}  // namespace

ErrorCode PrepareEntry(HGLOBAL image, const char* filePath, PreparedEntry* prepared, const ReadReduction* read) {
    if (!image || !filePath || !prepared) return ERR_BAD_ARGUMENT;
    AlbumEntry& entry = prepared->entry;
    std::memset(&entry, 0, sizeof entry);
    prepared->thumbnail.clear();
    if (!MakeAlbumPath(filePath, entry.path, sizeof entry.path)) return ERR_BAD_ARGUMENT;
    // The file is looked up through the stored album form of the path, not through filePath
    // directly.
    std::string openPath = FileSystemPath(entry.path);
    RETURN_IF_FAILED(FillImageFields(image, openPath.c_str(), read, &entry));

    HGLOBAL made = nullptr;
    RETURN_IF_FAILED(MakeThumbnail(image, &made, read));
    MemOwner thumbnail(made);
    // Declared after the owner, so the block is unlocked before it is freed.
    MemLockGuard lock(thumbnail.get());
    if (!lock) return ERR_BAD_ARGUMENT;
    // The pixels follow the header and the full colour table.
    const BITMAPINFOHEADER* header = lock.as<BITMAPINFOHEADER>();
    // The pixels start at byte 1064. The colour table between header and pixels is not copied.
    const SIZE_T pixelOffset = 40 + 256 * 4;
    if (header->biSizeImage > THUMBNAIL_MAX_PIXELS || pixelOffset + header->biSizeImage > GlobalSize(made))
        return ERR_BAD_ARGUMENT;
    prepared->thumbnail.assign(lock.as<BYTE>(), lock.as<BYTE>() + 40);
    prepared->thumbnail.insert(prepared->thumbnail.end(), lock.as<BYTE>() + pixelOffset,
                               lock.as<BYTE>() + pixelOffset + header->biSizeImage);
    return ERR_NONE;
}

ErrorCode CommitEntry(const PreparedEntry& prepared) {
    if (prepared.thumbnail.size() < 40) return ERR_BAD_ARGUMENT;
    AlbumEntry entry = prepared.entry;
    DWORD index = theAlbum.count;
    DWORD needed = (index + 1) * ALBUM_ENTRY_SIZE;
    // The store only grows here; a block that is already large enough is used as it is.
    if (!theAlbum.entryStore || GlobalSize(theAlbum.entryStore) < needed) {
        HGLOBAL store = theAlbum.entryStore ? MemReAlloc(theAlbum.entryStore, needed, GMEM_MOVEABLE)
                                            : MemAlloc(MEM_FLAGS, needed);
        if (!store) return ERR_OUT_OF_MEMORY;
        theAlbum.entryStore = store;
    }
    // The extra byte leaves room for a terminator, which the entry's field does not hold.
    char diskId[ALBUM_DISK_ID_SIZE + 1] = {};
    DiskId(entry.path, diskId);
    std::memcpy(entry.diskId, diskId, ALBUM_DISK_ID_SIZE);
    {
        MemLockGuard store(theAlbum.entryStore);
        if (!store) return ERR_OUT_OF_MEMORY;
        std::memcpy(store.as<AlbumEntry>() + index, &entry, sizeof entry);
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, prepared.thumbnail.data(), 40);
    // The pixel count comes from the copied header, so it is checked against the bytes really held
    // before they are read.
    if (prepared.thumbnail.size() < 40 + (size_t)header.biSizeImage) return ERR_BAD_ARGUMENT;
    RETURN_IF_FAILED(StoreThumbnailData(&header, prepared.thumbnail.data() + 40, index));
    theAlbum.changed = 1;
    // Raised only after entry and thumbnail are stored, so an earlier failure leaves the new slot
    // outside the album. The current entry is numbered from 1, hence equal to the new count.
    theAlbum.count = index + 1;
    theAlbum.current = theAlbum.count;
    return ERR_NONE;
}

ErrorCode AddEntry(HGLOBAL image, const char* filePath, const ReadReduction* read) {
    if (!image || !filePath) return ERR_BAD_ARGUMENT;
    PreparedEntry prepared;
    RETURN_IF_FAILED(PrepareEntry(image, filePath, &prepared, read));
    return CommitEntry(prepared);
}

// Works on a copy of the entry and writes it back last, after each step that can return an error,
// so a failed thumbnail or header read changes nothing. The path and disk id are kept. A null
// filePath means the file named by the entry's own path.
ErrorCode RefreshEntry(HGLOBAL image, const char* filePath, DWORD index, const ReadReduction* read) {
    if (!image || index >= theAlbum.count) return ERR_BAD_ARGUMENT;
    AlbumEntry entry;
    if (!ReadAlbumEntry(index, &entry)) return ERR_BAD_ARGUMENT;
    HGLOBAL made = nullptr;
    RETURN_IF_FAILED(MakeThumbnail(image, &made, read));
    MemOwner thumbnail(made);
    std::string openPath = filePath ? std::string(filePath) : FileSystemPath(entry.path);
    RETURN_IF_FAILED(FillImageFields(image, openPath.c_str(), read, &entry));
    RETURN_IF_FAILED(ReplaceThumbnail(thumbnail.get(), index, true));
    WriteAlbumEntry(index, entry);
    return ERR_NONE;
}

ErrorCode UpdateEntry(HGLOBAL image, const char* filePath, DWORD index, const ReadReduction* read) {
    const ErrorCode refreshed = RefreshEntry(image, filePath, index, read);
    ShowAlbumError(refreshed);
    return refreshed;
}
