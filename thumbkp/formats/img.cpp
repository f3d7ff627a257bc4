// GEM paint images (.img): bit planes of scan lines, run-length coded.
#include "thumbkp/formats/img.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

constexpr size_t IMG_HEADER_BYTES = 16;
constexpr WORD IMG_VERSION = 1;
constexpr WORD IMG_HEADER_WORDS = 8;
constexpr WORD IMG_LONG_HEADER_WORDS = 9;  // one word more, which says nothing to us
constexpr WORD IMG_MOST_PLANES = 8;
// Items of a plane line.
constexpr BYTE ITEM_PATTERN = 0x00;  // 0x00, n: a pattern repeated n times; 0x00, 0x00, 0xFF, n: line used n times
constexpr BYTE ITEM_LITERAL = 0x80;  // 0x80, n: n bytes
constexpr BYTE ITEM_SOLID_SET = 0x80;  // any other byte: (b & 0x7F) bytes, all set when bit 7 is
constexpr BYTE ITEM_COUNT_MASK = 0x7F;
// What the writer puts in the header: one-byte patterns, pixels of 85
// micrometres (300 to the inch).
constexpr WORD WRITTEN_PATTERN_BYTES = 1;
constexpr WORD WRITTEN_PIXEL_MICROMETRES = 85;
// The writer's runs and literals hold at most this many bytes.
constexpr size_t IMG_LONGEST_PACKET = 127;

DWORD LineBytes(DWORD width) { return (width + 7) / 8; }

struct ImgHeader {
    DWORD planes;
    DWORD patternBytes;
    DWORD width;
    DWORD height;
};

ErrorCode ReadImgHeader(InputFile& file, ImgHeader* info) {
    BYTE header[IMG_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(header, sizeof header));
    const WORD words = GetBigWord(header + 2);
    info->planes = GetBigWord(header + 4);
    info->patternBytes = GetBigWord(header + 6);
    info->width = GetBigWord(header + 12);
    info->height = GetBigWord(header + 14);
    if (GetBigWord(header) != IMG_VERSION || (words != IMG_HEADER_WORDS && words != IMG_LONG_HEADER_WORDS))
        return ERR_BAD_IMG;
    if (info->planes == 0 || info->planes > IMG_MOST_PLANES || info->patternBytes == 0 || info->width == 0 ||
        info->height == 0)
        return ERR_BAD_IMG;
    if (words == IMG_LONG_HEADER_WORDS) {
        BYTE ignored[2];
        RETURN_IF_FAILED(file.ReadExact(ignored, sizeof ignored));
    }
    return ERR_NONE;
}

WORD DepthOfPlanes(DWORD planes) { return planes == 1 ? 1 : planes <= 4 ? 4 : 8; }

// Black, greys rising in steps of 256 / 2^planes, white.
void SetGreyRamp(RGBQUAD* colors, DWORD planes) {
    const DWORD levels = 1u << planes;
    for (DWORD index = 1; index < levels; ++index) {
        const BYTE grey = index == levels - 1 ? 255 : (BYTE)(index * (256 / levels));
        colors[index] = RGBQUAD{grey, grey, grey, 0};
    }
}

// Decodes one plane line of `lineBytes` bytes. Bytes from the file are
// inverted and solid runs of set bits give 0x00, so that ink is 0 in the
// image. Items and patterns that pass the line's end are cut there (what is
// left of them is read and dropped). A repeated-line item sets *repeat.
// Returns the bytes filled, fewer when the file ended.
size_t DecodePlaneLine(PieceReader& reader, DWORD patternBytes, BYTE* line, size_t lineBytes, DWORD* repeat) {
    size_t filled = 0;
    while (filled < lineBytes) {
        BYTE item = 0, count = 0;
        if (!reader.Next(&item)) break;
        if (item != ITEM_PATTERN && item != ITEM_LITERAL) {
            const size_t kept = std::min<size_t>(item & ITEM_COUNT_MASK, lineBytes - filled);
            std::memset(line + filled, (item & ITEM_SOLID_SET) ? 0x00 : 0xFF, kept);
            filled += kept;
            continue;
        }
        if (!reader.Next(&count)) break;
        if (item == ITEM_LITERAL) {
            const size_t kept = std::min<size_t>(count, lineBytes - filled);
            const size_t came = reader.Read(line + filled, kept);
            for (size_t index = 0; index < came; ++index) line[filled + index] = (BYTE)~line[filled + index];
            filled += came;
            if (came < kept || reader.Skip(count - kept) < count - kept) break;
            continue;
        }
        if (count == 0) {
            // The flag byte (0xFF) and the number of times the scan line is used.
            BYTE flag = 0, times = 0;
            if (!reader.Next(&flag) || !reader.Next(&times)) break;
            *repeat = times;
            continue;
        }
        // The pattern once from the file, then copied from the line itself.
        const size_t start = filled;
        const size_t kept = std::min<size_t>(patternBytes, lineBytes - filled);
        const size_t came = reader.Read(line + filled, kept);
        for (size_t index = 0; index < came; ++index) line[filled + index] = (BYTE)~line[filled + index];
        filled += came;
        if (came < kept || reader.Skip(patternBytes - kept) < patternBytes - kept) break;
        for (BYTE time = 1; time < count && filled < lineBytes; ++time) {
            const size_t copy = std::min<size_t>(patternBytes, lineBytes - filled);
            std::memcpy(line + filled, line + start, copy);
            filled += copy;
        }
    }
    return filled;
}

