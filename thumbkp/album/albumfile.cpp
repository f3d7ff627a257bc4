/*
 * Converts the album in memory to its file and back. Loading and merging share ReadRecords, which
 * checks the header, makes room for the announced number of entries, then decodes, checks and
 * appends one record at a time. Saving goes through WriteRecords into an OutputFile that takes the
 * old album's place only at Keep. Both directions work on the global theAlbum, whose count is
 * raised last for each record, so an interrupted read leaves whole entries. Before LoadAlbum the
 * album must be emptied and its path set, in the order OpenAlbum shows.
 */
#include "thumbkp/album/albumfile.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/base/bytes.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/imagefile.h"

namespace {

const char ALBUM_MAGIC[] = "KELP ALBUM FILE";
// Without the terminator: byte 15 belongs to the four version bytes 15 to 18, which are checked
// and written separately. The title follows at 19 and has 50 bytes before the count at 69.
constexpr DWORD ALBUM_MAGIC_LENGTH = 15;
constexpr DWORD TITLE_OFFSET = 19;
constexpr DWORD COUNT_OFFSET = 69;
constexpr DWORD CREATION_OFFSET = 73;
// The fixed part of a record: disk ID (version 2), path, six numbers,
// keywords, comment, thumbnail header.
constexpr DWORD RECORD_FIXED_VERSION1 = 256 + 24 + 250 + 262 + 40;
// Version 1 records have 832 fixed bytes; version 2 puts the disk ID in front of them. The coded
// pixels come on top, so these are lower limits for a record's length.
constexpr DWORD RECORD_FIXED_VERSION2 = ALBUM_DISK_ID_SIZE + RECORD_FIXED_VERSION1;

// The decoded header values, not the layout in the file: the fields are picked out of the raw
// bytes one by one, so padding here does no harm.
struct AlbumFileHeader {
    BYTE version;
    char title[ALBUM_TITLE_SIZE];
    DWORD count;
    DWORD creationTime;
};

// The file is read and written in the shared 10240-byte pieces, without
// progress per piece: the progress is per record. Fields that straddle a
// piece's end are split across two refills.

// Reads and checks the header; the count must fit in what follows it.
ErrorCode ReadHeader(PieceReader& reader, AlbumFileHeader* header) {
    BYTE bytes[ALBUM_HEADER_SIZE];
    ErrorCode read = reader.ReadExact(bytes, sizeof bytes);
    // A file shorter than the 1024 header bytes is reported as no album rather than as a read
    // error; other errors pass through unchanged.
    if (read == ERR_READ_FILE) return ERR_BAD_ALBUM;
    RETURN_IF_FAILED(read);
    if (std::memcmp(bytes, ALBUM_MAGIC, ALBUM_MAGIC_LENGTH) != 0) return ERR_BAD_ALBUM;
    if (bytes[15] != 0 || bytes[16] != 1 || bytes[17] != 0 || (bytes[18] != 1 && bytes[18] != 2))
        return ERR_ALBUM_VERSION;
    header->version = bytes[18];
    std::memcpy(header->title, bytes + TITLE_OFFSET, ALBUM_TITLE_SIZE);
    // The title is ended here because the file may fill all its bytes, and it is later used as a C
    // string.
    header->title[ALBUM_TITLE_SIZE - 1] = 0;
    header->count = GetLittleDword(bytes + COUNT_OFFSET);
    header->creationTime = GetLittleDword(bytes + CREATION_OFFSET);
    // No record is shorter than its fixed part, so a count that the rest of
    // the file cannot hold is a damaged file, refused before any allocation.
    uint64_t fixed = header->version == 1 ? RECORD_FIXED_VERSION1 : RECORD_FIXED_VERSION2;
    // Worked in 64 bits so that a huge count cannot wrap around. For version 1, a file with 8320
    // bytes after the header can announce at most 10 records (10 x 832). The subtraction cannot go
    // below zero, since the whole header was just read.
    if ((uint64_t)header->count * fixed > reader.Length() - ALBUM_HEADER_SIZE) return ERR_BAD_ALBUM;
    return ERR_NONE;
}

// Reads one record into `entry` and its thumbnail (header and pixels) into
// `thumbnail` (6440 bytes).
ErrorCode ReadRecord(PieceReader& reader, BYTE version, AlbumEntry* entry, BYTE* thumbnail) {
    // Version 1 files have no disk ID field, so nothing is read for it and the path follows at
    // once; reading one would shift every later field.
    if (version == 1)
        std::memset(entry->diskId, 0, ALBUM_DISK_ID_SIZE);
    else
        RETURN_IF_FAILED(reader.ReadExact(entry->diskId, ALBUM_DISK_ID_SIZE));
    RETURN_IF_FAILED(reader.ReadExact(entry->path, ALBUM_PATH_SIZE));
    BYTE numbers[24];
    RETURN_IF_FAILED(reader.ReadExact(numbers, sizeof numbers));
    entry->width = GetLittleDword(numbers);
    entry->height = GetLittleDword(numbers + 4);
    entry->bitsPerPixel = GetLittleDword(numbers + 8);
    entry->unpackedSize = GetLittleDword(numbers + 12);
    entry->fileSize = GetLittleDword(numbers + 16);
    entry->fileDate = GetLittleDword(numbers + 20);
    RETURN_IF_FAILED(reader.ReadExact(entry->keywords, sizeof entry->keywords));
    RETURN_IF_FAILED(reader.ReadExact(entry->comment, sizeof entry->comment));
    // Texts from the file end inside their fields whatever the file holds.
    entry->path[ALBUM_PATH_SIZE - 1] = 0;
    for (DWORD k = 0; k < ALBUM_KEYWORD_COUNT; ++k) entry->keywords[k][ALBUM_KEYWORD_SIZE - 1] = 0;
    entry->comment[ALBUM_COMMENT_SIZE - 1] = 0;

    RETURN_IF_FAILED(reader.ReadExact(thumbnail, 40));
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(thumbnail);
    // Only the header this program writes: the album view hands it to GDI,
    // which finds the colour table behind biSize bytes and honours planes,
    // compression and the colour count, so any other header would have it
    // read the table or the pixels from the wrong place.
    if (header->biSize != 40 || header->biPlanes != 1 || header->biCompression != BI_RGB ||
        header->biClrUsed > 256 || header->biClrImportant > 256)
        return ERR_BAD_ALBUM;
    // The lower limits matter as much as the upper: a negative height, which means top-down rows
    // in a DIB, is refused, and the casts to DWORD below stay meaningful.
    if (header->biBitCount != 8 || header->biWidth < 1 || header->biWidth > (LONG)THUMBNAIL_SIDE ||
        header->biHeight < 1 || header->biHeight > (LONG)THUMBNAIL_SIDE)
        return ERR_BAD_ALBUM;
    DWORD size = header->biSizeImage;
    // Rows of 8-bit pixels are padded to 4 bytes: a width of 5 gives (40 + 31) / 32 = 2 units, so
    // 8 bytes a row, and 24 bytes at height 3. As both sides are limited above, this also bounds
    // what the loop below writes.
    if (size != (((DWORD)header->biWidth * 8 + 31) / 32) * 4 * (DWORD)header->biHeight) return ERR_BAD_ALBUM;

    BYTE* pixels = thumbnail + 40;
    // The caller uses one buffer for all records, so pixels left from the previous thumbnail would
    // show where the runs end early.
    std::memset(pixels, 0, THUMBNAIL_MAX_PIXELS);
    DWORD produced = 0;
    while (produced < size) {
        BYTE code;
        RETURN_IF_FAILED(reader.NextExact(&code));
        if (code < 193) {
            pixels[produced++] = code;
            continue;
        }
        BYTE value;
        RETURN_IF_FAILED(reader.NextExact(&value));
        // Codes from 193 up carry a length: 195 followed by 7 stands for three pixels of value 7.
        // Code 192 was taken as a plain pixel above.
        DWORD run = code - 192u;
        // A run that would pass the end ends this thumbnail unwritten.
        if (produced + run > size) break;
        std::memset(pixels + produced, value, run);
        produced += run;
    }
    return ERR_NONE;
}

// Makes room in the entry store for `count` records; it never shrinks.
ErrorCode GrowEntryStore(DWORD count) {
    if (count == 0) return ERR_NONE;
    uint64_t needed = (uint64_t)count * ALBUM_ENTRY_SIZE;
    // The sizes passed on are DWORDs, so a larger need is refused instead of being cut to a small
    // block.
    if (needed > 0xFFFFFFFFu) return ERR_OUT_OF_MEMORY;
    if (theAlbum.entryStore && GlobalSize(theAlbum.entryStore) >= needed) return ERR_NONE;
    HGLOBAL store = theAlbum.entryStore ? MemReAlloc(theAlbum.entryStore, (DWORD)needed, GMEM_MOVEABLE)
                                        : MemAlloc(MEM_FLAGS, (DWORD)needed);
    if (!store) return ERR_OUT_OF_MEMORY;
    // The handle is replaced only after success; on failure theAlbum keeps the one it had.
    theAlbum.entryStore = store;
    return ERR_NONE;
}

// Looks for the record among the first `existing` entries. Paths are compared first, and the disk
// IDs are turned into text and compared without regard to case only when the paths match. If the
// store cannot be locked the record counts as new.
bool IsDuplicate(const AlbumEntry& record, DWORD existing) {
    if (existing == 0) return false;
    MemLockGuard store(theAlbum.entryStore);
    if (!store) return false;
    const AlbumEntry* entries = store.as<AlbumEntry>();
    char recordDisk[ALBUM_DISK_ID_SIZE + 1];
    DiskIdText(record.diskId, recordDisk);
    for (DWORD e = 0; e < existing; ++e) {
        if (!SameAlbumPath(entries[e].path, record.path)) continue;
        char entryDisk[ALBUM_DISK_ID_SIZE + 1];
        DiskIdText(entries[e].diskId, entryDisk);
        if (lstrcmpiA(entryDisk, recordDisk) == 0) return true;
    }
    return false;
}

// Reads the records of an album file and appends them to the album; every
// complete record stays in the album whatever ends the reading. When merging,
// records that an entry held before already are left out.
ErrorCode ReadRecords(HWND statusBar, const char* path, bool merging) {
    RETURN_IF_FAILED(ReportProgress(statusBar, 0));
    InputFile file;
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Open(path));
    AlbumFileHeader header;
    RETURN_IF_FAILED(ReadHeader(reader, &header));
    // A merge adds records only; the album keeps its own title and creation time.
    if (!merging) {
        std::memcpy(theAlbum.title, header.title, ALBUM_TITLE_SIZE);
        theAlbum.creationTime = header.creationTime;
    }
    // Fixed before the loop, so a merge compares with the entries held at its start. With 10
    // entries, only those 10 are searched, and two equal records inside the merged file are both
    // added.
    DWORD existing = theAlbum.count;
    if ((uint64_t)existing + header.count > 0xFFFFFFFFu / ALBUM_ENTRY_SIZE) return ERR_OUT_OF_MEMORY;
    // Room is made for all announced records at once. Duplicates left out of a merge leave some of
    // it unused.
    RETURN_IF_FAILED(GrowEntryStore(existing + header.count));
    WorkBuffer thumbnailBuffer;
    RETURN_IF_FAILED(thumbnailBuffer.Allocate(THUMBNAIL_SLOT_SIZE));
    for (DWORD i = 0; i < header.count; ++i) {
        // An abort is noticed here, between records, so no record is cut in half by it.
        RETURN_IF_FAILED(ReportProgress(statusBar, ProgressPercent(i, header.count)));
        AlbumEntry record;
        RETURN_IF_FAILED(ReadRecord(reader, header.version, &record, thumbnailBuffer.data()));
        if (merging && IsDuplicate(record, existing)) continue;
        DWORD index = theAlbum.count;
        {
            // The inner block ends the lock right after the copy, before StoreThumbnailData is
            // called.
            MemLockGuard store(theAlbum.entryStore);
            if (!store) return ERR_OUT_OF_MEMORY;
            std::memcpy(store.as<AlbumEntry>() + index, &record, sizeof record);
        }
        const BYTE* thumbnail = thumbnailBuffer.data();
        RETURN_IF_FAILED(StoreThumbnailData(reinterpret_cast<const BITMAPINFOHEADER*>(thumbnail), thumbnail + 40, index));
        // Raised last: if storing the thumbnail fails, the entry already copied to this index
        // stays outside the count and the album does not show it.
        theAlbum.count = index + 1;
    }
    // The loop reports only for indexes below the count, so the final 100 is sent here.
    if (statusBar) SendMessage(statusBar, SBM_PROGRESS, 100, 0);
    return ERR_NONE;
}

