/*
 * Writes a Windows bitmap held in memory as a little-endian TIFF file with one image, its rows cut
 * into strips and coded as they go out. The image and arguments are checked first, then every file
 * offset that does not depend on coded lengths is planned in one Layout, which all later steps
 * share. The file is written front to back: head, reserved strip tables, strip data, directory.
 * Only then are the real strip tables and the directory's offset written back into the room kept
 * for them, because coded strip lengths are unknown until the strips are done.
 */
#include "thumbkp/formats/tiffwrite.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/imagefile.h"

namespace {

constexpr WORD TIFF_LITTLE_ENDIAN = 0x4949;  // "II"
constexpr WORD TIFF_MAGIC = 42;
constexpr DWORD HEADER_BYTES = 8;
// A full directory has exactly this many: 13 entries for every image, two more for a grey curve
// and one more for LZW. Another tag on that path needs a larger value here, since the directory
// buffer is sized by it and BuildDirectory does not check.
constexpr DWORD MAX_ENTRIES = 16;
// The largest offset a directory entry can hold.
constexpr uint64_t MAX_FILE_OFFSET = 0xFFFFFFFFull;

enum class PixelKind { Bilevel, Grey, Palette, Rgb };

// What the directory says about an image, and where the values too long for
// an entry stand in the file.
struct Layout {
    DWORD width = 0;
    DWORD height = 0;
    WORD bitCount = 0;
    PixelKind kind = PixelKind::Bilevel;
    WORD compression = 0;
    // Bytes of pixels in one row, without the padding that bitmap rows carry to a multiple of
    // four.
    DWORD rowBytes = 0;
    DWORD strips = 0;
    DWORD tableValues = 0;  // curve or colour map values at offset 8
    DWORD xResolution = 0;  // offsets
    DWORD yResolution = 0;
    DWORD bitsPerSample = 0;
    DWORD stripOffsets = 0;
    DWORD stripByteCounts = 0;
    // Must equal the head plus both strip tables, because WriteStrips counts strip positions from
    // here and not from the file.
    DWORD dataStart = 0;
};

// Lays the parts end to end from offset 8. A 24-bit image has no table, so its resolutions stand
// at 8 and 16, its bits per sample at 24 and its strip offsets at 30; with one strip the counts
// follow at 34 and the data at 38.
Layout PlanLayout(const BITMAPINFOHEADER& header, WORD compression, bool greyscale) {
    Layout layout;
    layout.width = (DWORD)header.biWidth;
    layout.height = (DWORD)header.biHeight;
    layout.bitCount = header.biBitCount;
    layout.compression = compression;
    switch (header.biBitCount) {
    case 1: layout.kind = PixelKind::Bilevel; break;
    case 24: layout.kind = PixelKind::Rgb; break;
    // Only 4- and 8-bit images get here, so the greyscale choice has no effect on 1- and 24-bit
    // ones.
    default: layout.kind = greyscale ? PixelKind::Grey : PixelKind::Palette;
    }
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. The sum is made in 64
    // bits so that a wide row cannot wrap before the division.
    layout.rowBytes = (DWORD)(((uint64_t)layout.width * header.biBitCount + 7) / 8);
    // Rounded up, so a last strip with fewer rows is counted too.
    layout.strips = (DWORD)(((uint64_t)layout.height + TIFF_WRITE_ROWS_PER_STRIP - 1) / TIFF_WRITE_ROWS_PER_STRIP);
    if (layout.kind == PixelKind::Grey) layout.tableValues = FullColorCount(layout.bitCount);
    if (layout.kind == PixelKind::Palette) layout.tableValues = 3 * FullColorCount(layout.bitCount);
    DWORD at = HEADER_BYTES + 2 * layout.tableValues;
    layout.xResolution = at;
    layout.yResolution = at + 8;
    at += 16;
    if (layout.kind == PixelKind::Rgb) {
        layout.bitsPerSample = at;
        at += 6;
    }
    layout.stripOffsets = at;
    layout.stripByteCounts = at + 4 * layout.strips;
    layout.dataStart = layout.stripByteCounts + 4 * layout.strips;
    return layout;
}

// The header, the curve or colour map, the resolutions, RGB's bits per
// sample; the strip tables follow as zeros until the strips are written.
ErrorCode WriteHead(OutputFile& file, const Layout& layout, const RGBQUAD* colors, int resolution) {
    // Room for the largest of each part: 768 colour map words, two resolutions and three sample
    // sizes. No image uses all of it; the zeros also leave the directory offset at byte 4 empty
    // until WriteTiffFile fills it in.
    BYTE head[HEADER_BYTES + 2 * 768 + 16 + 6] = {};
    PutLittleWord(head, TIFF_LITTLE_ENDIAN);
    PutLittleWord(head + 2, TIFF_MAGIC);
    BYTE* values = head + HEADER_BYTES;
    const DWORD entries = FullColorCount(layout.bitCount);
    if (layout.kind == PixelKind::Grey) {
        // Density in thousandths: black 2007, white 0.
        for (DWORD k = 0; k < entries; ++k) PutLittleWord(values + 2 * k, (WORD)((255 - colors[k].rgbBlue) * 1000 / 127));
    } else if (layout.kind == PixelKind::Palette) {
        // The map holds all reds, then all greens, then all blues, each 8-bit component in the
        // high byte of its word: 255 becomes 65280.
        for (DWORD k = 0; k < entries; ++k) {
            PutLittleWord(values + 2 * k, (WORD)(colors[k].rgbRed << 8));
            PutLittleWord(values + 2 * (entries + k), (WORD)(colors[k].rgbGreen << 8));
            PutLittleWord(values + 2 * (2 * entries + k), (WORD)(colors[k].rgbBlue << 8));
        }
    }
    const DWORD dpi = (DWORD)(int32_t)(int16_t)resolution;
    // A resolution is a fraction of two dwords, so 300 is stored as 300 / 1.
    for (const DWORD offset : {layout.xResolution, layout.yResolution}) {
        PutLittleDword(head + offset, dpi);
        PutLittleDword(head + offset + 4, 1);
    }
    if (layout.kind == PixelKind::Rgb)
        for (int sample = 0; sample < 3; ++sample) PutLittleWord(head + layout.bitsPerSample + 2 * sample, 8);
    // The head ends where the strip offsets begin, so this length leaves the file positioned for
    // the tables.
    return file.Write(head, layout.stripOffsets);
}

// Strip bytes go to the file through a piece buffer.
class FileSink final : public TiffByteSink {
public:
    explicit FileSink(PieceWriter& writer) : writer_(writer) {}
    ErrorCode PutBytes(const BYTE* bytes, size_t count) override { return writer_.Write(bytes, count); }

private:
    PieceWriter& writer_;
};

// Codes every strip from the top row down and fills in the strip tables
// (offsets first, counts after them). A 24-bit row goes through `work` as
// red, green, blue; the caller's image is never changed.
ErrorCode WriteStrips(HWND progressWindow, OutputFile& file, const Layout& layout, const BYTE* block,
                      DWORD* offsets, DWORD* counts) {
    // The writer buffers, so until it is flushed the file's own position lags behind the strips;
    // `position` keeps the count instead.
    PieceWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());
    WorkBuffer work;
    if (layout.kind == PixelKind::Rgb) RETURN_IF_FAILED(work.Allocate(std::max<DWORD>(layout.rowBytes, 1)));
    FileSink sink(writer);
    TiffStripEncoder encoder;
    RETURN_IF_FAILED(encoder.Start(layout.compression, layout.rowBytes, &sink));
    uint64_t position = layout.dataStart;
    for (DWORD strip = 0; strip < layout.strips; ++strip) {
        const DWORD firstRow = strip * TIFF_WRITE_ROWS_PER_STRIP;
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, firstRow, layout.height));
        const DWORD endRow = std::min(layout.height, firstRow + TIFF_WRITE_ROWS_PER_STRIP);
        for (DWORD y = firstRow; y < endRow; ++y) {
            // Image rows are stored bottom first and the file wants the top one first: with 100
            // rows, y = 0 takes image row 99.
            const BYTE* row = ImageRow(block, layout.height - 1 - y);
            if (layout.kind == PixelKind::Rgb) {
                BYTE* out = work.data();
                for (DWORD x = 0; x < layout.width; ++x, row += 3, out += 3) {
                    out[0] = row[2];
                    out[1] = row[1];
                    out[2] = row[0];
                }
                row = work.data();
            }
            RETURN_IF_FAILED(encoder.PutRow(row));
        }
        uint64_t count = 0;
        RETURN_IF_FAILED(encoder.EndStrip(&count));
        // Checked before the narrowing below, so both casts keep their full value.
        if (position + count > MAX_FILE_OFFSET) return ERR_WRITE_FILE;
        offsets[strip] = (DWORD)position;
        counts[strip] = (DWORD)count;
        // Strips lie without gaps: with data from 40 and coded lengths of 50 and 40, the offsets
        // are 40 and 90.
        position += count;
    }
    // Needed before the caller asks for the file's position or writes to the file directly;
    // otherwise the directory would land among strip bytes.
    RETURN_IF_FAILED(writer.Flush());
    // The loop reports the first row of each strip, which is always below the height, so the bar
    // is brought to its end here.
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    return ERR_NONE;
}