// Sets `bit` of every pixel of a 4- or 8-bit row whose bit is set in the
// first `lineBytes` bytes of a plane line; pixels beyond the width are skipped.
void AddPlaneLine(const BYTE* line, size_t lineBytes, BYTE* row, DWORD width, WORD depth, DWORD bit) {
    const DWORD pixels = (DWORD)std::min<uint64_t>(width, 8u * (uint64_t)lineBytes);
    for (DWORD x = 0; x < pixels; ++x) {
        if (((line[x / 8] >> (7 - x % 8)) & 1) == 0) continue;
        if (depth == 8)
            row[x] |= (BYTE)(1u << bit);
        else
            row[x / 2] |= (BYTE)((1u << bit) << (x % 2 ? 0 : 4));
    }
}

ErrorCode ReadImgRows(HWND progressWindow, InputFile& file, const ImgHeader& info, BYTE* block) {
    const WORD depth = ImageHeader(block)->biBitCount;
    const DWORD stride = RowStride(*ImageHeader(block));
    const DWORD lineBytes = LineBytes(info.width);
    WorkBuffer line;
    RETURN_IF_FAILED(line.Allocate(lineBytes));
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Begin());
    for (DWORD y = 0; y < info.height;) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, y, info.height));
        BYTE* row = ImageRow(block, info.height - 1 - y);
        DWORD repeat = 1;
        bool whole = true;
        for (DWORD plane = 0; plane < info.planes && whole; ++plane) {
            const size_t filled = DecodePlaneLine(reader, info.patternBytes, line.data(), lineBytes, &repeat);
            whole = filled == lineBytes;
            if (info.planes == 1) {
                std::memcpy(row, line.data(), filled);
                continue;
            }
            // Up to four planes the first is the lowest bit, from five on the highest.
            const DWORD bit = info.planes <= 4 ? plane : info.planes - 1 - plane;
            AddPlaneLine(line.data(), filled, row, info.width, depth, bit);
        }
        // A file that ends early keeps the rows it filled; the rest stays black.
        if (!whole) break;
        // A repeated scan line fills the rows below it, up to the last row.
        const DWORD rows = std::min(std::max<DWORD>(repeat, 1), info.height - y);
        for (DWORD copy = 1; copy < rows; ++copy) std::memcpy(ImageRow(block, info.height - 1 - y - copy), row, stride);
        y += rows;
    }
    RETURN_IF_FAILED(reader.Status());
    return ReportProgress(progressWindow, 100);
}

ErrorCode ReadImgImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    ImgHeader info;
    RETURN_IF_FAILED(ReadImgHeader(file, &info));
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create((LONG)info.width, (LONG)info.height, DepthOfPlanes(info.planes), ERR_BAD_IMG));
    SetGreyRamp(builder.colors(), info.planes);
    RETURN_IF_FAILED(ReadImgRows(progressWindow, file, info, builder.block()));
    builder.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadImg(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadImgImage(progressWindow, file, image);
}

// ---- WriteImg -------------------------------------------------------------------