ErrorCode WriteRecords(HWND statusBar, PieceWriter& writer) {
    BYTE header[ALBUM_HEADER_SIZE];
    // Clears the whole header, so the bytes after the creation time are written as zeros and not
    // as stack contents.
    std::memset(header, 0, sizeof header);
    std::memcpy(header, ALBUM_MAGIC, ALBUM_MAGIC_LENGTH);
    header[15] = 0;
    header[16] = 1;
    header[17] = 0;
    // Saving writes version 2 whatever version was loaded, which is why each record below starts
    // with its disk ID.
    header[18] = ALBUM_FILE_VERSION;
    std::memcpy(header + TITLE_OFFSET, theAlbum.title, ALBUM_TITLE_SIZE);
    PutLittleDword(header + COUNT_OFFSET, theAlbum.count);
    PutLittleDword(header + CREATION_OFFSET, theAlbum.creationTime);
    RETURN_IF_FAILED(writer.Write(header, sizeof header));

    WorkBuffer thumbnail;
    RETURN_IF_FAILED(thumbnail.Allocate(THUMBNAIL_SLOT_SIZE));
    WorkBuffer coded;
    // The worst case of the coding: single pixels of 192 or more take two bytes each.
    RETURN_IF_FAILED(coded.Allocate(2 * THUMBNAIL_MAX_PIXELS));
    for (DWORD i = 0; i < theAlbum.count; ++i) {
        RETURN_IF_FAILED(ReportProgress(statusBar, ProgressPercent(i, theAlbum.count)));
        AlbumEntry entry;
        // An entry that cannot be read ends the save with an error, since the header has already
        // announced the full count.
        if (!ReadAlbumEntry(i, &entry)) return ERR_BAD_ARGUMENT;
        BYTE numbers[24];
        PutLittleDword(numbers, entry.width);
        PutLittleDword(numbers + 4, entry.height);
        PutLittleDword(numbers + 8, entry.bitsPerPixel);
        PutLittleDword(numbers + 12, entry.unpackedSize);
        PutLittleDword(numbers + 16, entry.fileSize);
        PutLittleDword(numbers + 20, entry.fileDate);
        RETURN_IF_FAILED(writer.Write(entry.diskId, ALBUM_DISK_ID_SIZE));
        RETURN_IF_FAILED(writer.Write(entry.path, ALBUM_PATH_SIZE));
        RETURN_IF_FAILED(writer.Write(numbers, sizeof numbers));
        RETURN_IF_FAILED(writer.Write(entry.keywords, sizeof entry.keywords));
        RETURN_IF_FAILED(writer.Write(entry.comment, sizeof entry.comment));
        RETURN_IF_FAILED(CopyThumbnail(thumbnail.data(), i));
        DWORD size = reinterpret_cast<const BITMAPINFOHEADER*>(thumbnail.data())->biSizeImage;
        // Keeps the encoder inside the pixel buffer, and its output inside the doubled one,
        // whatever the stored header says.
        if (size > THUMBNAIL_MAX_PIXELS) size = THUMBNAIL_MAX_PIXELS;
        DWORD codedSize = EncodeThumbnailRuns(thumbnail.data() + 40, size, coded.data());
        RETURN_IF_FAILED(writer.Write(thumbnail.data(), 40));
        RETURN_IF_FAILED(writer.Write(coded.data(), codedSize));
    }
    // The writer collects bytes in pieces; without the flush the last, partly filled piece would
    // be lost.
    return writer.Flush();
}

}  // namespace

