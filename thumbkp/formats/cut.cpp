// Dr. Halo pictures: an 8-bit .cut file of run-length coded rows and its
// colours in a .pal file of the same name beside it.
#include "thumbkp/formats/cut.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

// The .cut header: width, height (16-bit) and two reserved bytes; then one
// record per row: a 16-bit count and that many bytes of code.
constexpr DWORD CUT_HEADER_BYTES = 6;
constexpr DWORD CUT_COUNT_BYTES = 2;
constexpr DWORD CUT_LARGEST_SIDE = 0xFFFF;
constexpr BYTE CUT_RUN_FLAG = 0x80;
constexpr BYTE CUT_LENGTH_MASK = 0x7F;
// The writer's limits: runs of 3 to 127 bytes; literals are flushed once more
// than 124 are pending (a run of two may join them, so at most 126 go out).
constexpr DWORD CUT_SHORTEST_RUN = 3;
constexpr DWORD CUT_LONGEST_RUN = 127;
constexpr DWORD CUT_PENDING_LITERALS = 124;
// The writer codes each row, after its count, in a buffer of this size.
constexpr DWORD CUT_ROW_BUFFER_BYTES = 32000;

// The .pal file: four 512-byte blocks; a 40-byte header, then 256 entries of
// three 16-bit values (red, green, blue), 78 of them in the first block behind
// the header, 85 in the second and third, 8 in the fourth.
constexpr DWORD PAL_BLOCK_BYTES = 512;
constexpr DWORD PAL_BLOCKS = 4;
constexpr DWORD PAL_HEADER_BYTES = 40;
constexpr DWORD PAL_ENTRY_BYTES = 6;
constexpr DWORD PAL_BLOCK_ENTRIES[PAL_BLOCKS] = {78, 85, 85, 8};
constexpr BYTE PAL_FILE_TYPE = 10;  // at byte 6
constexpr WORD PAL_LARGEST_VALUE = 255;
static_assert(PAL_HEADER_BYTES + PAL_BLOCK_ENTRIES[0] * PAL_ENTRY_BYTES <= PAL_BLOCK_BYTES &&
              PAL_BLOCK_ENTRIES[1] * PAL_ENTRY_BYTES <= PAL_BLOCK_BYTES &&
              PAL_BLOCK_ENTRIES[0] + PAL_BLOCK_ENTRIES[1] + PAL_BLOCK_ENTRIES[2] + PAL_BLOCK_ENTRIES[3] == 256);

constexpr RGBQUAD CUT_WHITE = {255, 255, 255, 0};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// The palette file's path: the picture's with "pal" for its last three
// characters. False for a path of fewer than three characters.
bool PalettePathOf(const char* path, std::string* palettePath) {
    *palettePath = path;
    if (palettePath->size() < 3) return false;
    palettePath->replace(palettePath->size() - 3, 3, "pal");
    return true;
}

bool EndsInPal(const char* path) {
    const size_t length = std::strlen(path);
    if (length < 3) return false;
    const char* last = path + length - 3;
    return LowerAscii(last[0]) == 'p' && LowerAscii(last[1]) == 'a' && LowerAscii(last[2]) == 'l';
}

// ---- ReadCut --------------------------------------------------------------------

bool IsPaletteHeader(const BYTE* header) {
    return header[0] == 'A' && header[1] == 'H' && header[2] == 0xE3 && header[6] == PAL_FILE_TYPE;
}

// Reads the 256 entries of the palette file at `palettePath` into `colors`,
// the low byte of each 16-bit value as the colour. *found stays false when the
// file does not open or does not begin as a palette file; a palette file that
// is cut short is 202.
ErrorCode ReadPaletteFile(const std::string& palettePath, RGBQUAD* colors, bool* found) {
    *found = false;
    InputFile file;
    if (file.Open(palettePath.c_str()) != ERR_NONE) return ERR_NONE;
    BYTE block[PAL_BLOCK_BYTES];
    size_t got = 0;
    RETURN_IF_FAILED(file.Read(block, PAL_BLOCK_BYTES, &got));
    if (got < PAL_HEADER_BYTES || !IsPaletteHeader(block)) return ERR_NONE;
    if (got < PAL_BLOCK_BYTES) return ERR_READ_FILE;
    DWORD entry = 0;
    for (DWORD blockIndex = 0; blockIndex < PAL_BLOCKS; ++blockIndex) {
        if (blockIndex > 0) RETURN_IF_FAILED(file.ReadExact(block, PAL_BLOCK_BYTES));
        const BYTE* value = block + (blockIndex == 0 ? PAL_HEADER_BYTES : 0);
        for (DWORD index = 0; index < PAL_BLOCK_ENTRIES[blockIndex]; ++index, value += PAL_ENTRY_BYTES)
            colors[entry++] = RGBQUAD{value[4], value[2], value[0], 0};
    }
    *found = true;
    return ERR_NONE;
}

