// PC Paintbrush files (.pcx).
#include "thumbkp/formats/pcx.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

constexpr DWORD PCX_HEADER_BYTES = 128;
constexpr BYTE PCX_MANUFACTURER = 10;
constexpr BYTE PCX_RLE_ENCODING = 1;
constexpr DWORD PCX_HEADER_PALETTE = 16;  // offset of the 16 entries in the header
constexpr DWORD PCX_PALETTE_BYTES = 768;  // the 256-colour palette at the end of the file
constexpr BYTE PCX_PALETTE_MARKER = 12;
// A byte above this is a run count (the byte minus this) followed by the byte
// to repeat; this byte itself is data.
constexpr BYTE PCX_RUN_BASE = 0xC0;
constexpr DWORD PCX_LONGEST_RUN = 63;

// The palette that files of version 3 imply for 16 colours, red, green, blue.
constexpr BYTE kVersion3Palette[16][3] = {
    {0, 0, 0},       {0, 0, 191},   {0, 191, 0},   {0, 191, 191},   {191, 0, 0},     {191, 0, 191},
    {191, 191, 0},   {192, 192, 192}, {128, 128, 128}, {0, 0, 255},   {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

RGBQUAD QuadFromRgb(const BYTE* rgb) { return RGBQUAD{rgb[2], rgb[1], rgb[0], 0}; }

void PutRgb(const RGBQUAD& color, BYTE* rgb) {
    rgb[0] = color.rgbRed;
    rgb[1] = color.rgbGreen;
    rgb[2] = color.rgbBlue;
}

// How the plane lines of a file become the pixels of a row.
enum class PcxLayout {
    OnePlane,      // 1, 4 or 8 bits per pixel: the line is the row
    TwoBitPixels,  // one plane of 2 bits: each pixel widened to a 4-bit one
    BitPlanes,     // 2 to 8 planes of 1 bit: pixel bit p from plane p
    RgbPlanes,     // 3 planes of 8 bits: red, green, blue
};

struct PcxFormat {
    PcxLayout layout;
    WORD depth;  // of the image
    BYTE version;
    DWORD planes;
    DWORD bytesPerLine;  // of each plane
    LONG width;
    LONG height;
};

// The layout and image depth of a plane and bit combination; false for one
// that has no conversion into a row.
bool FindLayout(DWORD bitsPerPixel, DWORD planes, PcxLayout* layout, WORD* depth) {
    if (planes == 1 && (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8)) {
        *layout = PcxLayout::OnePlane;
        *depth = (WORD)bitsPerPixel;
    } else if (planes == 1 && bitsPerPixel == 2) {
        *layout = PcxLayout::TwoBitPixels;
        *depth = 4;
    } else if (bitsPerPixel == 1 && planes >= 2 && planes <= 8) {
        *layout = PcxLayout::BitPlanes;
        *depth = planes < 5 ? 4 : 8;
    } else if (bitsPerPixel == 8 && planes == 3) {
        *layout = PcxLayout::RgbPlanes;
        *depth = 24;
    } else {
        return false;
    }
    return true;
}

ErrorCode ParseHeader(const BYTE* header, PcxFormat* format) {
    if (header[0] != PCX_MANUFACTURER || header[2] != PCX_RLE_ENCODING) return ERR_BAD_PCX;
    format->version = header[1];
    format->planes = header[65];
    if (!FindLayout(header[3], format->planes, &format->layout, &format->depth)) return ERR_BAD_PCX;
    const int64_t xmin = GetLittleWord(header + 4), ymin = GetLittleWord(header + 6);
    const int64_t xmax = GetLittleWord(header + 8), ymax = GetLittleWord(header + 10);
    format->bytesPerLine = GetLittleWord(header + 66);
    if (xmax < xmin || ymax < ymin || format->bytesPerLine == 0) return ERR_BAD_PCX;
    format->width = (LONG)(xmax - xmin + 1);
    format->height = (LONG)(ymax - ymin + 1);
    return ERR_NONE;
}

// Two colours are black and white whatever the file says; 16 come from the
// header (or the version-3 palette), 256 from the end of the file.
ErrorCode FillColorTable(InputFile& file, const PcxFormat& format, const BYTE* header, RGBQUAD* colors) {
    switch (format.depth) {
    case 1:
        colors[0] = RGBQUAD{0, 0, 0, 0};
        colors[1] = RGBQUAD{255, 255, 255, 0};
        return ERR_NONE;
    case 4: {
        const bool builtIn = format.version == 3 && format.layout != PcxLayout::TwoBitPixels;
        for (DWORD index = 0; index < 16; ++index)
            colors[index] = QuadFromRgb(builtIn ? kVersion3Palette[index] : header + PCX_HEADER_PALETTE + 3 * index);
        return ERR_NONE;
    }
    case 8: {
        // The palette never overlaps the header; the marker byte before it is
        // not looked at.
        const uint64_t length = file.Length();
        if (length < PCX_HEADER_BYTES + PCX_PALETTE_BYTES) return ERR_READ_FILE;
        BYTE palette[PCX_PALETTE_BYTES];
        RETURN_IF_FAILED(file.Seek(length - PCX_PALETTE_BYTES));
        RETURN_IF_FAILED(file.ReadExact(palette, sizeof palette));
        for (DWORD index = 0; index < 256; ++index) colors[index] = QuadFromRgb(palette + 3 * index);
        return ERR_NONE;
    }
    default:
        return ERR_NONE;
    }
}

// Decodes up to `size` bytes of one line (all its planes) and returns how many
// came before the data ended. A run is cut at the line's end: the next line
// starts with a fresh code byte.
size_t DecodeLine(PieceReader& reader, BYTE* line, size_t size) {
    size_t at = 0;
    BYTE code = 0;
    while (at < size && reader.Next(&code)) {
        if (code <= PCX_RUN_BASE) {
            line[at++] = code;
            continue;
        }
        BYTE value = 0;
        if (!reader.Next(&value)) break;
        const size_t count = std::min<size_t>(code - PCX_RUN_BASE, size - at);
        std::memset(line + at, value, count);
        at += count;
    }
    return at;
}

void PutNibble(BYTE* row, DWORD x, BYTE value) { row[x / 2] |= (BYTE)(x % 2 ? value : value << 4); }

// Turns a decoded line into a zeroed row. Pixels that the plane lines do not
// reach (a bytes-per-line too small for the width) stay 0.
void ConvertLine(const PcxFormat& format, const BYTE* line, BYTE* row, DWORD stride) {
    const DWORD width = (DWORD)format.width, perPlane = format.bytesPerLine;
    switch (format.layout) {
    case PcxLayout::OnePlane:
        std::memcpy(row, line, std::min(perPlane, stride));
        break;
    case PcxLayout::TwoBitPixels:
        for (DWORD x = 0, count = std::min<DWORD>(width, 4 * perPlane); x < count; ++x)
            PutNibble(row, x, (BYTE)((line[x / 4] >> (6 - 2 * (x % 4))) & 3));
        break;
    case PcxLayout::BitPlanes:
        for (DWORD x = 0, count = std::min<DWORD>(width, 8 * perPlane); x < count; ++x) {
            BYTE value = 0;
            for (DWORD plane = 0; plane < format.planes; ++plane)
                value |= (BYTE)(((line[plane * perPlane + x / 8] >> (7 - x % 8)) & 1) << plane);
            if (format.planes < 5) {
                PutNibble(row, x, value);
            } else {
                row[x] = value;
            }
        }
        break;
    case PcxLayout::RgbPlanes:
        for (DWORD x = 0, count = std::min(width, perPlane); x < count; ++x) {
            row[3 * x] = line[2 * perPlane + x];
            row[3 * x + 1] = line[perPlane + x];
            row[3 * x + 2] = line[x];
        }
        break;
    }
}

// Decodes the rows from the top of the picture down. Data that ends early
// leaves the rest of the picture 0.
ErrorCode DecodeRows(HWND progressWindow, PieceReader& reader, const PcxFormat& format, BYTE* line,
                     ImageBuilder& builder) {
    const DWORD height = (DWORD)format.height;
    const DWORD stride = RowStride(*builder.header());
    const size_t lineBytes = (size_t)format.planes * format.bytesPerLine;
    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportProgress(progressWindow, ProgressPercent(row, height)));
        const size_t got = DecodeLine(reader, line, lineBytes);
        if (got < lineBytes) {
            RETURN_IF_FAILED(reader.Status());
            std::memset(line + got, 0, lineBytes - got);
        }
        ConvertLine(format, line, ImageRow(builder.block(), height - 1 - row), stride);
        if (got < lineBytes) break;
    }
    return ERR_NONE;
}