// Measures each stretch of equal pixels and writes it as length and value pairs of at most 63. For
// 130 pixels of value 5 it writes 255 5, 255 5, 196 5, that is 63 + 63 + 4. A count of 0 writes
// nothing.
DWORD EncodeThumbnailRuns(const BYTE* pixels, DWORD count, BYTE* out) {
    DWORD written = 0;
    DWORD i = 0;
    while (i < count) {
        BYTE value = pixels[i];
        DWORD run = 1;
        while (i + run < count && pixels[i + run] == value) ++run;
        i += run;
        // A run of exactly 63 skips this loop and fits the final pair as 255. Since 63 is taken
        // from at least 64, one pixel or more is left for the code below.
        while (run >= 64) {
            out[written++] = 255;
            out[written++] = value;
            run -= 63;
        }
        // A single high pixel needs a pair too: 200 alone would be read as a run of 8, so it
        // becomes 193 200. 192 is also written as a pair, although the reader accepts it plain.
        if (run > 1 || value >= 192) {
            out[written++] = (BYTE)(192 + run);
            out[written++] = value;
        } else {
            out[written++] = value;
        }
    }
    return written;
}

ErrorCode LoadAlbum(HWND statusBar, const char* path) {
    if (!path || !*path) return ERR_BAD_ARGUMENT;
    return ReadRecords(statusBar, path, false);
}

