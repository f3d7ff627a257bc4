// WordPerfect graphics files, version 1.0 (.wpg): a 16-byte file header, then
// records (a type byte, a length in one of three forms, the body) up to the
// End record. Bitmap rows are run-length coded one row at a time.
#include "thumbkp/formats/wpg.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

constexpr DWORD FILE_HEADER_BYTES = 16;
constexpr BYTE PRODUCT_TYPE = 1;
constexpr BYTE FILE_TYPE = 22;
constexpr BYTE MAJOR_VERSION = 1;
constexpr BYTE MINOR_VERSION = 0;

enum : BYTE {
    RECORD_BITMAP_1 = 0x0B,
    RECORD_COLOR_MAP = 0x0E,
    RECORD_START = 0x0F,
    RECORD_END = 0x10,
    RECORD_BITMAP_2 = 0x14,
};

// Width, height, depth and the two resolutions of both bitmap records; type 2
// has its rotation and placement before them.
constexpr DWORD BITMAP_FIELDS_BYTES = 10;
constexpr DWORD BITMAP_PLACEMENT_BYTES = 10;
// Start index and number of entries of a colour map record.
constexpr DWORD COLOR_MAP_FIELDS_BYTES = 4;
constexpr DWORD MAP_ENTRIES = 256;
constexpr DWORD MAP_BYTES = 3 * MAP_ENTRIES;

// Row codes.
constexpr BYTE CODE_REPEAT_ROW = 0x00;  // then n: the previous row n more times
constexpr BYTE CODE_RUN = 0x80;         // 0x80 | n, then the byte n times; 0x80 alone, then n: n bytes of 0xFF
constexpr DWORD LONGEST_RUN = 127;
constexpr DWORD LONGEST_LITERAL_WRITTEN = 126;

// ---- the default colour map ----------------------------------------------------

// The hue circles of entries 32 to 247: each entry names the level of red,
// green and blue.
constexpr BYTE kCircle[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};
constexpr BYTE kCircleLevels[9][5] = {
    {0, 65, 125, 190, 255},   {125, 158, 190, 223, 255}, {182, 199, 219, 235, 255},
    {0, 28, 56, 85, 113},     {56, 69, 85, 97, 113},     {81, 89, 97, 105, 113},
    {0, 16, 32, 48, 65},      {32, 40, 48, 56, 65},      {44, 48, 52, 60, 65},
};
constexpr BYTE kFirstSixteen[16][3] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};
constexpr BYTE kGreys[16] = {0, 20, 32, 44, 56, 69, 81, 97, 113, 130, 146, 162, 182, 203, 227, 255};

// The map that 4- and 8-bit bitmaps use where no colour map record overrides
// it: red, green, blue per entry.
void BuildDefaultMap(BYTE* map) {
    std::memset(map, 0, MAP_BYTES);  // entries 248 to 255 stay black
    for (DWORD entry = 0; entry < 16; ++entry) {
        std::memcpy(map + 3 * entry, kFirstSixteen[entry], 3);
        std::memset(map + 3 * (16 + entry), kGreys[entry], 3);
    }
    for (DWORD circle = 0; circle < 9; ++circle)
        for (DWORD step = 0; step < 24; ++step)
            for (DWORD component = 0; component < 3; ++component)
                map[3 * (32 + 24 * circle + step) + component] = kCircleLevels[circle][kCircle[step][component]];
    // The pale green of the third circle is darker than its levels make it.
    map[3 * 96 + 1] = 223;
}

// ---- reading ------------------------------------------------------------------------