// The entries in tag order; returns how many.
DWORD BuildDirectory(const Layout& layout, const DWORD* offsets, const DWORD* counts, BYTE* entries) {
    DWORD n = 0;
    // Appends at the next slot, so the calls themselves must stay in ascending tag order, as TIFF
    // requires.
    const auto put = [&](WORD tag, WORD type, DWORD count, DWORD value) {
        PutTiffEntry(entries + TIFF_ENTRY_BYTES * n++, tag, type, count, value);
    };
    const bool rgb = layout.kind == PixelKind::Rgb;
    const DWORD colorValues = FullColorCount(layout.bitCount);
    put(254, TIFF_TYPE_LONG, 1, 0);
    // Sides beyond a SHORT are written as LONG.
    put(256, layout.width > 0xFFFF ? TIFF_TYPE_LONG : TIFF_TYPE_SHORT, 1, layout.width);
    put(257, layout.height > 0xFFFF ? TIFF_TYPE_LONG : TIFF_TYPE_SHORT, 1, layout.height);
    // Three SHORTs take 6 bytes and do not fit the 4-byte value of an entry, so RGB gives their
    // offset; the other kinds give the number itself.
    put(258, TIFF_TYPE_SHORT, rgb ? 3 : 1, rgb ? layout.bitsPerSample : layout.bitCount);
    put(259, TIFF_TYPE_SHORT, 1, layout.compression);
    const DWORD photometric = rgb ? 2 : layout.kind == PixelKind::Palette ? 3 : 1;
    put(262, TIFF_TYPE_SHORT, 1, photometric);
    // One strip's offset and count stand in their entries themselves.
    const bool single = layout.strips == 1;
    put(273, TIFF_TYPE_LONG, layout.strips, single ? offsets[0] : layout.stripOffsets);
    put(277, TIFF_TYPE_SHORT, 1, rgb ? 3 : 1);
    put(278, TIFF_TYPE_LONG, 1, TIFF_WRITE_ROWS_PER_STRIP);
    put(279, TIFF_TYPE_LONG, layout.strips, single ? counts[0] : layout.stripByteCounts);
    put(282, TIFF_TYPE_RATIONAL, 1, layout.xResolution);
    put(283, TIFF_TYPE_RATIONAL, 1, layout.yResolution);
    if (rgb) put(284, TIFF_TYPE_SHORT, 1, 1);
    if (layout.kind == PixelKind::Grey) {
        put(290, TIFF_TYPE_SHORT, 1, 3);
        // The curve stands directly behind the header. The colour map below uses the same offset,
        // which works because an image is either grey or palette.
        put(291, TIFF_TYPE_SHORT, colorValues, HEADER_BYTES);
    }
    put(296, TIFF_TYPE_SHORT, 1, 2);
    if (layout.compression == TIFF_COMPRESSION_LZW && layout.kind != PixelKind::Bilevel) put(317, TIFF_TYPE_SHORT, 1, 1);
    if (layout.kind == PixelKind::Palette) put(320, TIFF_TYPE_SHORT, 3 * colorValues, HEADER_BYTES);
    return n;
}

