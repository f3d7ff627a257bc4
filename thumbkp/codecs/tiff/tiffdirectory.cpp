/*
 * Turns the header and first directory of a tagged image file into a TiffDirectory and answers
 * questions about strips and colours from it. ReadTiffDirectory comes first: it settles the byte
 * order, on which the later reads depend, and passes each entry to KeepEntry. Single values are
 * read at once, while the strip offsets and the colour table are kept as raw entries and fetched
 * when needed. CheckTiffDirectory then refuses unsuitable combinations, and the strip and colour
 * functions expect a directory that has passed it.
 */
#include "thumbkp/codecs/tiff/tiffdirectory.h"

#include <algorithm>

#include "thumbkp/base/bytes.h"

namespace {

// Entries with tags outside this list are skipped by KeepEntry.
enum : WORD {
    TAG_IMAGE_WIDTH = 256,
    TAG_IMAGE_LENGTH = 257,
    TAG_BITS_PER_SAMPLE = 258,
    TAG_COMPRESSION = 259,
    TAG_PHOTOMETRIC = 262,
    TAG_STRIP_OFFSETS = 273,
    TAG_SAMPLES_PER_PIXEL = 277,
    TAG_ROWS_PER_STRIP = 278,
    TAG_PLANAR_CONFIGURATION = 284,
    TAG_GRAY_RESPONSE_UNIT = 290,
    TAG_GRAY_RESPONSE_CURVE = 291,
    TAG_PREDICTOR = 317,
    TAG_COLOR_MAP = 320,
};

constexpr WORD TIFF_MAGIC = 42;
constexpr DWORD ENTRY_BYTES = 12;
// More samples than a pixel the reader takes can have are not compared.
constexpr DWORD MAX_COMPARED_SAMPLES = 16;

// directory.bigEndian must be set before this or GetDword is used.
WORD GetWord(const TiffDirectory& directory, const BYTE* p) {
    return directory.bigEndian ? GetBigWord(p) : GetLittleWord(p);
}
DWORD GetDword(const TiffDirectory& directory, const BYTE* p) {
    return directory.bigEndian ? GetBigDword(p) : GetLittleDword(p);
}

// Bytes of one value of a field type. Types this reader does not know are
// taken as 16-bit values.
DWORD TypeBytes(WORD type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;         // BYTE, ASCII, SBYTE, UNDEFINED
    case 4: case 9: case 11: case 13: return 4;       // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;               // RATIONAL, SRATIONAL, DOUBLE
    default: return 2;                                // SHORT, SSHORT
    }
}

// For the 8-byte types this gives only the first four bytes in the file's byte order, which for a
// RATIONAL is the numerator. Signed and floating-point values come back as their plain bits, not
// converted.
DWORD ElementValue(const TiffDirectory& directory, WORD type, const BYTE* p) {
    switch (TypeBytes(type)) {
    case 1: return p[0];
    case 2: return GetWord(directory, p);
    default: return GetDword(directory, p);
    }
}

// Decides whether an entry's field holds the values themselves or their offset in the file: two
// SHORTs take 4 bytes and fit, three take 6 and do not. The product is 64-bit because a large
// count would wrap in 32.
bool FitsField(const TiffEntry& entry) { return (uint64_t)TypeBytes(entry.type) * entry.count <= 4; }

// The first value of an entry that holds one; a value that cannot be read
// counts as 0.
DWORD FirstValue(TiffSource& source, const TiffDirectory& directory, const TiffEntry& entry) {
    DWORD value = 0;
    // The 0 from a failed read is caught later for several tags: CheckTiffDirectory refuses a
    // width, length, sample count, planar configuration or predictor of 0.
    if (ReadTiffElement(source, directory, entry, 0, &value) != ERR_NONE) return 0;
    return value;
}