// The body of one record: its bytes are never read past the record's length.
class RecordBody {
public:
    RecordBody(PieceReader& reader, uint64_t length) : reader_(reader), remaining_(length) {}
    uint64_t remaining() const { return remaining_; }
    // The next byte; *got is false when the body is used up. 202 when the
    // file ends first.
    ErrorCode Next(BYTE* value, bool* got) {
        *got = remaining_ > 0;
        if (!*got) return ERR_NONE;
        --remaining_;
        return reader_.NextExact(value);
    }
    // Up to `count` bytes, as many as the body still has (*got); 202 when
    // the file ends first.
    ErrorCode Read(BYTE* target, size_t count, size_t* got) {
        *got = (size_t)std::min<uint64_t>(count, remaining_);
        remaining_ -= *got;
        return reader_.ReadExact(target, *got);
    }
    ErrorCode Skip(uint64_t count) {
        const uint64_t take = std::min(count, remaining_);
        remaining_ -= take;
        if (reader_.Skip(take) != take) return reader_.ShortReadError();
        return ERR_NONE;
    }
    ErrorCode SkipRest() { return Skip(remaining_); }

private:
    PieceReader& reader_;
    uint64_t remaining_;
};

ErrorCode ReadFileHeader(PieceReader& reader) {
    BYTE header[FILE_HEADER_BYTES];
    RETURN_IF_FAILED(reader.ReadExact(header, sizeof header));
    if (header[0] != 0xFF || header[1] != 'W' || header[2] != 'P' || header[3] != 'C' || header[8] != PRODUCT_TYPE)
        return ERR_BAD_WPG;
    if (GetLittleDword(header + 4) != FILE_HEADER_BYTES || header[9] != FILE_TYPE || header[10] != MAJOR_VERSION ||
        header[11] != MINOR_VERSION || GetLittleWord(header + 12) != 0)
        return ERR_WPG_UNSUPPORTED;
    return ERR_NONE;
}

// A record's type and body length: one byte below 255; otherwise 0xFF and a
// word, and when the word's top bit is set a second word below it.
ErrorCode ReadRecordHeader(PieceReader& reader, BYTE* type, uint64_t* length) {
    *type = 0;
    *length = 0;
    BYTE bytes[2];
    RETURN_IF_FAILED(reader.ReadExact(bytes, 2));
    *type = bytes[0];
    if (bytes[1] != 0xFF) {
        *length = bytes[1];
        return ERR_NONE;
    }
    RETURN_IF_FAILED(reader.ReadExact(bytes, 2));
    const WORD word = GetLittleWord(bytes);
    if (!(word & 0x8000)) {
        *length = word;
        return ERR_NONE;
    }
    RETURN_IF_FAILED(reader.ReadExact(bytes, 2));
    *length = (uint64_t)(word & 0x7FFF) << 16 | GetLittleWord(bytes);
    return ERR_NONE;
}

// A Start record must be of version 1; one too short to say is not either.
ErrorCode ReadStartRecord(RecordBody& body) {
    BYTE version = 0;
    bool got = false;
    RETURN_IF_FAILED(body.Next(&version, &got));
    if (!got || version != 1) return ERR_WPG_UNSUPPORTED;
    return body.SkipRest();
}

// Entries from the start index on, as many as the rest of the body holds; a
// map that would pass entry 255 is skipped whole.
ErrorCode ReadColorMapRecord(RecordBody& body, BYTE* map) {
    if (body.remaining() < COLOR_MAP_FIELDS_BYTES) return body.SkipRest();
    BYTE fields[COLOR_MAP_FIELDS_BYTES];
    size_t got = 0;
    RETURN_IF_FAILED(body.Read(fields, sizeof fields, &got));
    const DWORD start = GetLittleWord(fields);
    const uint64_t bytes = body.remaining();
    if (start > MAP_ENTRIES || bytes > MAP_BYTES - 3 * start) return body.SkipRest();
    return body.Read(map + 3 * start, (size_t)bytes, &got);
}

struct Bitmap {
    ImageBuilder image;
    WORD fileDepth = 0;  // 1, 2, 4 or 8
};

// File row `fileRow` (0 the top row) into its image row; a 2-bit row's four
// pixels per byte become two bytes of two 4-bit pixels.
void StoreRow(BYTE* block, DWORD fileRow, const BYTE* row, DWORD rowBytes, WORD fileDepth) {
    const DWORD height = (DWORD)ImageHeader(block)->biHeight;
    BYTE* target = ImageRow(block, height - 1 - fileRow);
    if (fileDepth != 2) {
        std::memcpy(target, row, rowBytes);
        return;
    }
    for (DWORD index = 0; index < rowBytes; ++index) {
        const BYTE pixels = row[index];
        target[2 * index] = (BYTE)((pixels >> 6) << 4 | ((pixels >> 4) & 3));
        target[2 * index + 1] = (BYTE)(((pixels >> 2) & 3) << 4 | (pixels & 3));
    }
}