// Decodes one row record of `count` code bytes into `row`, keeping the first
// `width` pixels; *yielded counts every pixel the code gave. The code never
// reaches past its record: a literal or run cut off by the count ends it, and
// the bytes behind the ending 0 are skipped.
ErrorCode DecodeCutRow(PieceReader& reader, DWORD count, BYTE* row, DWORD width, DWORD* yielded) {
    *yielded = 0;
    DWORD left = count;
    DWORD x = 0;
    while (left > 0) {
        BYTE code = 0;
        RETURN_IF_FAILED(reader.NextExact(&code));
        --left;
        const DWORD length = code & CUT_LENGTH_MASK;
        if (code == 0) break;
        if (code & CUT_RUN_FLAG) {
            if (left == 0) break;
            BYTE value = 0;
            RETURN_IF_FAILED(reader.NextExact(&value));
            --left;
            if (x < width) std::memset(row + x, value, std::min(length, width - x));
            x += length;
            continue;
        }
        const DWORD literals = std::min(length, left);
        for (DWORD index = 0; index < literals; ++index, ++x) {
            BYTE value = 0;
            RETURN_IF_FAILED(reader.NextExact(&value));
            if (x < width) row[x] = value;
        }
        left -= literals;
    }
    if (reader.Skip(left) != left) return reader.ShortReadError();
    *yielded = x;
    return ERR_NONE;
}

BYTE LargestPixel(const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    BYTE largest = 0;
    for (LONG row = 0; row < header.biHeight; ++row) {
        const BYTE* pixels = ImageRow(block, (DWORD)row);
        largest = std::max(largest, *std::max_element(pixels, pixels + header.biWidth));
    }
    return largest;
}

// Without a palette file: a picture of only 0 and 1 is black and white, one of
// values up to 15 a 16-step grey (15 white); larger values keep the grey table.
void ColorsWithoutPalette(BYTE largest, RGBQUAD* colors) {
    if (largest > 15) return;
    if (largest == 1) {
        colors[1] = CUT_WHITE;
    } else if (largest >= 2) {
        for (BYTE index = 1; index < 15; ++index) {
            const BYTE grey = (BYTE)(index * 16);
            colors[index] = RGBQUAD{grey, grey, grey, 0};
        }
        colors[15] = CUT_WHITE;
    }
}

ErrorCode ReadCutImage(HWND progressWindow, const char* path, InputFile& file, ImageHandle* image) {
    BYTE header[CUT_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(header, sizeof header));
    const WORD width = GetLittleWord(header);
    const WORD height = GetLittleWord(header + 2);
    if (width == 0 || height == 0) return ERR_BAD_CUT;

    // The rows are decoded by the row messages below, not by the piece reader.
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Begin());
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(width, height, 8, ERR_BAD_CUT));
    RGBQUAD* colors = builder.colors();
    for (DWORD index = 0; index < 256; ++index) colors[index] = RGBQUAD{(BYTE)index, (BYTE)index, (BYTE)index, 0};
    bool havePalette = false;
    std::string palettePath;
    if (PalettePathOf(path, &palettePath)) RETURN_IF_FAILED(ReadPaletteFile(palettePath, colors, &havePalette));

    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, row, height));
        BYTE count[CUT_COUNT_BYTES];
        RETURN_IF_FAILED(reader.ReadExact(count, sizeof count));
        DWORD yielded = 0;
        // The file's first row is the picture's top row, the image's last.
        BYTE* target = ImageRow(builder.block(), height - 1 - row);
        RETURN_IF_FAILED(DecodeCutRow(reader, GetLittleWord(count), target, width, &yielded));
        if (yielded == 0) return ERR_READ_FILE;
    }
    file.Close();
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    if (!havePalette) ColorsWithoutPalette(LargestPixel(builder.block()), colors);
    builder.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadCut(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadCutImage(progressWindow, path, file, image);
}

// ---- WriteCut -------------------------------------------------------------------

