// Portable Network Graphics files (.png): a signature, then chunks (a 32-bit
// big-endian length, a four-letter type, the data and a CRC-32 of type and
// data). The image data are the rows, each a filter type byte and the filtered
// bytes, deflated as one zlib stream across the IDAT chunks; an interlaced
// image holds its seven passes one after the other.
#include "thumbkp/formats/png.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/codecs/deflate.h"
#include "thumbkp/codecs/rowfilter.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"

namespace {

const BYTE PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr DWORD HEADER_CHUNK_BYTES = 13;
constexpr DWORD LONGEST_CHUNK = 0x7FFFFFFF;
// Rows decoded between two looks at the message queue, when a small file
// inflates to a large picture.
constexpr DWORD ROWS_PER_PUMP = 256;

enum : BYTE {
    COLOR_GREY = 0,
    COLOR_RGB = 2,
    COLOR_PALETTE = 3,
    COLOR_GREY_ALPHA = 4,
    COLOR_RGBA = 6,
};

constexpr DWORD ChunkType(const char (&name)[5]) {
    return (DWORD)(BYTE)name[0] << 24 | (DWORD)(BYTE)name[1] << 16 | (DWORD)(BYTE)name[2] << 8 | (DWORD)(BYTE)name[3];
}
constexpr DWORD CHUNK_IHDR = ChunkType("IHDR");
constexpr DWORD CHUNK_PLTE = ChunkType("PLTE");
constexpr DWORD CHUNK_TRNS = ChunkType("tRNS");
constexpr DWORD CHUNK_IDAT = ChunkType("IDAT");
constexpr DWORD CHUNK_IEND = ChunkType("IEND");
// A chunk whose type begins with a capital letter is critical: a reader that
// does not know it cannot show the picture.
constexpr bool IsCritical(DWORD type) { return (type & 0x20000000u) == 0; }

struct PngHeader {
    DWORD width;
    DWORD height;
    BYTE depth;
    BYTE colorType;
    BYTE interlace;
};

unsigned SamplesPerPixel(BYTE colorType) {
    switch (colorType) {
    case COLOR_RGB: return 3;
    case COLOR_GREY_ALPHA: return 2;
    case COLOR_RGBA: return 4;
    default: return 1;
    }
}

bool IsValidDepth(BYTE colorType, BYTE depth) {
    switch (colorType) {
    case COLOR_GREY: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case COLOR_PALETTE: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case COLOR_RGB:
    case COLOR_GREY_ALPHA:
    case COLOR_RGBA: return depth == 8 || depth == 16;
    default: return false;
    }
}

// The depth of the image a file becomes: 2-bit pixels widen to 4 bits, 16-bit
// greys narrow to 8, alpha is composited away.
WORD ImageDepthOf(const PngHeader& header) {
    if (header.colorType == COLOR_RGB || header.colorType == COLOR_RGBA) return 24;
    if (header.colorType == COLOR_GREY_ALPHA || header.depth >= 8) return 8;
    return header.depth == 1 ? 1 : 4;
}

uint64_t PackedRowBytes(uint64_t width, const PngHeader& header) {
    return (width * SamplesPerPixel(header.colorType) * header.depth + 7) / 8;
}

struct Pass {
    BYTE xStart, yStart, xStep, yStep;
};
constexpr Pass INTERLACE_PASSES[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass WHOLE_IMAGE = {0, 0, 1, 1};

DWORD PassExtent(DWORD size, BYTE start, BYTE step) { return size > start ? (size - start + step - 1) / step : 0; }

// value over white with coverage alpha (0 to 255), rounded.
inline BYTE OverWhite(unsigned value, unsigned alpha) {
    const unsigned t = value * alpha + 255u * (255u - alpha) + 128u;
    return (BYTE)((t + (t >> 8)) >> 8);
}
// A 16-bit sample rounded to 8 bits (value / 257).
inline BYTE Narrow(unsigned value) { return (BYTE)((value * 255u + 32895u) >> 16); }
// A 16-bit sample over white with 16-bit coverage, rounded to 8 bits.
inline BYTE OverWhite16(unsigned value, unsigned alpha) {
    const uint64_t t = (uint64_t)value * alpha + 65535ull * (65535u - alpha);
    return Narrow((unsigned)((t + 32767u) / 65535u));
}

// Ors a colour index into a zeroed row (every pixel is stored once).
inline void PutIndex(BYTE* row, DWORD x, WORD bits, unsigned value) {
    if (bits == 8) {
        row[x] = (BYTE)value;
    } else if (bits == 4) {
        row[x >> 1] |= (BYTE)(x & 1 ? value : value << 4);
    } else {
        row[x >> 3] |= (BYTE)(value << (7 - (x & 7)));
    }
}

inline unsigned Sample16(const BYTE* p) { return (unsigned)p[0] << 8 | p[1]; }

// The transparency chunk's colour key of grey and RGB files.
struct ColorKey {
    bool present = false;
    unsigned sample[3] = {};  // grey, or red, green, blue, at the file's depth
};

// Stores `count` pixels of one unfiltered row of a pass in the image's row
// `out` (of depth `bits`), pixel i at x = start + i * step.
void StoreRow(const PngHeader& header, const ColorKey& key, const BYTE* raw, DWORD count, const Pass& pass, WORD bits,
              BYTE* out) {
    const DWORD start = pass.xStart, step = pass.xStep;
    const bool wide = header.depth == 16;
    switch (header.colorType) {
    case COLOR_GREY:
    case COLOR_PALETTE:
        if (wide) {
            for (DWORD i = 0; i < count; ++i) {
                const unsigned value = Sample16(raw + 2 * i);
                out[start + i * step] = key.present && value == key.sample[0] ? 255 : Narrow(value);
            }
        } else if (header.depth == bits && step == 1) {
            // Packed alike, high bits first; NormalizeImage clears what lies
            // past the width in the last byte.
            std::memcpy(out, raw, (size_t)(((uint64_t)count * bits + 7) / 8));
        } else {
            const unsigned depth = header.depth, mask = (1u << depth) - 1;
            for (DWORD i = 0; i < count; ++i) {
                const uint64_t bit = (uint64_t)i * depth;
                const unsigned value = (raw[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
                PutIndex(out, start + i * step, bits, value);
            }
        }
        break;
    case COLOR_GREY_ALPHA:
        for (DWORD i = 0; i < count; ++i) {
            out[start + i * step] = wide ? OverWhite16(Sample16(raw + 4 * i), Sample16(raw + 4 * i + 2))
                                         : OverWhite(raw[2 * i], raw[2 * i + 1]);
        }
        break;
    case COLOR_RGB:
        for (DWORD i = 0; i < count; ++i) {
            BYTE* pixel = out + 3 * (size_t)(start + i * step);
            unsigned red, green, blue;
            if (wide) {
                const BYTE* p = raw + 6 * (size_t)i;
                red = Sample16(p), green = Sample16(p + 2), blue = Sample16(p + 4);
            } else {
                const BYTE* p = raw + 3 * (size_t)i;
                red = p[0], green = p[1], blue = p[2];
            }
            if (key.present && red == key.sample[0] && green == key.sample[1] && blue == key.sample[2]) {
                pixel[0] = pixel[1] = pixel[2] = 255;
            } else if (wide) {
                pixel[0] = Narrow(blue), pixel[1] = Narrow(green), pixel[2] = Narrow(red);
            } else {
                pixel[0] = (BYTE)blue, pixel[1] = (BYTE)green, pixel[2] = (BYTE)red;
            }
        }
        break;
    case COLOR_RGBA:
        for (DWORD i = 0; i < count; ++i) {
            BYTE* pixel = out + 3 * (size_t)(start + i * step);
            if (wide) {
                const BYTE* p = raw + 8 * (size_t)i;
                const unsigned alpha = Sample16(p + 6);
                pixel[0] = OverWhite16(Sample16(p + 4), alpha);
                pixel[1] = OverWhite16(Sample16(p + 2), alpha);
                pixel[2] = OverWhite16(Sample16(p), alpha);
            } else {
                const BYTE* p = raw + 4 * (size_t)i;
                pixel[0] = OverWhite(p[2], p[3]);
                pixel[1] = OverWhite(p[1], p[3]);
                pixel[2] = OverWhite(p[0], p[3]);
            }
        }
        break;
    }
}

class PngReader {
public:
    PngReader(PieceReader& input, HWND progressWindow) : input_(input), progressWindow_(progressWindow) {}
    ErrorCode Read(ImageHandle* image);

private:
    ErrorCode ReadHeader();
    // The next chunk's length and type; *none when the file ends cleanly
    // behind complete image data (a missing IEND loses nothing).
    ErrorCode BeginChunk(DWORD* length, DWORD* type, bool* none);
    ErrorCode ChunkData(BYTE* target, size_t count);
    ErrorCode SkipChunkData(DWORD count);
    ErrorCode EndChunk();
    ErrorCode EndedEarly() const {
        const ErrorCode status = input_.Status();
        return status != ERR_NONE ? status : (ErrorCode)ERR_UNEXPECTED_EOF;
    }
    ErrorCode ReadPalette(DWORD length);
    ErrorCode ReadTransparency(DWORD length);
    ErrorCode BeginImageData();
    void FillColorTable();
    ErrorCode ReadImageData(DWORD length);
    ErrorCode TakeInflated();
    ErrorCode FinishRow();
    void StartNextPass();

    PieceReader& input_;
    HWND progressWindow_;
    DWORD crc_ = 0;
    PngHeader header_{};
    WORD bits_ = 0;
    BYTE palette_[256][3] = {};
    DWORD paletteCount_ = 0;
    BYTE alpha_[256];
    ColorKey key_;

    ImageBuilder image_;
    WorkBuffer rows_;   // two rows: a filter type byte and the packed bytes each
    WorkBuffer piece_;  // compressed data as read
    InflateStream inflater_;
    BYTE* current_ = nullptr;
    BYTE* prior_ = nullptr;
    size_t pixelBytes_ = 1;
    int pass_ = -1;
    DWORD passWidth_ = 0;
    DWORD passRows_ = 0;
    DWORD passRow_ = 0;
    size_t rowBytes_ = 0;  // of the pass's rows, without the type byte
    size_t filled_ = 0;
    DWORD rowsDone_ = 0;
    bool complete_ = false;
    bool streamEnded_ = false;
};

ErrorCode PngReader::ReadHeader() {
    BYTE signature[8];
    RETURN_IF_FAILED(input_.ReadExact(signature, sizeof signature));
    if (std::memcmp(signature, PNG_SIGNATURE, sizeof signature) != 0) return ERR_BAD_PNG;
    BYTE chunk[8 + HEADER_CHUNK_BYTES + 4];
    RETURN_IF_FAILED(input_.ReadExact(chunk, sizeof chunk));
    if (GetBigDword(chunk) != HEADER_CHUNK_BYTES || GetBigDword(chunk + 4) != CHUNK_IHDR) return ERR_BAD_PNG;
    if (UpdateCrc32(0, chunk + 4, 4 + HEADER_CHUNK_BYTES) != GetBigDword(chunk + 8 + HEADER_CHUNK_BYTES))
        return ERR_BAD_PNG;
    const BYTE* data = chunk + 8;
    header_.width = GetBigDword(data);
    header_.height = GetBigDword(data + 4);
    header_.depth = data[8];
    header_.colorType = data[9];
    header_.interlace = data[12];
    // Compression and filter method 0 are the only ones there are.
    if (!IsValidDepth(header_.colorType, header_.depth) || data[10] != 0 || data[11] != 0 || header_.interlace > 1)
        return ERR_BAD_PNG;
    if (header_.width == 0 || header_.height == 0 || header_.width > 0x7FFFFFFF || header_.height > 0x7FFFFFFF)
        return ERR_BAD_PNG;
    // A size the image layout cannot hold is refused before anything is
    // allocated; so is a row the work buffers cannot hold.
    bits_ = ImageDepthOf(header_);
    uint64_t total = 0;
    if (!ComputeImageSize(header_.width, header_.height, bits_, FullColorCount(bits_), &total)) return ERR_BAD_PNG;
    if (2 * (PackedRowBytes(header_.width, header_) + 1) > 0x7FFFFFFF) return ERR_BAD_PNG;
    std::memset(alpha_, 255, sizeof alpha_);
    return ERR_NONE;
}

ErrorCode PngReader::BeginChunk(DWORD* length, DWORD* type, bool* none) {
    *none = false;
    BYTE start[8];
    const size_t got = input_.Read(start, sizeof start);
    if (got == 0 && streamEnded_ && input_.Status() == ERR_NONE) {
        *none = true;
        return ERR_NONE;
    }
    if (got < sizeof start) return EndedEarly();
    *length = GetBigDword(start);
    *type = GetBigDword(start + 4);
    if (*length > LONGEST_CHUNK) return ERR_BAD_PNG;
    crc_ = UpdateCrc32(0, start + 4, 4);
    return ERR_NONE;
}

ErrorCode PngReader::ChunkData(BYTE* target, size_t count) {
    if (input_.Read(target, count) < count) return EndedEarly();
    crc_ = UpdateCrc32(crc_, target, count);
    return ERR_NONE;
}

ErrorCode PngReader::SkipChunkData(DWORD count) {
    BYTE buffer[1024];
    while (count > 0) {
        const DWORD part = std::min<DWORD>(count, sizeof buffer);
        RETURN_IF_FAILED(ChunkData(buffer, part));
        count -= part;
    }
    return ERR_NONE;
}

ErrorCode PngReader::EndChunk() {
    BYTE stored[4];
    if (input_.Read(stored, sizeof stored) < sizeof stored) return EndedEarly();
    return GetBigDword(stored) == crc_ ? ERR_NONE : ERR_BAD_PNG;
}

ErrorCode PngReader::ReadPalette(DWORD length) {
    // True-colour files may suggest a palette; it is not theirs to use.
    if (length % 3 != 0 || length / 3 > 256 || length == 0) return ERR_BAD_PNG;
    RETURN_IF_FAILED(ChunkData(&palette_[0][0], length));
    if (header_.colorType == COLOR_PALETTE) paletteCount_ = length / 3;
    return ERR_NONE;
}

ErrorCode PngReader::ReadTransparency(DWORD length) {
    BYTE data[256];
    if (length > sizeof data) return ERR_BAD_PNG;
    RETURN_IF_FAILED(ChunkData(data, length));
    switch (header_.colorType) {
    case COLOR_PALETTE:
        std::memcpy(alpha_, data, length);
        break;
    case COLOR_GREY:
        if (length < 2) return ERR_BAD_PNG;
        key_.present = true;
        key_.sample[0] = GetBigWord(data);
        break;
    case COLOR_RGB:
        if (length < 6) return ERR_BAD_PNG;
        key_.present = true;
        for (int i = 0; i < 3; ++i) key_.sample[i] = GetBigWord(data + 2 * i);
        break;
    default:
        break;  // files with an alpha channel have no use for it
    }
    return ERR_NONE;
}

void PngReader::FillColorTable() {
    RGBQUAD* colors = image_.colors();
    if (header_.colorType == COLOR_PALETTE) {
        // Indices past the palette (or past what the image's depth holds) show black.
        const DWORD count = std::min(paletteCount_, FullColorCount(bits_));
        for (DWORD i = 0; i < count; ++i) {
            colors[i] = RGBQUAD{OverWhite(palette_[i][2], alpha_[i]), OverWhite(palette_[i][1], alpha_[i]),
                                OverWhite(palette_[i][0], alpha_[i]), 0};
        }
        return;
    }
    if (bits_ == 24) return;
    // Greys: the levels of the file's depth (16-bit ones narrowed to 256).
    const unsigned levels = header_.depth >= 8 ? 256 : 1u << header_.depth;
    for (unsigned i = 0; i < levels; ++i) {
        const BYTE level = (BYTE)(i * 255 / (levels - 1));
        colors[i] = RGBQUAD{level, level, level, 0};
    }
    // The transparent grey of a file of up to 8 bits is its own level; at 16
    // bits each pixel is compared with the key instead.
    if (key_.present && header_.depth <= 8 && key_.sample[0] < levels)
        colors[key_.sample[0]] = RGBQUAD{255, 255, 255, 0};
}

ErrorCode PngReader::BeginImageData() {
    if (header_.colorType == COLOR_PALETTE && paletteCount_ == 0) return ERR_NO_COLOR_MAP;
    RETURN_IF_FAILED(image_.Create((LONG)header_.width, (LONG)header_.height, bits_, ERR_BAD_PNG));
    FillColorTable();
    const uint64_t rowBytes = PackedRowBytes(header_.width, header_) + 1;
    RETURN_IF_FAILED(rows_.Allocate((DWORD)(2 * rowBytes)));
    RETURN_IF_FAILED(piece_.Allocate(FILE_PIECE_BYTES));
    RETURN_IF_FAILED(inflater_.Begin());
    current_ = rows_.data();
    prior_ = rows_.data() + rowBytes;
    pixelBytes_ = std::max<size_t>(1, SamplesPerPixel(header_.colorType) * header_.depth / 8);
    StartNextPass();
    return ERR_NONE;
}

// Moves to the next pass that has pixels (an image narrower or shorter than 5
// has empty passes, which hold no rows at all); complete after the last.
void PngReader::StartNextPass() {
    const int passes = header_.interlace ? 7 : 1;
    while (++pass_ < passes) {
        const Pass& pass = header_.interlace ? INTERLACE_PASSES[pass_] : WHOLE_IMAGE;
        passWidth_ = PassExtent(header_.width, pass.xStart, pass.xStep);
        passRows_ = PassExtent(header_.height, pass.yStart, pass.yStep);
        if (passWidth_ == 0 || passRows_ == 0) continue;
        rowBytes_ = (size_t)PackedRowBytes(passWidth_, header_);
        passRow_ = 0;
        filled_ = 0;
        // The first row of a pass has nothing above it.
        std::memset(prior_, 0, rowBytes_ + 1);
        return;
    }
    complete_ = true;
}

ErrorCode PngReader::FinishRow() {
    if (!UnfilterRow(current_[0], current_ + 1, prior_ + 1, rowBytes_, pixelBytes_)) return ERR_BAD_PNG;
    const Pass& pass = header_.interlace ? INTERLACE_PASSES[pass_] : WHOLE_IMAGE;
    const DWORD y = pass.yStart + passRow_ * pass.yStep;
    StoreRow(header_, key_, current_ + 1, passWidth_, pass, bits_, ImageRow(image_.block(), header_.height - 1 - y));
    std::swap(current_, prior_);
    filled_ = 0;
    if (++passRow_ == passRows_) StartNextPass();
    if (progressWindow_ && ++rowsDone_ % ROWS_PER_PUMP == 0) RETURN_IF_FAILED(PumpMessages());
    return ERR_NONE;
}

// Inflates what the stream gives from the input at hand into the rows. The
// inflater is never given more room than the image's data have left, so a
// stream that would give more is refused at its first byte too many.
ErrorCode PngReader::TakeInflated() {
    for (;;) {
        BYTE spare;
        BYTE* target = &spare;
        size_t room = 1;
        if (!complete_) {
            target = current_ + filled_;
            room = rowBytes_ + 1 - filled_;
        }
        size_t produced = 0;
        const InflateResult result = inflater_.Inflate(target, room, &produced);
        if (result == InflateResult::Corrupt) return inflater_.OutOfMemory() ? ERR_OUT_OF_MEMORY : ERR_BAD_PNG;
        if (produced > 0) {
            if (complete_) return ERR_BAD_PNG;
            filled_ += produced;
            if (filled_ == rowBytes_ + 1) RETURN_IF_FAILED(FinishRow());
        }
        if (result == InflateResult::Ended) {
            if (!complete_) return ERR_BAD_PNG;
            streamEnded_ = true;
            return ERR_NONE;
        }
        if (result == InflateResult::NeedInput) return ERR_NONE;
    }
}

ErrorCode PngReader::ReadImageData(DWORD length) {
    while (length > 0) {
        const DWORD part = std::min<DWORD>(length, FILE_PIECE_BYTES);
        RETURN_IF_FAILED(ChunkData(piece_.data(), part));
        length -= part;
        // Bytes behind the end of the stream are checked with their chunk
        // and otherwise left alone.
        if (streamEnded_) continue;
        inflater_.SetInput(piece_.data(), part);
        RETURN_IF_FAILED(TakeInflated());
    }
    return ERR_NONE;
}

ErrorCode PngReader::Read(ImageHandle* image) {
    RETURN_IF_FAILED(ReadHeader());
    enum { BEFORE_DATA, IN_DATA, AFTER_DATA } stage = BEFORE_DATA;
    for (;;) {
        DWORD length = 0, type = 0;
        bool none = false;
        RETURN_IF_FAILED(BeginChunk(&length, &type, &none));
        if (none) break;
        if (type == CHUNK_IDAT) {
            if (stage == AFTER_DATA) return ERR_BAD_PNG;  // the image data must be one run of chunks
            if (stage == BEFORE_DATA) RETURN_IF_FAILED(BeginImageData());
            stage = IN_DATA;
            RETURN_IF_FAILED(ReadImageData(length));
            RETURN_IF_FAILED(EndChunk());
            continue;
        }
        if (stage == IN_DATA) {
            // The stream must have ended (and its check matched) with the
            // image data's last chunk.
            if (!streamEnded_) return ERR_BAD_PNG;
            stage = AFTER_DATA;
        }
        if (type == CHUNK_IHDR) return ERR_BAD_PNG;
        if (type == CHUNK_PLTE && stage == BEFORE_DATA) {
            RETURN_IF_FAILED(ReadPalette(length));
        } else if (type == CHUNK_TRNS && stage == BEFORE_DATA) {
            RETURN_IF_FAILED(ReadTransparency(length));
        } else if (IsCritical(type) && type != CHUNK_IEND && type != CHUNK_PLTE) {
            return ERR_BAD_PNG;  // a critical chunk this reader does not know
        } else {
            RETURN_IF_FAILED(SkipChunkData(length));
        }
        RETURN_IF_FAILED(EndChunk());
        if (type == CHUNK_IEND) break;
    }
    if (stage == BEFORE_DATA) return ERR_NO_IMAGE_DATA;
    if (!streamEnded_) return ERR_UNEXPECTED_EOF;
    image_.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadPng(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    PieceReader input(file, progressWindow);
    RETURN_IF_FAILED(input.Begin());
    PngReader reader(input, progressWindow);
    return reader.Read(image);
}

// ---- WritePng -------------------------------------------------------------------

namespace {

constexpr int DEFLATE_LEVEL = 6;

class PngWriter {
public:
    PngWriter(OutputFile& file, HWND progressWindow) : file_(file), progressWindow_(progressWindow) {}
    ErrorCode Write(const BYTE* block);

private:
    ErrorCode WriteChunk(DWORD type, const BYTE* data, DWORD length);
    ErrorCode WriteImageData(const BYTE* block);
    // Deflates `count` bytes, writing an IDAT chunk whenever the piece fills.
    ErrorCode Compress(const BYTE* data, size_t count, bool finish);

    OutputFile& file_;
    HWND progressWindow_;
    DeflateStream deflater_;
    WorkBuffer piece_;
    size_t used_ = 0;
};

ErrorCode PngWriter::WriteChunk(DWORD type, const BYTE* data, DWORD length) {
    BYTE start[8];
    PutBigDword(start, length);
    PutBigDword(start + 4, type);
    BYTE end[4];
    PutBigDword(end, UpdateCrc32(UpdateCrc32(0, start + 4, 4), data, length));
    RETURN_IF_FAILED(file_.Write(start, sizeof start));
    if (length > 0) RETURN_IF_FAILED(file_.Write(data, length));
    return file_.Write(end, sizeof end);
}

ErrorCode PngWriter::Compress(const BYTE* data, size_t count, bool finish) {
    deflater_.SetInput(data, count);
    for (;;) {
        if (used_ == piece_.size()) {
            RETURN_IF_FAILED(WriteChunk(CHUNK_IDAT, piece_.data(), (DWORD)used_));
            used_ = 0;
        }
        size_t produced = 0;
        const bool ended = deflater_.Deflate(piece_.data() + used_, piece_.size() - used_, finish, &produced);
        used_ += produced;
        if (finish ? ended : deflater_.InputLeft() == 0) break;
    }
    if (finish && used_ > 0) RETURN_IF_FAILED(WriteChunk(CHUNK_IDAT, piece_.data(), (DWORD)used_));
    return ERR_NONE;
}

ErrorCode PngWriter::WriteImageData(const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD width = (DWORD)header.biWidth, height = (DWORD)header.biHeight;
    const bool trueColor = header.biBitCount == 24;
    const size_t rowBytes = trueColor ? 3 * (size_t)width : (size_t)(((uint64_t)width * header.biBitCount + 7) / 8);
    // The row as stored (with its type byte), and for true colour the row
    // and the one above it in file order, and a scratch row for the filters.
    const uint64_t rowsBytes = trueColor ? 4 * (uint64_t)rowBytes + 2 : (uint64_t)rowBytes + 1;
    if (rowsBytes > 0x7FFFFFFF) return ERR_OUT_OF_MEMORY;  // more than a work buffer holds
    WorkBuffer rows;
    RETURN_IF_FAILED(rows.Allocate((DWORD)rowsBytes));
    BYTE* out = rows.data();
    BYTE* scratch = out + rowBytes + 1;
    BYTE* row = scratch + rowBytes + 1;
    BYTE* prior = row + rowBytes;
    RETURN_IF_FAILED(piece_.Allocate(FILE_PIECE_BYTES));
    RETURN_IF_FAILED(deflater_.Begin(DEFLATE_LEVEL));
    WPARAM reported = 0;
    for (DWORD y = 0; y < height; ++y) {
        // The file's rows go from the top, the image's from the bottom.
        const BYTE* source = ImageRow(block, height - 1 - y);
        if (trueColor) {
            for (DWORD x = 0; x < width; ++x) {
                row[3 * x] = source[3 * x + 2];
                row[3 * x + 1] = source[3 * x + 1];
                row[3 * x + 2] = source[3 * x];
            }
            FilterRowBest(row, prior, rowBytes, 3, out, scratch);
            std::swap(row, prior);
        } else {
            // Palette indices predict nothing about their neighbours.
            out[0] = ROW_FILTER_NONE;
            std::memcpy(out + 1, source, rowBytes);
        }
        RETURN_IF_FAILED(Compress(out, rowBytes + 1, false));
        const WPARAM percent = ScaledPercent(y + 1, height);
        if (percent != reported) {
            reported = percent;
            RETURN_IF_FAILED(ReportProgress(progressWindow_, percent));
        } else if (progressWindow_) {
            RETURN_IF_FAILED(PumpMessages());
        }
    }
    return Compress(nullptr, 0, true);
}

ErrorCode PngWriter::Write(const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    RETURN_IF_FAILED(file_.Write(PNG_SIGNATURE, sizeof PNG_SIGNATURE));
    BYTE ihdr[HEADER_CHUNK_BYTES] = {};
    PutBigDword(ihdr, (DWORD)header.biWidth);
    PutBigDword(ihdr + 4, (DWORD)header.biHeight);
    ihdr[8] = header.biBitCount == 24 ? 8 : (BYTE)header.biBitCount;
    ihdr[9] = header.biBitCount == 24 ? COLOR_RGB : COLOR_PALETTE;
    RETURN_IF_FAILED(WriteChunk(CHUNK_IHDR, ihdr, sizeof ihdr));
    if (header.biBitCount != 24) {
        BYTE palette[3 * 256];
        const RGBQUAD* colors = ImageColors(block);
        for (DWORD i = 0; i < header.biClrUsed; ++i) {
            palette[3 * i] = colors[i].rgbRed;
            palette[3 * i + 1] = colors[i].rgbGreen;
            palette[3 * i + 2] = colors[i].rgbBlue;
        }
        RETURN_IF_FAILED(WriteChunk(CHUNK_PLTE, palette, 3 * header.biClrUsed));
    }
    RETURN_IF_FAILED(WriteImageData(block));
    return WriteChunk(CHUNK_IEND, nullptr, 0);
}

// The image must be normalised and hold what its header says: the writer
// never reads past it.
bool IsWritableImage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    if (header.biSize != 40 || header.biCompression != BI_RGB) return false;
    if (header.biBitCount != 1 && header.biBitCount != 4 && header.biBitCount != 8 && header.biBitCount != 24)
        return false;
    if (header.biClrUsed != FullColorCount(header.biBitCount)) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, header.biClrUsed, &total)) return false;
    return GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WritePng(HWND progressWindow, const char* path, ImageHandle image) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritableImage(image, block)) return ERR_BAD_ARGUMENT;
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    PngWriter writer(file, progressWindow);
    RETURN_IF_FAILED(writer.Write(block));
    return file.Keep();
}
