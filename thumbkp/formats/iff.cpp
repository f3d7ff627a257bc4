// Interleaved and chunky bitmaps in the IFF container (.iff and .lbm files).
//
// The container is a sequence of big-endian chunks: a 4-character identifier,
// a 32-bit length, the data, and a pad byte when the length is odd. The reader
// scans the chunks of the outer form flatly (it does not enter nested forms)
// and notes where BMHD, CMAP, CAMG and BODY begin. A BODY row is either
// `planes` plane lines of ((width + 15) / 16) * 2 bytes, plane 0 first and the
// leftmost pixel in bit 7 (ILBM), or one byte a pixel rounded up to an even
// count (PBM); each is ByteRun1-coded when the header says so.
#include "thumbkp/formats/iff.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/codecs/packbits.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"
#include "thumbkp/formats/packbitsfile.h"

namespace {

constexpr DWORD BMHD_BYTES = 20;
constexpr DWORD CAMG_HAM = 0x0800;
constexpr DWORD CAMG_HALF_BRITE = 0x0080;
// A masking value of 1 means a mask plane line follows each row's planes.
constexpr BYTE MASKING_MASK_PLANE = 1;
// A HAM6 pixel takes its base colours from the first 16 entries of up to 256.
constexpr DWORD HAM_BASE_ENTRIES = 16;
constexpr DWORD MAXIMUM_ENTRIES = 256;

bool IsChunkId(const BYTE* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// Bytes in one plane line: whole 16-bit words.
DWORD PlaneLineBytes(DWORD width) { return ((width + 15) / 16) * 2; }

// ---- ReadIff: the chunks --------------------------------------------------------

enum ChunkKind { CHUNK_BMHD, CHUNK_CMAP, CHUNK_CAMG, CHUNK_BODY, CHUNK_KINDS };
const char* const kNotedChunks[CHUNK_KINDS] = {"BMHD", "CMAP", "CAMG", "BODY"};
// Colour tables that change along the picture, and the picture of many
// planes that DEST describes: none of them fits an image of at most 8 bits.
const char* const kRefusedChunks[] = {"CTBL", "SHAM", "DHAM", "DEST"};

struct ChunkPlace {
    bool present;
    uint64_t offset;  // of its data
    DWORD length;
};

struct IffChunks {
    ChunkPlace places[CHUNK_KINDS];
    bool refused;
};

// From offset 12 to the first identifier that cannot be read; the first chunk
// of each kind counts. 202 when a length cannot be read.
ErrorCode ScanChunks(InputFile& file, IffChunks* chunks) {
    *chunks = IffChunks{};
    uint64_t offset = 12;
    for (;;) {
        RETURN_IF_FAILED(file.Seek(offset));
        BYTE header[8];
        size_t got = 0;
        RETURN_IF_FAILED(file.Read(header, 4, &got));
        if (got < 4) return ERR_NONE;
        RETURN_IF_FAILED(file.ReadExact(header + 4, 4));
        const DWORD length = GetBigDword(header + 4);
        const uint64_t data = offset + 8;
        for (int kind = 0; kind < CHUNK_KINDS; ++kind) {
            ChunkPlace& place = chunks->places[kind];
            if (!place.present && IsChunkId(header, kNotedChunks[kind])) place = ChunkPlace{true, data, length};
        }
        for (const char* id : kRefusedChunks)
            if (IsChunkId(header, id)) chunks->refused = true;
        offset = data + length + (length & 1);
    }
}

// ---- ReadIff: the picture's shape -----------------------------------------------

struct IffPicture {
    DWORD width;
    DWORD height;
    DWORD planes;
    bool compressed;
    bool chunky;
    bool ham;
    bool halfBrite;
    WORD depth;          // of the image
    DWORD lineBytes;     // one plane line
    DWORD rowBytes;      // one row of the body
};

ErrorCode DescribePicture(const BYTE* bmhd, bool chunky, DWORD mode, IffPicture* picture) {
    *picture = IffPicture{};
    IffPicture& p = *picture;
    p.width = GetBigWord(bmhd);
    p.height = GetBigWord(bmhd + 2);
    p.planes = bmhd[8];
    const bool maskPlane = bmhd[9] == MASKING_MASK_PLANE;
    p.compressed = bmhd[10] != 0;
    p.chunky = chunky;
    p.ham = (mode & CAMG_HAM) != 0;
    p.halfBrite = (mode & CAMG_HALF_BRITE) != 0;
    if (p.planes == 0 || p.width == 0 || p.height == 0) return ERR_BAD_IFF;
    if (chunky && p.planes != 8) return ERR_BAD_IFF;
    if (p.ham) {
        if (p.planes != 6) return ERR_IFF_TOO_MANY_PLANES;
        p.depth = 24;
    } else {
        if (p.planes > 8) return ERR_IFF_TOO_MANY_PLANES;
        p.depth = p.planes == 1 ? 1 : p.planes <= 4 ? 4 : 8;
    }
    p.lineBytes = PlaneLineBytes(p.width);
    // The mask plane line is read with the row and dropped.
    p.rowBytes = chunky ? (p.width + 1) & ~1u : (p.planes + (maskPlane ? 1 : 0)) * p.lineBytes;
    return ERR_NONE;
}

// ---- ReadIff: the colours -------------------------------------------------------

// The CMAP's entries into `table` (room for `capacity`), then for extra half-
// brite as many copies at half brightness as fit. 202 for a short read.
ErrorCode ReadColors(InputFile& file, const ChunkPlace& cmap, bool halfBrite, RGBQUAD* table, DWORD capacity) {
    const DWORD taken = std::min(cmap.length / 3, capacity);
    BYTE rgb[3 * MAXIMUM_ENTRIES];
    RETURN_IF_FAILED(file.Seek(cmap.offset));
    RETURN_IF_FAILED(file.ReadExact(rgb, 3u * taken));
    for (DWORD index = 0; index < taken; ++index)
        table[index] = RGBQUAD{rgb[3 * index + 2], rgb[3 * index + 1], rgb[3 * index], 0};
    if (halfBrite) {
        const DWORD copies = std::min(taken, capacity - taken);
        for (DWORD index = 0; index < copies; ++index) {
            const RGBQUAD& bright = table[index];
            table[taken + index] =
                RGBQUAD{(BYTE)(bright.rgbBlue >> 1), (BYTE)(bright.rgbGreen >> 1), (BYTE)(bright.rgbRed >> 1), 0};
        }
    }
    return ERR_NONE;
}

// ---- ReadIff: the rows ----------------------------------------------------------

// Each byte value spread over 8 bytes, 0 or 1 each, leftmost pixel (bit 7)
// first in memory: one plane line byte becomes 8 pixels' bits at once.
struct SpreadTable {
    uint64_t values[256];
    SpreadTable() {
        for (unsigned value = 0; value < 256; ++value) {
            BYTE spread[8];
            for (unsigned bit = 0; bit < 8; ++bit) spread[bit] = (BYTE)((value >> (7 - bit)) & 1);
            std::memcpy(&values[value], spread, 8);
        }
    }
};

// The plane lines of a row into one byte a pixel: bit p of pixel x is bit
// 7 - x mod 8 of byte x / 8 of line p. `pixels` holds lineBytes * 8 bytes.
void GatherPlanes(const BYTE* row, DWORD lineBytes, DWORD planes, BYTE* pixels) {
    static const SpreadTable spread;
    std::memset(pixels, 0, (size_t)lineBytes * 8);
    for (DWORD plane = 0; plane < planes; ++plane) {
        const BYTE* line = row + (size_t)plane * lineBytes;
        for (DWORD index = 0; index < lineBytes; ++index) {
            if (line[index] == 0) continue;
            uint64_t eight;
            std::memcpy(&eight, pixels + 8 * (size_t)index, 8);
            eight |= spread.values[line[index]] << plane;
            std::memcpy(pixels + 8 * (size_t)index, &eight, 8);
        }
    }
}

// Hold-and-modify: each pixel takes a base colour or changes one component of
// the pixel to its left; the row starts from base colour 0.
void ExpandHamRow(const BYTE* pixels, DWORD width, const RGBQUAD* base, BYTE* out) {
    BYTE blue = base[0].rgbBlue, green = base[0].rgbGreen, red = base[0].rgbRed;
    for (DWORD x = 0; x < width; ++x) {
        const BYTE low = pixels[x] & 15;
        switch (pixels[x] >> 4) {
        case 0:
            blue = base[low].rgbBlue, green = base[low].rgbGreen, red = base[low].rgbRed;
            break;
        case 1: blue = (BYTE)(low << 4); break;
        case 2: red = (BYTE)(low << 4); break;
        default: green = (BYTE)(low << 4); break;
        }
        out[3 * x] = blue;
        out[3 * x + 1] = green;
        out[3 * x + 2] = red;
    }
}

void PackNibbles(const BYTE* pixels, DWORD width, BYTE* out) {
    for (DWORD x = 0; x + 1 < width; x += 2) out[x / 2] = (BYTE)(pixels[x] << 4 | pixels[x + 1]);
    if (width % 2) out[width / 2] = (BYTE)(pixels[width - 1] << 4);
}

struct RowBuffers {
    BYTE* row;     // the body's bytes of one row
    BYTE* pixels;  // one byte a pixel (planar pictures of more than one plane)
    const RGBQUAD* hamBase;
};

void ConvertRow(const IffPicture& picture, const RowBuffers& buffers, BYTE* out) {
    if (picture.chunky) {
        std::memcpy(out, buffers.row, picture.width);
        return;
    }
    if (picture.planes == 1) {
        std::memcpy(out, buffers.row, (picture.width + 7) / 8);
        return;
    }
    GatherPlanes(buffers.row, picture.lineBytes, picture.planes, buffers.pixels);
    if (picture.ham)
        ExpandHamRow(buffers.pixels, picture.width, buffers.hamBase, out);
    else if (picture.depth == 4)
        PackNibbles(buffers.pixels, picture.width, out);
    else
        std::memcpy(out, buffers.pixels, picture.width);
}

// Positions a piece reader at the BODY data so that every read of the file
// starts on a multiple of the piece size.
ErrorCode BeginBody(InputFile& file, PieceReader& reader, uint64_t bodyOffset) {
    const uint64_t pieceStart = bodyOffset - bodyOffset % FILE_PIECE_BYTES;
    RETURN_IF_FAILED(file.Seek(pieceStart));
    RETURN_IF_FAILED(reader.Begin());
    reader.Skip(bodyOffset - pieceStart);
    return reader.Status();
}

// The rows, top row first, into the image's rows. A body that ends early
// leaves the bytes it lacks 0 and the rows it does not reach black.
ErrorCode ReadRows(HWND progressWindow, PieceReader& reader, const IffPicture& picture, const RowBuffers& buffers,
                   BYTE* block) {
    PiecePackBitsSource source(reader);
    for (DWORD y = 0; y < picture.height; ++y) {
        RETURN_IF_FAILED(ReportProgress(progressWindow, ProgressPercent(y, picture.height)));
        const size_t filled = picture.compressed
                                  ? DecodePackBitsRow(source, buffers.row, picture.rowBytes, PackBitsControl128::Nothing)
                                  : reader.Read(buffers.row, picture.rowBytes);
        if (filled < picture.rowBytes) std::memset(buffers.row + filled, 0, picture.rowBytes - filled);
        ConvertRow(picture, buffers, ImageRow(block, picture.height - 1 - y));
        if (filled < picture.rowBytes) break;
    }
    return reader.Status();
}

ErrorCode ReadIffImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    BYTE form[12];
    RETURN_IF_FAILED(file.ReadExact(form, 4));
    if (!IsChunkId(form, "FORM") && !IsChunkId(form, "LIST") && !IsChunkId(form, "CAT ")) return ERR_BAD_IFF;
    RETURN_IF_FAILED(file.ReadExact(form + 4, 8));
    const bool chunky = IsChunkId(form + 8, "PBM ");

    IffChunks chunks;
    RETURN_IF_FAILED(ScanChunks(file, &chunks));
    if (chunks.refused) return ERR_IFF_TOO_MANY_PLANES;
    if (!chunks.places[CHUNK_BMHD].present) return ERR_NO_IMAGE_DEFINITION;
    if (!chunks.places[CHUNK_CMAP].present) return ERR_NO_COLOR_MAP;
    if (!chunks.places[CHUNK_BODY].present) return ERR_NO_IMAGE_DATA;

    DWORD mode = 0;
    if (chunks.places[CHUNK_CAMG].present) {
        BYTE camg[4];
        RETURN_IF_FAILED(file.Seek(chunks.places[CHUNK_CAMG].offset));
        RETURN_IF_FAILED(file.ReadExact(camg, sizeof camg));
        mode = GetBigDword(camg);
    }
    BYTE bmhd[BMHD_BYTES];
    RETURN_IF_FAILED(file.Seek(chunks.places[CHUNK_BMHD].offset));
    RETURN_IF_FAILED(file.ReadExact(bmhd, sizeof bmhd));
    IffPicture picture;
    RETURN_IF_FAILED(DescribePicture(bmhd, chunky, mode, &picture));

    // A picture too large for the image layout is one whose image cannot be had.
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create((LONG)picture.width, (LONG)picture.height, picture.depth, ERR_OUT_OF_MEMORY));
    RGBQUAD hamBase[MAXIMUM_ENTRIES] = {};
    if (picture.ham) {
        RETURN_IF_FAILED(ReadColors(file, chunks.places[CHUNK_CMAP], picture.halfBrite, hamBase, MAXIMUM_ENTRIES));
        // Base colours keep only the 4 bits that a HAM pixel can set.
        for (DWORD index = 0; index < HAM_BASE_ENTRIES; ++index) {
            RGBQUAD& color = hamBase[index];
            color = RGBQUAD{(BYTE)(color.rgbBlue & 0xF0), (BYTE)(color.rgbGreen & 0xF0), (BYTE)(color.rgbRed & 0xF0), 0};
        }
    } else {
        RETURN_IF_FAILED(ReadColors(file, chunks.places[CHUNK_CMAP], picture.halfBrite, builder.colors(),
                                    FullColorCount(picture.depth)));
    }

    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(BeginBody(file, reader, chunks.places[CHUNK_BODY].offset));
    WorkBuffer row, pixels;
    RETURN_IF_FAILED(row.Allocate(picture.rowBytes));
    if (!picture.chunky && picture.planes > 1) RETURN_IF_FAILED(pixels.Allocate(picture.lineBytes * 8));
    RETURN_IF_FAILED(ReadRows(progressWindow, reader, picture, RowBuffers{row.data(), pixels.data(), hamBase},
                              builder.block()));
    file.Close();
    builder.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadIff(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadIffImage(progressWindow, file, image);
}

// ---- WriteIff -------------------------------------------------------------------

namespace {

constexpr DWORD FORM_HEADER_BYTES = 12;
constexpr DWORD CHUNK_HEADER_BYTES = 8;

// The plane lines go to the file through the piece writer, or are only
// counted (the BODY length comes before the BODY).
class BodySink final : public PackBitsSink {
public:
    explicit BodySink(PieceWriter* writer) : writer_(writer) {}
    bool PutBytes(const BYTE* bytes, size_t count) override {
        bytes_ += count;
        if (writer_) status_ = writer_->Write(bytes, count);
        return status_ == ERR_NONE;
    }
    uint64_t bytes() const { return bytes_; }
    ErrorCode status() const { return status_; }

private:
    PieceWriter* writer_;
    uint64_t bytes_ = 0;
    ErrorCode status_ = ERR_NONE;
};

// Plane `plane` of an image row: bit `plane` of each pixel at bit 7 - x mod 8
// of byte x / 8; the bytes past the pixels are 0.
void BuildPlaneLine(const BYTE* row, WORD bitCount, DWORD width, DWORD plane, BYTE* line, DWORD lineBytes) {
    std::memset(line, 0, lineBytes);
    if (bitCount == 1) {
        std::memcpy(line, row, (width + 7) / 8);
        return;
    }
    for (DWORD x = 0; x < width; ++x) {
        const DWORD pixel = bitCount == 8 ? row[x] : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
        line[x / 8] |= (BYTE)(((pixel >> plane) & 1) << (7 - x % 8));
    }
}

struct BodyPass {
    HWND progressWindow;
    unsigned from;  // the share of the progress bar this pass reports on
    unsigned span;
};

ErrorCode EncodeBody(const BYTE* block, bool compress, const BodyPass& pass, BYTE* line, BodySink& sink) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD width = (DWORD)header.biWidth, height = (DWORD)header.biHeight;
    const DWORD lineBytes = PlaneLineBytes(width);
    for (DWORD y = 0; y < height; ++y) {
        RETURN_IF_FAILED(ReportProgress(pass.progressWindow, ScaledPercent(y, height, pass.from, pass.span)));
        const BYTE* row = ImageRow(block, height - 1 - y);
        for (DWORD plane = 0; plane < header.biBitCount; ++plane) {
            BuildPlaneLine(row, header.biBitCount, width, plane, line, lineBytes);
            const bool written = compress ? EncodePackBitsRow(line, lineBytes, ILBM_PACKBITS_LIMITS, sink)
                                          : sink.PutBytes(line, lineBytes);
            if (!written) return sink.status() != ERR_NONE ? sink.status() : (ErrorCode)ERR_WRITE_FILE;
        }
    }
    return ERR_NONE;
}

void PutChunkHeader(BYTE* bytes, const char* id, DWORD length) {
    std::memcpy(bytes, id, 4);
    PutBigDword(bytes + 4, length);
}

// Everything before the BODY data: FORM and its type, BMHD, CMAP and the
// BODY's chunk header.
constexpr DWORD HEADERS_BYTES = FORM_HEADER_BYTES + CHUNK_HEADER_BYTES + BMHD_BYTES + CHUNK_HEADER_BYTES;
constexpr DWORD MAXIMUM_HEADERS_BYTES = HEADERS_BYTES + CHUNK_HEADER_BYTES + 3 * MAXIMUM_ENTRIES;

DWORD HeadersBytes(DWORD colors) { return HEADERS_BYTES + CHUNK_HEADER_BYTES + 3 * colors; }

void BuildHeaders(const BYTE* block, bool compress, DWORD formLength, DWORD bodyLength, BYTE* out) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    std::memset(out, 0, MAXIMUM_HEADERS_BYTES);
    PutChunkHeader(out, "FORM", formLength);
    std::memcpy(out + 8, "ILBM", 4);
    PutChunkHeader(out + 12, "BMHD", BMHD_BYTES);
    BYTE* bmhd = out + 20;
    PutBigWord(bmhd, (WORD)header.biWidth);
    PutBigWord(bmhd + 2, (WORD)header.biHeight);
    bmhd[8] = (BYTE)header.biBitCount;
    bmhd[10] = compress ? 1 : 0;
    bmhd[14] = bmhd[15] = 1;  // square pixels
    PutBigWord(bmhd + 16, (WORD)header.biWidth);
    PutBigWord(bmhd + 18, (WORD)header.biHeight);
    BYTE* cmap = bmhd + BMHD_BYTES;
    PutChunkHeader(cmap, "CMAP", 3 * header.biClrUsed);
    const RGBQUAD* colors = ImageColors(block);
    for (DWORD index = 0; index < header.biClrUsed; ++index) {
        cmap[8 + 3 * index] = colors[index].rgbRed;
        cmap[8 + 3 * index + 1] = colors[index].rgbGreen;
        cmap[8 + 3 * index + 2] = colors[index].rgbBlue;
    }
    PutChunkHeader(cmap + 8 + 3 * header.biClrUsed, "BODY", bodyLength);
}