namespace {

// Builds the palette file's four blocks from the image's table: the header
// with the largest index and colour values 255, then the entries as 16-bit
// red, green, blue.
void BuildPaletteFile(const RGBQUAD* colors, BYTE* file) {
    std::memset(file, 0, PAL_BLOCKS * PAL_BLOCK_BYTES);
    file[0] = 'A';
    file[1] = 'H';
    file[2] = 0xE3;
    file[6] = PAL_FILE_TYPE;
    PutLittleWord(file + 12, 255);
    PutLittleWord(file + 14, PAL_LARGEST_VALUE);
    PutLittleWord(file + 16, PAL_LARGEST_VALUE);
    PutLittleWord(file + 18, PAL_LARGEST_VALUE);
    DWORD entry = 0;
    for (DWORD blockIndex = 0; blockIndex < PAL_BLOCKS; ++blockIndex) {
        BYTE* value = file + blockIndex * PAL_BLOCK_BYTES + (blockIndex == 0 ? PAL_HEADER_BYTES : 0);
        for (DWORD index = 0; index < PAL_BLOCK_ENTRIES[blockIndex]; ++index, ++entry, value += PAL_ENTRY_BYTES) {
            PutLittleWord(value, colors[entry].rgbRed);
            PutLittleWord(value + 2, colors[entry].rgbGreen);
            PutLittleWord(value + 4, colors[entry].rgbBlue);
        }
    }
}

// Bytes going into the row buffer; Put fails instead of passing its end.
class CutRowCode {
public:
    CutRowCode(BYTE* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    bool Put(const BYTE* bytes, size_t count) {
        if (count > capacity_ - length_) return false;
        std::memcpy(buffer_ + length_, bytes, count);
        length_ += count;
        return true;
    }
    bool Put(BYTE value) { return Put(&value, 1); }
    size_t length() const { return length_; }

private:
    BYTE* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

bool FlushLiterals(CutRowCode& code, const BYTE* literals, DWORD pending) {
    return pending == 0 || (code.Put((BYTE)pending) && code.Put(literals, pending));
}

// Codes a row of `width` pixels: runs of 3 to 127 equal bytes as 0x80 + length
// and the byte; everything else as literals (a length and the bytes), flushed
// before a run, once more than 124 are pending and at the row's end; then the
// ending 0. False when the code does not fit.
bool CodeCutRow(const BYTE* row, DWORD width, CutRowCode& code) {
    DWORD x = 0;
    DWORD literalStart = 0;
    while (x < width) {
        DWORD run = 1;
        while (run < CUT_LONGEST_RUN && x + run < width && row[x + run] == row[x]) ++run;
        if (run >= CUT_SHORTEST_RUN) {
            if (!FlushLiterals(code, row + literalStart, x - literalStart)) return false;
            if (!code.Put((BYTE)(CUT_RUN_FLAG + run)) || !code.Put(row[x])) return false;
            x += run;
            literalStart = x;
            continue;
        }
        x += run;
        if (x - literalStart > CUT_PENDING_LITERALS) {
            if (!FlushLiterals(code, row + literalStart, x - literalStart)) return false;
            literalStart = x;
        }
    }
    return FlushLiterals(code, row + literalStart, x - literalStart) && code.Put(0);
}

// The image must be what the writer codes and hold what its header says.
bool IsWritableCutImage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    if (header.biSize != 40 || header.biBitCount != 8 || header.biCompression != BI_RGB || header.biClrUsed != 256)
        return false;
    if (header.biWidth > (LONG)CUT_LARGEST_SIDE || header.biHeight > (LONG)CUT_LARGEST_SIDE) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, 8, 256, &total)) return false;
    return GlobalSize(image) >= total;
}

ErrorCode WriteCutFiles(HWND progressWindow, const char* path, const std::string& palettePath, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD width = (DWORD)header.biWidth;
    const DWORD height = (DWORD)header.biHeight;

    OutputFile palette;
    RETURN_IF_FAILED(palette.Create(palettePath.c_str()));
    WorkBuffer buffer;
    RETURN_IF_FAILED(buffer.Allocate(CUT_ROW_BUFFER_BYTES));
    BuildPaletteFile(ImageColors(block), buffer.data());
    RETURN_IF_FAILED(palette.Write(buffer.data(), PAL_BLOCKS * PAL_BLOCK_BYTES));

    OutputFile cut;
    RETURN_IF_FAILED(cut.Create(path));
    BYTE cutHeader[CUT_HEADER_BYTES] = {};
    PutLittleWord(cutHeader, (WORD)width);
    PutLittleWord(cutHeader + 2, (WORD)height);
    RETURN_IF_FAILED(cut.Write(cutHeader, sizeof cutHeader));
    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, row, height));
        CutRowCode code(buffer.data() + CUT_COUNT_BYTES, buffer.size() - CUT_COUNT_BYTES);
        // The top row of the picture comes first.
        if (!CodeCutRow(ImageRow(block, height - 1 - row), width, code)) return ERR_WRITE_FILE;
        PutLittleWord(buffer.data(), (WORD)code.length());
        RETURN_IF_FAILED(cut.Write(buffer.data(), CUT_COUNT_BYTES + code.length()));
    }
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    RETURN_IF_FAILED(palette.Keep());
    const ErrorCode kept = cut.Keep();
    // The picture could not be kept: its palette file goes too.
    if (kept != ERR_NONE) std::remove(palettePath.c_str());
    return kept;
}

}  // namespace

ErrorCode WriteCut(HWND progressWindow, const char* path, ImageHandle image) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    std::string palettePath;
    if (EndsInPal(path) || !PalettePathOf(path, &palettePath)) return ERR_BAD_ARGUMENT;
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritableCutImage(image, block)) return ERR_BAD_ARGUMENT;
    return WriteCutFiles(progressWindow, path, palettePath, block);
}