ErrorCode ReadPcxImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    BYTE header[PCX_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(header, sizeof header));
    PcxFormat format;
    RETURN_IF_FAILED(ParseHeader(header, &format));
    // A run of two bytes makes at most 63: rows the file cannot hold are not made.
    const uint64_t declared = (uint64_t)format.planes * format.bytesPerLine * (uint64_t)format.height;
    const uint64_t length = file.Length();
    RETURN_IF_FAILED(CheckStoredImageData(declared, length > PCX_HEADER_BYTES ? length - PCX_HEADER_BYTES : 0, 32));
    // A shape too large for the image layout could never be allocated.
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(format.width, format.height, format.depth, ERR_OUT_OF_MEMORY));
    RETURN_IF_FAILED(FillColorTable(file, format, header, builder.colors()));
    RETURN_IF_FAILED(file.Seek(PCX_HEADER_BYTES));
    PieceReader reader(file, nullptr);  // progress goes by rows
    RETURN_IF_FAILED(reader.Begin());
    WorkBuffer line;
    RETURN_IF_FAILED(line.Allocate(format.planes * format.bytesPerLine));
    RETURN_IF_FAILED(DecodeRows(progressWindow, reader, format, line.data(), builder));
    builder.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadPcx(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadPcxImage(progressWindow, file, image);
}