// BitsPerSample with several values: 0 unless every sample has the same.
ErrorCode ReadBitsPerSample(TiffSource& source, const TiffDirectory& directory, const TiffEntry& entry,
                            WORD* bits) {
    DWORD first = 0;
    RETURN_IF_FAILED(ReadTiffElement(source, directory, entry, 0, &first));
    *bits = (WORD)first;
    // The cap keeps a huge count in the file from causing as many reads.
    const DWORD compared = std::min(entry.count, MAX_COMPARED_SAMPLES);
    for (DWORD index = 1; index < compared; ++index) {
        DWORD value = 0;
        RETURN_IF_FAILED(ReadTiffElement(source, directory, entry, index, &value));
        // Samples of 8, 8, 8 give 8, while 5, 6, 5 give 0, which CheckTiffDirectory refuses as a
        // pixel format.
        if ((WORD)value != (WORD)first) *bits = 0;
    }
    return ERR_NONE;
}

// Stores one entry in the directory; when a tag occurs twice, the later entry replaces the
// earlier. Only BitsPerSample passes a read error on, as the other values go through FirstValue or
// are kept unread.
ErrorCode KeepEntry(TiffSource& source, const TiffEntry& entry, TiffDirectory* directory) {
    switch (entry.tag) {
    case TAG_IMAGE_WIDTH: directory->width = FirstValue(source, *directory, entry); break;
    case TAG_IMAGE_LENGTH: directory->length = FirstValue(source, *directory, entry); break;
    case TAG_BITS_PER_SAMPLE: return ReadBitsPerSample(source, *directory, entry, &directory->bitsPerSample);
    case TAG_COMPRESSION: directory->compression = (WORD)FirstValue(source, *directory, entry); break;
    case TAG_PHOTOMETRIC: directory->photometric = (WORD)FirstValue(source, *directory, entry); break;
    case TAG_STRIP_OFFSETS: directory->stripOffsets = entry; break;
    case TAG_SAMPLES_PER_PIXEL: directory->samplesPerPixel = (WORD)FirstValue(source, *directory, entry); break;
    case TAG_ROWS_PER_STRIP: directory->rowsPerStrip = FirstValue(source, *directory, entry); break;
    case TAG_PLANAR_CONFIGURATION: directory->planarConfiguration = (WORD)FirstValue(source, *directory, entry); break;
    case TAG_GRAY_RESPONSE_UNIT: directory->grayResponseUnit = (WORD)FirstValue(source, *directory, entry); break;
    case TAG_PREDICTOR: directory->predictor = (WORD)FirstValue(source, *directory, entry); break;
    case TAG_GRAY_RESPONSE_CURVE:
        directory->table = entry;
        directory->tableGiven = true;
        break;
    // Clearing the unit makes ReadTiffColorTable read the shared entry as a colour map rather than
    // a grey curve. This relies on the unit's tag, 290, coming before 320, as in a directory
    // sorted by tag.
    case TAG_COLOR_MAP:
        directory->table = entry;
        directory->tableGiven = true;
        directory->grayResponseUnit = 0;
        break;
    default: break;
    }
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadTiffElement(TiffSource& source, const TiffDirectory& directory, const TiffEntry& entry, DWORD index,
                          DWORD* value) {
    *value = 0;
    // ElementValue uses at most four bytes, even of an 8-byte type.
    const DWORD bytes = std::min<DWORD>(TypeBytes(entry.type), 4);
    BYTE element[4] = {};
    if (FitsField(entry)) {
        // Keeps the copy within the field: SHORT 1 ends at byte 4 and is taken, SHORT 2 would end
        // at byte 6 and is refused.
        if ((uint64_t)(index + 1) * bytes > 4) return ERR_BAD_ARGUMENT;
        std::copy(entry.field + index * bytes, entry.field + (index + 1) * bytes, element);
    } else {
        // Steps by the type's full size although at most 4 bytes are read, so RATIONAL 2 lies 16
        // bytes after the first. The 64-bit sum cannot wrap.
        const uint64_t offset = (uint64_t)GetDword(directory, entry.field) + (uint64_t)index * TypeBytes(entry.type);
        RETURN_IF_FAILED(ReadTiffBytes(source, offset, element, bytes));
    }
    *value = ElementValue(directory, entry.type, element);
    return ERR_NONE;
}

ErrorCode ReadTiffDirectory(TiffSource& source, TiffDirectory* directory) {
    *directory = TiffDirectory{};
    BYTE header[8] = {};
    // The header is read in stages because the first byte decides how the rest is understood. A
    // short file with a wrong first byte therefore gets ERR_BAD_TIFF rather than the error for a
    // short file.
    RETURN_IF_FAILED(ReadTiffBytes(source, 0, header, 2));
    if (header[0] != 'I' && header[0] != 'M') return ERR_BAD_TIFF;
    directory->bigEndian = header[0] == 'M';
    RETURN_IF_FAILED(ReadTiffBytes(source, 2, header + 2, 2));
    if (GetWord(*directory, header + 2) != TIFF_MAGIC) return ERR_TIFF_UNSUPPORTED;
    RETURN_IF_FAILED(ReadTiffBytes(source, 4, header + 4, 4));
    const uint64_t start = GetDword(*directory, header + 4);

    BYTE countBytes[2] = {};
    RETURN_IF_FAILED(ReadTiffBytes(source, start, countBytes, 2));
    const WORD entries = GetWord(*directory, countBytes);
    for (WORD index = 0; index < entries; ++index) {
        BYTE raw[ENTRY_BYTES];
        // Entries follow the 2-byte count without gaps: with the directory at 8, entry 3 is at 8 +
        // 2 + 36 = 46.
        RETURN_IF_FAILED(ReadTiffBytes(source, start + 2 + (uint64_t)index * ENTRY_BYTES, raw, ENTRY_BYTES));
        TiffEntry entry;
        entry.tag = GetWord(*directory, raw);
        entry.type = GetWord(*directory, raw + 2);
        entry.count = GetDword(*directory, raw + 4);
        // The field stays in file order, since its type and count decide whether it is one value,
        // several small ones or an offset.
        std::copy(raw + 8, raw + 12, entry.field);
        RETURN_IF_FAILED(KeepEntry(source, entry, directory));
    }
    return ERR_NONE;
}

// The order of the checks decides which error is reported when several apply. The compression
// value is looked at only together with the predictor.
ErrorCode CheckTiffDirectory(TiffSource& source, const TiffDirectory& directory) {
    const WORD bits = directory.bitsPerSample;
    // This also refuses the 0 that stands for samples of different depths.
    if (bits != 1 && bits != 4 && bits != 8) return ERR_TIFF_PIXEL_FORMAT;
    const WORD samples = directory.samplesPerPixel;
    if (samples != 1 && samples != 3 && !(samples == 4 && directory.photometric == TIFF_PHOTOMETRIC_SEPARATED))
        return ERR_TIFF_PIXEL_FORMAT;
    if (directory.planarConfiguration != 1) return ERR_TIFF_MULTI_PLANE;
    if (directory.predictor == 2 && !(directory.compression == TIFF_COMPRESSION_LZW && bits == 8))
        return ERR_TIFF_PREDICTOR_USE;
    if (directory.predictor != 1 && directory.predictor != 2) return ERR_TIFF_UNKNOWN_PREDICTOR;
    // Width, length and strip offsets default to 0, so an absent tag ends here as well.
    if (directory.width == 0 || directory.length == 0 || directory.stripOffsets.count == 0) return ERR_BAD_TIFF;
    // The only strip's offset, or the array's (which may hold two 16-bit
    // offsets in the field itself).
    const TiffEntry& offsets = directory.stripOffsets;
    const DWORD where = offsets.count == 1 || FitsField(offsets) ? FirstValue(source, directory, offsets)
                                                                 : GetDword(directory, offsets.field);
    // An offset that could not be read also arrives as 0, through FirstValue.
    return where == 0 ? ERR_BAD_TIFF : ERR_NONE;
}

DWORD TiffStripCount(const TiffDirectory& directory) { return directory.stripOffsets.count; }

DWORD TiffRowsPerStrip(const TiffDirectory& directory) {
    // Once CheckTiffDirectory has refused a length of 0, the result is never 0.
    if (directory.stripOffsets.count == 1 || directory.rowsPerStrip == 0) return directory.length;
    return directory.rowsPerStrip;
}

namespace {

void SetGrey(RGBQUAD* entry, BYTE value) { *entry = RGBQUAD{value, value, value, 0}; }

// Gray response values, each taken low byte first whatever the file's byte
// order, as the table's grey levels: value / 10^unit x 127.5.
ErrorCode ReadGrayResponse(TiffSource& source, const TiffDirectory& directory, DWORD entries, RGBQUAD* colors) {
    // A curve shorter than the table leaves the remaining colours as the caller passed them.
    const DWORD count = std::min(directory.table.count, entries);
    uint64_t divisor = 1;
    // The unit comes from the file and may be as large as 65535; stopping at 10^12 keeps the
    // divisor within 64 bits. By then every 16-bit value already gives level 0.
    for (WORD power = 0; power < directory.grayResponseUnit && divisor < 1000000000000ull; ++power) divisor *= 10;
    // Whatever type the entry names, its values are taken as 2 bytes each, both in the test for
    // fitting the field and in the offsets.
    TiffEntry lowFirst = directory.table;
    lowFirst.type = 3;  // SHORT
    for (DWORD index = 0; index < count; ++index) {
        DWORD value = 0;
        // The value field's offset is in the file's order; the values are not.
        if (FitsField(lowFirst)) {
            value = GetLittleWord(lowFirst.field + 2 * index);
        } else {
            BYTE pair[2] = {};
            RETURN_IF_FAILED(ReadTiffBytes(source, (uint64_t)GetDword(directory, lowFirst.field) + 2ull * index, pair, 2));
            value = GetLittleWord(pair);
        }
        // The factor 127.5 is written as 255 / 2 to stay in whole numbers. With unit 2, the value
        // 100 gives 25500 / 200 = 127 and 200 gives 255; larger ones are held at 255.
        const uint64_t level = (uint64_t)value * 255 / (2 * divisor);
        SetGrey(colors + index, (BYTE)std::min<uint64_t>(level, 255));
    }
    return ERR_NONE;
}

// 3 x 2^bits values, red ones first, of which the most significant byte counts.
ErrorCode ReadColorMap(TiffSource& source, const TiffDirectory& directory, DWORD entries, RGBQUAD* colors) {
    // Room for 256 entries, so bitCount must not exceed 8.
    BYTE map[6 * 256];
    const DWORD bytes = 6 * entries;
    RETURN_IF_FAILED(ReadTiffBytes(source, GetDword(directory, directory.table.field), map, bytes));
    const DWORD high = directory.bigEndian ? 0 : 1;
    // RGBQUAD starts with blue, hence the last third of the map comes first. For 16 entries in a
    // little-endian file, colour 1 takes blue from byte 67, green from 35 and red from 3.
    for (DWORD index = 0; index < entries; ++index)
        colors[index] = RGBQUAD{map[2 * (2 * entries + index) + high], map[2 * (entries + index) + high],
                                map[2 * index + high], 0};
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadTiffColorTable(TiffSource& source, const TiffDirectory& directory, unsigned bitCount,
                             RGBQUAD* colors, bool* twoEntries) {
    *twoEntries = false;
    const DWORD entries = 1u << bitCount;
    const bool whiteIsZero = directory.photometric == TIFF_PHOTOMETRIC_WHITE_IS_ZERO;
    // Grey images of 4 or 8 bits get a plain ramp even if the file has a table, and so does any
    // other image of that depth without one. Bilevel images go on to the cases below.
    if (bitCount != 1 && (whiteIsZero || directory.photometric == TIFF_PHOTOMETRIC_BLACK_IS_ZERO || !directory.tableGiven)) {
        // 4-bit levels are i x 17 so that the ramp reaches white.
        const DWORD scale = bitCount == 4 ? 17 : 1;
        // For 4 bits and WhiteIsZero, index 3 becomes (15 - 3) x 17 = 204.
        for (DWORD index = 0; index < entries; ++index)
            SetGrey(colors + index, (BYTE)((whiteIsZero ? entries - 1 - index : index) * scale));
        return ERR_NONE;
    }
    // Only entries 0 and 1 are written in this case, whatever bitCount is.
    if (directory.table.count == 2 || !directory.tableGiven) {
        *twoEntries = true;
        SetGrey(colors + (whiteIsZero ? 1 : 0), 0);
        SetGrey(colors + (whiteIsZero ? 0 : 1), 255);
        return ERR_NONE;
    }
    // A unit other than 0 marks the table as a grey curve, since KeepEntry clears the unit when it
    // stores a colour map.
    if (directory.grayResponseUnit != 0) return ReadGrayResponse(source, directory, entries, colors);
    return ReadColorMap(source, directory, entries, colors);
}