// The image must be a normalised 1-, 4- or 8-bit image whose sides fit the
// 16-bit header fields, and hold what its header says.
bool IsWritableImage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const WORD bits = header.biBitCount;
    if (header.biSize != 40 || header.biCompression != BI_RGB || (bits != 1 && bits != 4 && bits != 8)) return false;
    if (header.biClrUsed != FullColorCount(bits) || header.biWidth > 0xFFFF || header.biHeight > 0xFFFF) return false;
    uint64_t total = 0;
    return ComputeImageSize(header.biWidth, header.biHeight, bits, header.biClrUsed, &total) &&
           GlobalSize(image) >= total;
}

ErrorCode WriteIffFile(HWND progressWindow, const char* path, const BYTE* block, bool compress) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD lineBytes = PlaneLineBytes((DWORD)header.biWidth);
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    PieceWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());
    WorkBuffer line;
    RETURN_IF_FAILED(line.Allocate(lineBytes));

    // The file is written front to back, so a coded body is first only
    // counted: that pass takes the first half of the progress bar.
    uint64_t bodyBytes = (uint64_t)lineBytes * header.biBitCount * (DWORD)header.biHeight;
    BodyPass writing{progressWindow, 0, 100};
    if (compress) {
        BodySink counter(nullptr);
        RETURN_IF_FAILED(EncodeBody(block, true, BodyPass{progressWindow, 0, 50}, line.data(), counter));
        bodyBytes = counter.bytes();
        writing = BodyPass{progressWindow, 50, 50};
    }
    // An odd body gets a pad byte, counted in the BODY length.
    const uint64_t bodyLength = bodyBytes + (bodyBytes & 1);
    const uint64_t formLength = HeadersBytes(header.biClrUsed) - 8 + bodyLength;
    if (formLength > 0xFFFFFFFFull) return ERR_BAD_ARGUMENT;

    BYTE headers[MAXIMUM_HEADERS_BYTES];
    BuildHeaders(block, compress, (DWORD)formLength, (DWORD)bodyLength, headers);
    RETURN_IF_FAILED(writer.Write(headers, HeadersBytes(header.biClrUsed)));
    BodySink sink(&writer);
    RETURN_IF_FAILED(EncodeBody(block, compress, writing, line.data(), sink));
    if (bodyBytes & 1) RETURN_IF_FAILED(writer.Put(0));
    RETURN_IF_FAILED(writer.Flush());
    return file.Keep();
}

}  // namespace

ErrorCode WriteIff(HWND progressWindow, const char* path, ImageHandle image, bool compress) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritableImage(image, block)) return ERR_BAD_ARGUMENT;
    return WriteIffFile(progressWindow, path, block, compress);
}