ErrorCode MergeAlbum(HWND statusBar, const char* path) {
    if (!path || !*path) return ERR_BAD_ARGUMENT;
    return ReadRecords(statusBar, path, true);
}

ErrorCode SaveAlbum(HWND statusBar, const char* path) {
    if (!path || !*path) return ERR_BAD_ARGUMENT;
    RETURN_IF_FAILED(ReportProgress(statusBar, 0));
    OutputFile file;  // replaces the album only when kept
    PieceWriter writer(file);
    // The writer is made ready before the file is created, so a failure here leaves nothing on
    // disk.
    RETURN_IF_FAILED(writer.Begin());
    RETURN_IF_FAILED(file.Create(path));
    RETURN_IF_FAILED(WriteRecords(statusBar, writer));
    // Reached only after every record was written and flushed; the earlier returns leave without
    // Keep, and the previous album stays.
    return file.Keep();
}

// Splits after the last separator, which stays with the directory: "c:\pics\a.alb" gives
// "c:\pics\" and "a.alb". Both fields are cleared first, so `path` must not point into them, and
// they stay empty when either part is too long.
void SetAlbumPath(const char* path) {
    theAlbum.directory[0] = 0;
    theAlbum.fileName[0] = 0;
    if (!path) return;
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
    size_t directoryLength = (size_t)(name - path);
    if (directoryLength >= sizeof theAlbum.directory || std::strlen(name) >= sizeof theAlbum.fileName) return;
    std::memcpy(theAlbum.directory, path, directoryLength);
    theAlbum.directory[directoryLength] = 0;
    std::strcpy(theAlbum.fileName, name);
}

// Joins the two parts without adding a separator, relying on the one SetAlbumPath leaves at the
// directory's end. A path that does not fit gives an empty string, not a shortened name.
void AlbumFilePath(char* out, size_t outSize) {
    if (outSize == 0) return;
    std::string full = std::string(theAlbum.directory) + theAlbum.fileName;
    if (full.size() + 1 > outSize) {
        out[0] = 0;
        return;
    }
    std::memcpy(out, full.c_str(), full.size() + 1);
}

ErrorCode OpenAlbum(HWND statusBar, const char* path) {
    if (!path || !*path) return ERR_BAD_ARGUMENT;
    EmptyAlbum();
    SetAlbumPath(path);
    ErrorCode result = LoadAlbum(statusBar, path);
    // After an abort the records read so far stay as a usable album, and the caller still gets
    // ERR_ABORTED.
    if (result == ERR_ABORTED) {
        theAlbum.current = theAlbum.count ? 1 : 0;
        theAlbum.onDisk = 1;
        return result;
    }
    if (result != ERR_NONE) {
        EmptyAlbum();
        return result;
    }
    theAlbum.current = theAlbum.count ? 1 : 0;
    theAlbum.onDisk = 1;
    return ERR_NONE;
}