// The previous stored row into the next `count` rows, stopping at the last;
// before the first row there is none and the rows stay zero. Returns the
// rows counted as decoded.
DWORD RepeatRow(BYTE* block, DWORD decoded, DWORD count) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD height = (DWORD)header.biHeight;
    const DWORD rows = std::min(count, height - decoded);
    if (decoded > 0) {
        const BYTE* previous = ImageRow(block, height - decoded);
        for (DWORD index = 0; index < rows; ++index)
            std::memcpy(ImageRow(block, height - 1 - decoded - index), previous, RowStride(header));
    }
    return rows;
}

// Decodes one row's codes into `row`. *repeated says how many rows a repeat
// code filled instead (a partly decoded row is then dropped); *ended that
// the record's data ran out. A code never carries past the row: the rest of
// a run is dropped, and the rest of a literal read and dropped.
ErrorCode DecodeRow(RecordBody& body, BYTE* row, DWORD rowBytes, BYTE* block, DWORD decoded, DWORD* repeated,
                    bool* ended) {
    *repeated = 0;
    *ended = false;
    DWORD produced = 0;
    bool got = false;
    while (produced < rowBytes) {
        BYTE code = 0, count = 0;
        RETURN_IF_FAILED(body.Next(&code, &got));
        if (!got) break;
        if (code == CODE_REPEAT_ROW || code == CODE_RUN) {
            RETURN_IF_FAILED(body.Next(&count, &got));
            if (!got) break;
            if (code == CODE_REPEAT_ROW) {
                if (count == 0) continue;  // nothing to repeat
                *repeated = RepeatRow(block, decoded, count);
                return ERR_NONE;
            }
            const DWORD take = std::min<DWORD>(count, rowBytes - produced);
            std::memset(row + produced, 0xFF, take);
            produced += take;
        } else if (code & CODE_RUN) {
            BYTE value = 0;
            RETURN_IF_FAILED(body.Next(&value, &got));
            if (!got) break;
            const DWORD take = std::min<DWORD>(code & 0x7F, rowBytes - produced);
            std::memset(row + produced, value, take);
            produced += take;
        } else {
            const DWORD take = std::min<DWORD>(code, rowBytes - produced);
            size_t came = 0;
            RETURN_IF_FAILED(body.Read(row + produced, take, &came));
            produced += (DWORD)came;
            if (came < take) break;
            RETURN_IF_FAILED(body.Skip(code - take));
        }
    }
    *ended = produced < rowBytes;
    return ERR_NONE;
}

// The rows of a bitmap record, top file row into the last image row. When the
// record's data runs out, the rows decoded so far stay and the rest is zero.
ErrorCode DecodeRows(HWND progressWindow, RecordBody& body, Bitmap& bitmap) {
    BYTE* block = bitmap.image.block();
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD height = (DWORD)header.biHeight;
    const DWORD rowBytes = (DWORD)(((uint64_t)header.biWidth * bitmap.fileDepth + 7) / 8);
    WorkBuffer row;
    RETURN_IF_FAILED(row.Allocate(rowBytes));
    for (DWORD decoded = 0; decoded < height;) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, decoded + 1, height));
        DWORD repeated = 0;
        bool ended = false;
        RETURN_IF_FAILED(DecodeRow(body, row.data(), rowBytes, block, decoded, &repeated, &ended));
        if (ended) break;
        if (repeated) {
            decoded += repeated;
            continue;
        }
        StoreRow(block, decoded, row.data(), rowBytes, bitmap.fileDepth);
        ++decoded;
    }
    return ERR_NONE;
}