// ---- WritePcx -------------------------------------------------------------------

namespace {

struct PcxPlanes {
    BYTE bitsPerPixel;  // per plane
    BYTE planes;
    DWORD bytesPerLine;  // per plane, even
};

PcxPlanes PlanesOf(const BITMAPINFOHEADER& header) {
    PcxPlanes shape;
    const WORD bits = header.biBitCount;
    shape.bitsPerPixel = bits == 1 || bits == 4 ? 1 : 8;
    shape.planes = bits == 4 ? 4 : bits == 24 ? 3 : 1;
    const uint64_t width = (uint64_t)header.biWidth;
    const uint64_t perLine = shape.bitsPerPixel == 8 ? width : (width + 7) / 8;
    shape.bytesPerLine = (DWORD)(perLine + perLine % 2);
    return shape;
}

// A normalised image whose sides and lines the header's 16-bit fields hold;
// the writer never reads past the block.
bool IsWritableImage(ImageHandle image, const BITMAPINFOHEADER& header) {
    const DWORD full = FullColorCount(header.biBitCount);
    if (header.biSize != 40 || header.biCompression != BI_RGB || (full == 0 && header.biBitCount != 24)) return false;
    if (header.biClrUsed != full) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, full, &total)) return false;
    if (GlobalSize(image) < total) return false;
    return header.biWidth - 1 <= 0xFFFF && header.biHeight - 1 <= 0xFFFF && PlanesOf(header).bytesPerLine <= 0xFFFF;
}

void FillHeader(const BYTE* block, const PcxPlanes& shape, BYTE version, WORD resolution, BYTE* out) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    std::memset(out, 0, PCX_HEADER_BYTES);
    out[0] = PCX_MANUFACTURER;
    out[1] = version;
    out[2] = PCX_RLE_ENCODING;
    out[3] = shape.bitsPerPixel;
    PutLittleWord(out + 8, (WORD)(header.biWidth - 1));
    PutLittleWord(out + 10, (WORD)(header.biHeight - 1));
    PutLittleWord(out + 12, resolution);
    PutLittleWord(out + 14, resolution);
    BYTE* palette = out + PCX_HEADER_PALETTE;
    if (header.biBitCount == 1) {
        palette[3] = palette[4] = palette[5] = 255;
    } else if (header.biBitCount != 24) {
        for (DWORD index = 0; index < 16; ++index) PutRgb(ImageColors(block)[index], palette + 3 * index);
    }
    out[65] = shape.planes;
    PutLittleWord(out + 66, (WORD)shape.bytesPerLine);
    PutLittleWord(out + 68, 1);
}