ErrorCode WriteTiffFile(HWND progressWindow, const char* path, const BYTE* block, const Layout& layout,
                        int resolution) {
    WorkBuffer tables;
    // One block for both tables, 4 bytes per strip each, with the counts directly behind the
    // offsets as in the file.
    RETURN_IF_FAILED(tables.Allocate(8 * layout.strips));
    DWORD* offsets = tables.as<DWORD>();
    DWORD* counts = offsets + layout.strips;

    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    RETURN_IF_FAILED(WriteHead(file, layout, ImageColors(block), resolution));
    // Reserves the tables' place and brings the file to dataStart; the contents are replaced at
    // the end.
    RETURN_IF_FAILED(file.Write(tables.data(), tables.size()));
    RETURN_IF_FAILED(WriteStrips(progressWindow, file, layout, block, offsets, counts));

    uint64_t end = file.Position();
    // TIFF directories begin at an even offset: data ending at 133 gets one pad byte and the
    // directory starts at 134.
    if (end % 2) {
        const BYTE pad = 0;
        RETURN_IF_FAILED(file.Write(&pad, 1));
        ++end;
    }
    BYTE directory[2 + TIFF_ENTRY_BYTES * MAX_ENTRIES + 4] = {};
    // Must come before the tables are turned to file order below, since a single strip's entries
    // take offsets[0] and counts[0] as native numbers.
    const DWORD entries = BuildDirectory(layout, offsets, counts, directory + 2);
    PutLittleWord(directory, (WORD)entries);
    // The entry count, the entries and four zero bytes, which say that no further directory
    // follows.
    const size_t directoryBytes = 2 + TIFF_ENTRY_BYTES * entries + 4;
    if (end + directoryBytes > MAX_FILE_OFFSET) return ERR_WRITE_FILE;
    RETURN_IF_FAILED(file.Write(directory, directoryBytes));

    // The tables to file order in place, then into the room they kept.
    for (DWORD index = 0; index < 2 * layout.strips; ++index) PutLittleDword(tables.data() + 4 * index, offsets[index]);
    RETURN_IF_FAILED(file.Seek(layout.stripOffsets));
    RETURN_IF_FAILED(file.Write(tables.data(), tables.size()));
    BYTE directoryOffset[4];
    PutLittleDword(directoryOffset, (DWORD)end);
    // Bytes 4 to 7 of the header point to the directory; they are set last, when everything they
    // lead to has been written.
    RETURN_IF_FAILED(file.Seek(4));
    RETURN_IF_FAILED(file.Write(directoryOffset, sizeof directoryOffset));
    return file.Keep();
}

