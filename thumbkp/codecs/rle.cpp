// The Windows run-length codec.
//
// A stream is a sequence of byte pairs: (n > 0, value) is a run of n pixels;
// (0, 0) ends a line, (0, 1) the bitmap, (0, 2, dx, dy) moves right and up;
// (0, n >= 3) is followed by n literal pixels, padded to an even byte count.
#include "thumbkp/codecs/rle.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/progress.h"

namespace {

// Where the next pixel goes. Positions outside the rows are kept as numbers
// only, so no run or delta can carry a write outside the image.
class PixelCursor {
public:
    PixelCursor(BYTE* bits, DWORD stride, DWORD height, RleKind kind)
        : bits_(bits), stride_(stride), height_(height), kind_(kind),
          rowPixels_(kind == RleKind::Rle8 ? (uint64_t)stride : 2u * (uint64_t)stride) {}

    void Put(BYTE pixel) {
        if (row_ < height_ && column_ < rowPixels_) {
            BYTE* line = bits_ + (size_t)row_ * stride_;
            if (kind_ == RleKind::Rle8) {
                line[column_] = pixel;
            } else {
                BYTE& target = line[column_ / 2];
                // RLE4 runs may start on a low nibble: the pixel goes wherever
                // the position is, and the next one into the following nibble.
                if (column_ % 2 == 0)
                    target = (BYTE)((target & 0x0F) | (pixel << 4));
                else
                    target = (BYTE)((target & 0xF0) | (pixel & 0x0F));
            }
        }
        ++column_;
    }
    void NextLine() {
        ++row_;
        column_ = 0;
    }
    void Move(BYTE dx, BYTE dy) {
        column_ += dx;
        row_ += dy;
    }
    bool PastTop() const { return row_ >= height_; }
    uint64_t row() const { return row_; }

private:
    BYTE* bits_;
    DWORD stride_;
    DWORD height_;
    RleKind kind_;
    uint64_t rowPixels_;
    uint64_t row_ = 0;
    uint64_t column_ = 0;
};

// The literal bytes of one row waiting to be written.
struct LiteralList {
    const BYTE* start = nullptr;
    size_t count = 0;   // bytes
    size_t pixels = 0;  // one less than 2 per byte when the row ends in a half byte
};

class StreamWriter {
public:
    explicit StreamWriter(BYTE* out) : out_(out) {}
    void Pair(BYTE first, BYTE second) {
        out_[length_++] = first;
        out_[length_++] = second;
    }
    void Byte(BYTE value) { out_[length_++] = value; }
    void Bytes(const BYTE* data, size_t count) {
        std::memcpy(out_ + length_, data, count);
        length_ += count;
    }
    size_t length() const { return length_; }

private:
    BYTE* out_;
    size_t length_ = 0;
};

void FlushLiterals(StreamWriter& writer, LiteralList& literals, unsigned pixelsPerByte) {
    if (literals.count == 0) return;
    // An absolute run needs at least 3 pixels; shorter lists go out as runs.
    const size_t shortest = pixelsPerByte == 1 ? 3 : 2;
    if (literals.count < shortest) {
        for (size_t index = 0; index < literals.count; ++index) {
            const bool last = index + 1 == literals.count;
            const unsigned pixels = last && literals.pixels % pixelsPerByte ? 1 : pixelsPerByte;
            writer.Pair((BYTE)pixels, literals.start[index]);
        }
    } else {
        writer.Pair(0, (BYTE)literals.pixels);
        writer.Bytes(literals.start, literals.count);
        if (literals.count % 2) writer.Byte(0);  // the next pair starts on an even offset
    }
    literals.count = 0;
    literals.pixels = 0;
}

}  // namespace

ErrorCode DecodeRleStream(const BYTE* stream, size_t length, RleKind kind, BYTE* bits, DWORD stride, DWORD height,
                          HWND progressWindow, unsigned from, unsigned span) {
    PixelCursor cursor(bits, stride, height, kind);
    size_t position = 0;
    while (position + 2 <= length && !cursor.PastTop()) {
        const BYTE first = stream[position];
        const BYTE second = stream[position + 1];
        position += 2;
        if (first > 0) {
            for (unsigned index = 0; index < first; ++index) {
                if (kind == RleKind::Rle8)
                    cursor.Put(second);
                else
                    cursor.Put(index % 2 == 0 ? (BYTE)(second >> 4) : (BYTE)(second & 0x0F));
            }
            continue;
        }
        if (second == 0) {
            cursor.NextLine();
            RETURN_IF_FAILED(ReportPieceProgress(progressWindow, cursor.row(), height, from, span));
            continue;
        }
        if (second == 1) break;
        if (second == 2) {
            if (position + 2 > length) break;
            cursor.Move(stream[position], stream[position + 1]);
            position += 2;
            continue;
        }
        // Absolute run of `second` pixels.
        const size_t runBytes = kind == RleKind::Rle8 ? second : (second + 1u) / 2u;
        for (unsigned index = 0; index < second; ++index) {
            const size_t source = position + (kind == RleKind::Rle8 ? index : index / 2);
            if (source >= length) break;
            if (kind == RleKind::Rle8)
                cursor.Put(stream[source]);
            else
                cursor.Put(index % 2 == 0 ? (BYTE)(stream[source] >> 4) : (BYTE)(stream[source] & 0x0F));
        }
        position += runBytes + (runBytes % 2);
    }
    return ERR_NONE;
}

uint64_t RleWorstCaseBytes(DWORD stride, DWORD height) {
    return 2u * (uint64_t)stride * height + 2u * (uint64_t)height + 2u;
}

ErrorCode EncodeRleRows(const BYTE* bits, DWORD stride, DWORD height, DWORD width, RleKind kind, BYTE* out,
                        size_t* length, HWND progressWindow, unsigned from, unsigned span) {
    *length = 0;
    const unsigned pixelsPerByte = kind == RleKind::Rle8 ? 1 : 2;
    const size_t longestLiteral = 254 / pixelsPerByte;
    // Only the row's own pixels are encoded, not its padding: other readers
    // refuse rows that carry more pixels than the width.
    const uint64_t rowPixels = std::min<uint64_t>(width, (uint64_t)stride * pixelsPerByte);
    const size_t rowBytes = (size_t)((rowPixels + pixelsPerByte - 1) / pixelsPerByte);
    StreamWriter writer(out);
    for (DWORD row = 0; row < height; ++row) {
        const BYTE* line = bits + (size_t)row * stride;
        LiteralList literals;
        size_t x = 0;
        while (x < rowBytes) {
            size_t run = 1;
            while (x + run < rowBytes && line[x + run] == line[x]) ++run;
            const uint64_t pixels = std::min<uint64_t>((uint64_t)run * pixelsPerByte, rowPixels - x * pixelsPerByte);
            if (run == 1) {
                if (literals.count == 0) literals.start = line + x;
                ++literals.count;
                literals.pixels += (size_t)pixels;
                ++x;
                if (literals.count == longestLiteral) FlushLiterals(writer, literals, pixelsPerByte);
                continue;
            }
            FlushLiterals(writer, literals, pixelsPerByte);
            uint64_t left = pixels;
            while (left >= 254) {
                writer.Pair(254, line[x]);
                left -= 254;
            }
            if (left > 0) writer.Pair((BYTE)left, line[x]);
            x += run;
        }
        FlushLiterals(writer, literals, pixelsPerByte);
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, (uint64_t)row + 1, height, from, span));
        if (row + 1 < height) writer.Pair(0, 0);
    }
    writer.Pair(0, 1);
    *length = writer.length();
    return ERR_NONE;
}