// The plane lines of one row, one after another in `line`.
void BuildPlaneLines(const BYTE* row, WORD bits, DWORD width, DWORD perPlane, BYTE* line) {
    switch (bits) {
    case 24:
        for (DWORD x = 0; x < width; ++x) {
            line[x] = row[3 * x + 2];
            line[perPlane + x] = row[3 * x + 1];
            line[2 * perPlane + x] = row[3 * x];
        }
        break;
    case 4:
        std::memset(line, 0, 4 * (size_t)perPlane);
        for (DWORD x = 0; x < width; ++x) {
            const BYTE value = x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
            for (DWORD plane = 0; plane < 4; ++plane)
                if ((value >> plane) & 1) line[plane * perPlane + x / 8] |= (BYTE)(0x80 >> (x % 8));
        }
        break;
    default:
        std::memcpy(line, row, perPlane);
        break;
    }
}

// Codes one plane line: runs of up to 63 equal bytes, and a lone byte below
// 0xC0 as itself.
ErrorCode EncodePlaneLine(PieceWriter& out, const BYTE* line, DWORD size) {
    for (DWORD at = 0; at < size;) {
        const BYTE value = line[at];
        DWORD run = 1;
        while (at + run < size && line[at + run] == value) ++run;
        at += run;
        for (; run > PCX_LONGEST_RUN; run -= PCX_LONGEST_RUN) {
            RETURN_IF_FAILED(out.Put(PCX_RUN_BASE + PCX_LONGEST_RUN));
            RETURN_IF_FAILED(out.Put(value));
        }
        if (run == 1 && value < PCX_RUN_BASE) {
            RETURN_IF_FAILED(out.Put(value));
        } else if (run > 0) {
            RETURN_IF_FAILED(out.Put((BYTE)(PCX_RUN_BASE + run)));
            RETURN_IF_FAILED(out.Put(value));
        }
    }
    return ERR_NONE;
}

ErrorCode WritePcxFile(HWND progressWindow, const char* path, const BYTE* block, BYTE version, WORD resolution) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const PcxPlanes shape = PlanesOf(header);
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    BYTE fileHeader[PCX_HEADER_BYTES];
    FillHeader(block, shape, version, resolution, fileHeader);
    RETURN_IF_FAILED(file.Write(fileHeader, sizeof fileHeader));

    PieceWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());
    WorkBuffer line;
    RETURN_IF_FAILED(line.Allocate(shape.planes * shape.bytesPerLine));
    const DWORD height = (DWORD)header.biHeight;
    for (DWORD row = 0; row < height; ++row) {
        RETURN_IF_FAILED(ReportProgress(progressWindow, ProgressPercent(row, height)));
        BuildPlaneLines(ImageRow(block, height - 1 - row), header.biBitCount, (DWORD)header.biWidth,
                        shape.bytesPerLine, line.data());
        for (DWORD plane = 0; plane < shape.planes; ++plane)
            RETURN_IF_FAILED(EncodePlaneLine(writer, line.data() + plane * shape.bytesPerLine, shape.bytesPerLine));
    }
    RETURN_IF_FAILED(writer.Flush());
    if (header.biBitCount == 8) {
        BYTE palette[1 + PCX_PALETTE_BYTES];
        palette[0] = PCX_PALETTE_MARKER;
        for (DWORD index = 0; index < 256; ++index) PutRgb(ImageColors(block)[index], palette + 1 + 3 * index);
        RETURN_IF_FAILED(file.Write(palette, sizeof palette));
    }
    return file.Keep();
}

}  // namespace

ErrorCode WritePcx(HWND progressWindow, const char* path, ImageHandle image, BYTE version, WORD resolution) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritableImage(image, *ImageHeader(block))) return ERR_BAD_ARGUMENT;
    return WritePcxFile(progressWindow, path, block, version, resolution);
}