// The image must hold what its header says: the writer never reads past it.
bool IsWritableImage(ImageHandle image, const BITMAPINFOHEADER& header) {
    if (header.biSize != 40 || header.biCompression != BI_RGB || header.biPlanes != 1) return false;
    const WORD bits = header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    // WriteHead reads a full colour table without looking at biClrUsed, so an 8-bit image that
    // declares only 16 colours is refused here.
    if (header.biClrUsed < FullColorCount(bits) || header.biClrUsed > 256) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, bits, header.biClrUsed, &total)) return false;
    // At least, not exactly: GlobalSize may report more than was asked for when the block was
    // allocated.
    return GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WriteTiff(HWND progressWindow, const char* path, ImageHandle image, int compression, int greyscale,
                    int resolution) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    if (compression != TIFF_COMPRESSION_NONE && compression != TIFF_COMPRESSION_LZW &&
        compression != TIFF_COMPRESSION_PACKBITS)
        return ERR_BAD_ARGUMENT;
    // Held until the function returns, because `block` and `header` point into the locked memory
    // throughout the writing.
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    // Comes before PlanLayout, which relies on the checked sizes and depth, and before the output
    // file is created.
    if (!IsWritableImage(image, header)) return ERR_BAD_ARGUMENT;
    const Layout layout = PlanLayout(header, (WORD)compression, greyscale != 0);
    return WriteTiffFile(progressWindow, path, block, layout, resolution);
}