ErrorCode ReadBitmapRecord(HWND progressWindow, RecordBody& body, BYTE type, Bitmap& bitmap) {
    if (type == RECORD_BITMAP_2) {
        if (body.remaining() < BITMAP_PLACEMENT_BYTES) return ERR_BAD_WPG;
        RETURN_IF_FAILED(body.Skip(BITMAP_PLACEMENT_BYTES));
    }
    if (body.remaining() < BITMAP_FIELDS_BYTES) return ERR_BAD_WPG;
    BYTE fields[BITMAP_FIELDS_BYTES];
    size_t got = 0;
    RETURN_IF_FAILED(body.Read(fields, sizeof fields, &got));
    const WORD width = GetLittleWord(fields), height = GetLittleWord(fields + 2), depth = GetLittleWord(fields + 4);
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return ERR_BAD_WPG;
    bitmap.fileDepth = depth;
    RETURN_IF_FAILED(bitmap.image.Create(width, height, depth == 2 ? 4 : depth, ERR_BAD_WPG));
    RETURN_IF_FAILED(DecodeRows(progressWindow, body, bitmap));
    return body.SkipRest();
}

// The colour table of the finished bitmap: two colours are always black and
// white, a 2-bit bitmap's first four fixed, every other entry from the map.
void FillColorTable(Bitmap& bitmap, const BYTE* map) {
    RGBQUAD* colors = bitmap.image.colors();
    const DWORD count = bitmap.image.header()->biClrUsed;
    for (DWORD index = 0; index < count; ++index)
        colors[index] = RGBQUAD{map[3 * index + 2], map[3 * index + 1], map[3 * index], 0};
    if (bitmap.fileDepth == 1) {
        colors[0] = RGBQUAD{0, 0, 0, 0};
        colors[1] = RGBQUAD{255, 255, 255, 0};
    } else if (bitmap.fileDepth == 2) {
        colors[0] = RGBQUAD{0, 0, 0, 0};
        colors[1] = RGBQUAD{255, 0, 0, 0};
        colors[2] = RGBQUAD{0, 0, 255, 0};
        colors[3] = RGBQUAD{255, 255, 255, 0};
    }
}

ErrorCode ReadWpgRecords(HWND progressWindow, PieceReader& reader, ImageHandle* image) {
    RETURN_IF_FAILED(ReadFileHeader(reader));
    BYTE map[MAP_BYTES];
    BuildDefaultMap(map);
    Bitmap bitmap;
    for (;;) {
        BYTE type = 0;
        uint64_t length = 0;
        RETURN_IF_FAILED(ReadRecordHeader(reader, &type, &length));
        RecordBody body(reader, length);
        switch (type) {
        case RECORD_START:
            RETURN_IF_FAILED(ReadStartRecord(body));
            break;
        case RECORD_COLOR_MAP:
            RETURN_IF_FAILED(ReadColorMapRecord(body, map));
            break;
        case RECORD_BITMAP_1:
        case RECORD_BITMAP_2:
            RETURN_IF_FAILED(ReadBitmapRecord(progressWindow, body, type, bitmap));
            break;
        case RECORD_END:
            if (!bitmap.image.block()) return ERR_WPG_NO_BITMAP;
            FillColorTable(bitmap, map);
            bitmap.image.Deliver(image);
            return ERR_NONE;
        default:
            RETURN_IF_FAILED(body.SkipRest());
            break;
        }
    }
}

}  // namespace

ErrorCode ReadWpg(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    // Records are read as they come; progress is reported by bitmap rows.
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Open(path));
    return ReadWpgRecords(progressWindow, reader, image);
}

// ---- writing ------------------------------------------------------------------------