namespace {

// The most bytes a plane line of `lineBytes` bytes codes to: a lone byte
// between runs costs three.
size_t ImgWorstCaseBytes(size_t lineBytes) { return 3 * lineBytes; }

// Codes one (inverted) plane line into `out` and returns its length. A byte
// repeated at least twice is a run of at most 127: a solid run for 0xFF and
// 0x00, a one-byte pattern for any other; lone bytes gather into literals of
// at most 127, written before a run and at the line's end.
size_t EncodePlaneLine(const BYTE* line, size_t lineBytes, BYTE* out) {
    size_t length = 0;
    size_t pending = 0;  // lone bytes before `at`
    auto writeLiterals = [&](size_t end) {
        if (pending == 0) return;
        out[length++] = ITEM_LITERAL;
        out[length++] = (BYTE)pending;
        std::memcpy(out + length, line + end - pending, pending);
        length += pending;
        pending = 0;
    };
    size_t at = 0;
    while (at < lineBytes) {
        const BYTE value = line[at];
        const size_t longest = std::min(IMG_LONGEST_PACKET, lineBytes - at);
        size_t run = 1;
        while (run < longest && line[at + run] == value) ++run;
        if (run == 1) {
            ++at;
            if (++pending == IMG_LONGEST_PACKET) writeLiterals(at);
            continue;
        }
        writeLiterals(at);
        if (value == 0xFF) {
            out[length++] = (BYTE)(ITEM_SOLID_SET | run);
        } else if (value == 0x00) {
            out[length++] = (BYTE)run;
        } else {
            const BYTE pattern[3] = {ITEM_PATTERN, (BYTE)run, value};
            std::memcpy(out + length, pattern, sizeof pattern);
            length += sizeof pattern;
        }
        at += run;
    }
    writeLiterals(at);
    return length;
}

// Bit `bit` of every pixel of a 4- or 8-bit row, as a plane line with the
// leftmost pixel in the high bit.
void TakePlaneLine(const BYTE* row, DWORD width, WORD depth, DWORD bit, BYTE* line) {
    std::memset(line, 0, LineBytes(width));
    for (DWORD x = 0; x < width; ++x) {
        const DWORD pixel = depth == 8 ? row[x] : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
        if ((pixel >> bit) & 1) line[x / 8] |= (BYTE)(0x80 >> (x % 8));
    }
}

ErrorCode WriteImgFile(HWND progressWindow, const char* path, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD width = (DWORD)header.biWidth, height = (DWORD)header.biHeight;
    const WORD depth = header.biBitCount;
    const DWORD lineBytes = LineBytes(width);
    BYTE fileHeader[IMG_HEADER_BYTES];
    const WORD fields[IMG_HEADER_BYTES / 2] = {IMG_VERSION, IMG_HEADER_WORDS, depth, WRITTEN_PATTERN_BYTES,
                                               WRITTEN_PIXEL_MICROMETRES, WRITTEN_PIXEL_MICROMETRES, (WORD)width,
                                               (WORD)height};
    for (size_t index = 0; index < IMG_HEADER_BYTES / 2; ++index) PutBigWord(fileHeader + 2 * index, fields[index]);

    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    RETURN_IF_FAILED(file.Write(fileHeader, sizeof fileHeader));
    WorkBuffer line, coded;
    RETURN_IF_FAILED(line.Allocate(lineBytes));
    RETURN_IF_FAILED(coded.Allocate((DWORD)ImgWorstCaseBytes(lineBytes)));
    PieceWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());
    for (DWORD y = 0; y < height; ++y) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, y, height));
        const BYTE* row = ImageRow(block, height - 1 - y);
        for (DWORD plane = 0; plane < depth; ++plane) {
            // Eight planes go from the highest bit down, as the reader takes
            // them; four from the lowest up, as the reader and other programs
            // take a four-plane file.
            if (depth == 1)
                std::memcpy(line.data(), row, lineBytes);
            else
                TakePlaneLine(row, width, depth, depth == 8 ? 7 - plane : plane, line.data());
            for (DWORD index = 0; index < lineBytes; ++index) line.data()[index] = (BYTE)~line.data()[index];
            RETURN_IF_FAILED(writer.Write(coded.data(), EncodePlaneLine(line.data(), lineBytes, coded.data())));
        }
    }
    RETURN_IF_FAILED(writer.Flush());
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    return file.Keep();
}

// A 1-, 4- or 8-bit image whose sizes fit the header's words and whose block
// holds every row.
bool IsWritableImgImage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const WORD depth = header.biBitCount;
    if (header.biSize != 40 || (depth != 1 && depth != 4 && depth != 8) || header.biCompression != BI_RGB ||
        header.biWidth > 0xFFFF || header.biHeight > 0xFFFF || header.biClrUsed > 256)
        return false;
    uint64_t total = 0;
    return ComputeImageSize(header.biWidth, header.biHeight, depth, header.biClrUsed, &total) &&
           GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WriteImg(HWND progressWindow, const char* path, ImageHandle image) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock || !IsWritableImgImage(image, lock.as<BYTE>())) return ERR_BAD_ARGUMENT;
    return WriteImgFile(progressWindow, path, lock.as<BYTE>());
}