namespace {

// Counts the bytes an encoder would write.
struct ByteCounter {
    uint64_t bytes = 0;
    ErrorCode Put(BYTE) {
        ++bytes;
        return ERR_NONE;
    }
    ErrorCode Write(const void*, size_t count) {
        bytes += count;
        return ERR_NONE;
    }
};

template <typename Sink>
ErrorCode WriteLiterals(Sink& out, const BYTE* literals, DWORD count) {
    if (count == 0) return ERR_NONE;
    RETURN_IF_FAILED(out.Put((BYTE)count));
    return out.Write(literals, count);
}

// One row: runs of 2 to 127 equal bytes as 0x80 | length and the byte; the
// bytes between them as literals of at most 126.
template <typename Sink>
ErrorCode EncodeRow(Sink& out, const BYTE* row, DWORD count) {
    DWORD literalStart = 0, literals = 0;
    for (DWORD at = 0; at < count;) {
        const BYTE value = row[at];
        DWORD run = 1;
        while (run < LONGEST_RUN && at + run < count && row[at + run] == value) ++run;
        if (run >= 2) {
            RETURN_IF_FAILED(WriteLiterals(out, row + literalStart, literals));
            literals = 0;
            RETURN_IF_FAILED(out.Put((BYTE)(CODE_RUN | run)));
            RETURN_IF_FAILED(out.Put(value));
            at += run;
            continue;
        }
        if (literals == 0) literalStart = at;
        ++at;
        if (++literals == LONGEST_LITERAL_WRITTEN) {
            RETURN_IF_FAILED(WriteLiterals(out, row + literalStart, literals));
            literals = 0;
        }
    }
    return WriteLiterals(out, row + literalStart, literals);
}

struct WpgLayout {
    WORD width = 0, height = 0;  // pixels
    WORD extentWidth = 0, extentHeight = 0;  // 1/1200 inch
    DWORD rowBytes = 0;
    DWORD bitmapLength = 0;  // of the bitmap record's body
};

// ⌈pixels × 100 / resolution⌉ × 12: the size in 1/1200 inch; false when a
// 16-bit field cannot hold it.
bool ExtentOf(LONG pixels, int resolution, WORD* extent) {
    const uint64_t value = ((uint64_t)pixels * 100 + (uint64_t)resolution - 1) / (uint64_t)resolution * 12;
    *extent = (WORD)value;
    return value <= 0xFFFF;
}

// The image must hold what its header says, and the file's fields must hold
// its sizes; the bitmap record's length is found by coding the rows once.
bool DescribeImage(ImageHandle image, const BYTE* block, int subtype, int resolution, WpgLayout* layout) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const WORD bitCount = header.biBitCount;
    if (header.biSize != 40 || header.biCompression != BI_RGB || (bitCount != 1 && bitCount != 4 && bitCount != 8))
        return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, bitCount, header.biClrUsed, &total)) return false;
    if (header.biClrUsed > FullColorCount(bitCount) || GlobalSize(image) < total) return false;
    if (header.biWidth > 0xFFFF || header.biHeight > 0xFFFF) return false;
    if (!ExtentOf(header.biWidth, resolution, &layout->extentWidth) ||
        !ExtentOf(header.biHeight, resolution, &layout->extentHeight))
        return false;
    layout->width = (WORD)header.biWidth;
    layout->height = (WORD)header.biHeight;
    layout->rowBytes = (DWORD)(((uint64_t)layout->width * bitCount + 7) / 8);
    ByteCounter counter;
    for (DWORD row = layout->height; row-- > 0;) EncodeRow(counter, ImageRow(block, row), layout->rowBytes);
    const uint64_t length = counter.bytes + BITMAP_FIELDS_BYTES +
                            (subtype == WPG_SUBTYPE_BITMAP_2 ? BITMAP_PLACEMENT_BYTES : 0);
    // The 32-bit length form has 31 bits.
    if (length > 0x7FFFFFFF) return false;
    layout->bitmapLength = (DWORD)length;
    return true;
}

ErrorCode WriteHeaderAndMaps(PieceWriter& out, const BYTE* block, const WpgLayout& layout) {
    BYTE header[FILE_HEADER_BYTES] = {0xFF, 'W', 'P', 'C'};
    PutLittleDword(header + 4, FILE_HEADER_BYTES);
    header[8] = PRODUCT_TYPE;
    header[9] = FILE_TYPE;
    header[10] = MAJOR_VERSION;
    header[11] = MINOR_VERSION;
    RETURN_IF_FAILED(out.Write(header, sizeof header));

    BYTE start[8] = {RECORD_START, 6, 1, 0};
    PutLittleWord(start + 4, layout.extentWidth);
    PutLittleWord(start + 6, layout.extentHeight);
    RETURN_IF_FAILED(out.Write(start, sizeof start));

    const DWORD colors = ImageHeader(block)->biClrUsed;
    BYTE map[8] = {RECORD_COLOR_MAP, 0xFF};
    PutLittleWord(map + 2, (WORD)(3 * colors + COLOR_MAP_FIELDS_BYTES));
    PutLittleWord(map + 4, 0);
    PutLittleWord(map + 6, (WORD)colors);
    RETURN_IF_FAILED(out.Write(map, sizeof map));
    const RGBQUAD* entries = ImageColors(block);
    for (DWORD index = 0; index < colors; ++index) {
        const BYTE rgb[3] = {entries[index].rgbRed, entries[index].rgbGreen, entries[index].rgbBlue};
        RETURN_IF_FAILED(out.Write(rgb, sizeof rgb));
    }
    return ERR_NONE;
}

ErrorCode WriteBitmapFields(PieceWriter& out, const BYTE* block, int subtype, int resolution,
                            const WpgLayout& layout) {
    BYTE record[6 + BITMAP_PLACEMENT_BYTES + BITMAP_FIELDS_BYTES] = {};
    BYTE* at = record;
    *at++ = subtype == WPG_SUBTYPE_BITMAP_2 ? RECORD_BITMAP_2 : RECORD_BITMAP_1;
    *at++ = 0xFF;
    PutLittleWord(at, (WORD)(layout.bitmapLength >> 16 | 0x8000));
    PutLittleWord(at + 2, (WORD)layout.bitmapLength);
    at += 4;
    if (subtype == WPG_SUBTYPE_BITMAP_2) {
        // No rotation; the lower-left corner at the origin, the upper right at
        // the picture's size.
        PutLittleWord(at + 6, layout.extentWidth);
        PutLittleWord(at + 8, layout.extentHeight);
        at += BITMAP_PLACEMENT_BYTES;
    }
    PutLittleWord(at, layout.width);
    PutLittleWord(at + 2, layout.height);
    PutLittleWord(at + 4, ImageHeader(block)->biBitCount);
    PutLittleWord(at + 6, (WORD)resolution);
    PutLittleWord(at + 8, (WORD)resolution);
    at += BITMAP_FIELDS_BYTES;
    return out.Write(record, (size_t)(at - record));
}

ErrorCode WriteWpgFile(HWND progressWindow, const char* path, const BYTE* block, int subtype, int resolution,
                       const WpgLayout& layout) {
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    PieceWriter out(file);
    RETURN_IF_FAILED(out.Begin());
    RETURN_IF_FAILED(WriteHeaderAndMaps(out, block, layout));
    RETURN_IF_FAILED(WriteBitmapFields(out, block, subtype, resolution, layout));
    for (DWORD row = 0; row < layout.height; ++row) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, row + 1, layout.height));
        RETURN_IF_FAILED(EncodeRow(out, ImageRow(block, layout.height - 1 - row), layout.rowBytes));
    }
    const BYTE end[2] = {RECORD_END, 0};
    RETURN_IF_FAILED(out.Write(end, sizeof end));
    RETURN_IF_FAILED(out.Flush());
    return file.Keep();
}

}  // namespace

ErrorCode WriteWpg(HWND progressWindow, const char* path, ImageHandle image, int subtype, int resolution) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    if (subtype != WPG_SUBTYPE_BITMAP_1 && subtype != WPG_SUBTYPE_BITMAP_2) return ERR_BAD_ARGUMENT;
    if (resolution < 1 || resolution > 0xFFFF) return ERR_BAD_ARGUMENT;
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    WpgLayout layout;
    if (!DescribeImage(image, block, subtype, resolution, &layout)) return ERR_BAD_ARGUMENT;
    return WriteWpgFile(progressWindow, path, block, subtype, resolution, layout);
}
