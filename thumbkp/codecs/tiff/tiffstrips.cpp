#include "thumbkp/codecs/tiff/tiffstrips.h"

#include "thumbkp/base/progress.h"
#include "thumbkp/codecs/lzw.h"
#include "thumbkp/codecs/packbits.h"
#include "thumbkp/codecs/tiff/ccitt.h"
#include "thumbkp/codecs/tiff/tiffsource.h"

namespace {

// The stream of a strip as the PackBits decoder's source: a span of the
// strip buffer at a time.
class PackBitsStripSource final : public PackBitsSource {
public:
    explicit PackBitsStripSource(TiffStripStream& stream) : stream_(stream) {}
    // Drops what is left of the span (the strip ended, or a new one begins).
    void Restart() { SetSpan(nullptr, 0); }

private:
    bool Refill() override {
        const BYTE* piece = nullptr;
        size_t size = 0;
        if (!stream_.NextPiece(&piece, &size)) return false;
        SetSpan(piece, size);
        return true;
    }

    TiffStripStream& stream_;
};

// The stream of a strip as the Modified Huffman decoder's source.
class CcittStripSource final : public CcittByteSource {
public:
    explicit CcittStripSource(TiffStripStream& stream) : stream_(stream) {}
    bool NextByte(BYTE* value) override { return stream_.NextByte(value); }

private:
    TiffStripStream& stream_;
};

// The row being started, counted from 1, as a percentage.
ErrorCode ReportRow(HWND progressWindow, DWORD top, DWORD height) {
    return ReportProgress(progressWindow, (WPARAM)((uint64_t)(top + 1) * 100 / height));
}

// Walks the strips: each one's offset and the rows it holds.
class StripWalk {
public:
    StripWalk(TiffSource& source, const TiffDirectory& directory, const TiffRows& rows)
        : source_(source), directory_(directory), rows_(rows), perStrip_(TiffRowsPerStrip(directory)) {}
    // The next strip: false once every row has its strip or the strips ran out.
    ErrorCode Next(bool* more) {
        *more = false;
        if (top_ >= rows_.height || strip_ >= TiffStripCount(directory_)) return ERR_NONE;
        DWORD offset = 0;
        RETURN_IF_FAILED(ReadTiffElement(source_, directory_, directory_.stripOffsets, strip_, &offset));
        offset_ = offset;
        first_ = top_;
        const DWORD left = rows_.height - top_;
        count_ = perStrip_ < left ? perStrip_ : left;
        top_ += count_;
        ++strip_;
        *more = true;
        return ERR_NONE;
    }
    uint64_t offset() const { return offset_; }
    DWORD first() const { return first_; }  // the strip's first row, from the top
    DWORD count() const { return count_; }

private:
    TiffSource& source_;
    const TiffDirectory& directory_;
    const TiffRows& rows_;
    DWORD perStrip_;
    DWORD strip_ = 0;
    DWORD top_ = 0;
    uint64_t offset_ = 0;
    DWORD first_ = 0;
    DWORD count_ = 0;
};

ErrorCode DecodeUncompressed(HWND progressWindow, TiffSource& source, const TiffDirectory& directory,
                             const TiffRows& rows) {
    const bool oneStrip = TiffStripCount(directory) == 1;
    StripWalk walk(source, directory, rows);
    for (;;) {
        bool more = false;
        RETURN_IF_FAILED(walk.Next(&more));
        if (!more) break;
        if (!oneStrip) RETURN_IF_FAILED(ReportRow(progressWindow, walk.first(), rows.height));
        for (DWORD index = 0; index < walk.count(); ++index) {
            const DWORD top = walk.first() + index;
            if (oneStrip) RETURN_IF_FAILED(ReportRow(progressWindow, top, rows.height));
            RETURN_IF_FAILED(ReadTiffBytes(source, walk.offset() + (uint64_t)index * rows.rowBytes, rows.Row(top),
                                           rows.rowBytes));
        }
    }
    return ReportProgress(progressWindow, 100);
}

// Decodes the strips row by row through one stream, with progress before
// each row. `decodeRow(row)` answers ERR_NONE with *ended set when the
// strip's data ran out within the row, which leaves its later rows black;
// `startStrip()` runs before each strip.
template <typename StartStrip, typename DecodeRow>
ErrorCode DecodeRowsOfStrips(HWND progressWindow, TiffSource& source, const TiffDirectory& directory,
                             const TiffRows& rows, TiffStripStream& stream, StartStrip startStrip,
                             DecodeRow decodeRow) {
    RETURN_IF_FAILED(stream.Begin());
    StripWalk walk(source, directory, rows);
    for (;;) {
        bool more = false;
        RETURN_IF_FAILED(walk.Next(&more));
        if (!more) return ERR_NONE;
        stream.Seek(walk.offset());
        startStrip();
        for (DWORD index = 0; index < walk.count(); ++index) {
            const DWORD top = walk.first() + index;
            RETURN_IF_FAILED(ReportRow(progressWindow, top, rows.height));
            bool ended = false;
            RETURN_IF_FAILED(decodeRow(rows.Row(top), &ended));
            if (ended) {
                RETURN_IF_FAILED(stream.Status());
                break;
            }
        }
    }
}

ErrorCode DecodePackBits(HWND progressWindow, TiffSource& source, const TiffDirectory& directory,
                         const TiffRows& rows) {
    TiffStripStream stream(source);
    PackBitsStripSource bytes(stream);
    return DecodeRowsOfStrips(progressWindow, source, directory, rows, stream, [&] { bytes.Restart(); },
                              [&](BYTE* row, bool* ended) {
                                  *ended = DecodePackBitsRow(bytes, row, rows.rowBytes, PackBitsControl128::Nothing) <
                                           rows.rowBytes;
                                  return ERR_NONE;
                              });
}

ErrorCode DecodeModifiedHuffman(HWND progressWindow, TiffSource& source, const TiffDirectory& directory,
                                const TiffRows& rows) {
    ModifiedHuffmanDecoder decoder;
    RETURN_IF_FAILED(decoder.Start());
    TiffStripStream stream(source);
    CcittStripSource bytes(stream);
    return DecodeRowsOfStrips(progressWindow, source, directory, rows, stream, [&] { decoder.Restart(); },
                              [&](BYTE* row, bool* ended) {
                                  const CcittRowStatus status = decoder.DecodeRow(bytes, row, rows.width);
                                  *ended = status == CcittRowStatus::Ended;
                                  return status == CcittRowStatus::Invalid ? ERR_INVALID_HUFFMAN_CODE : ERR_NONE;
                              });
}

// Horizontal differencing: each byte adds the one `step` bytes before it.
// The running sums of a pixel's samples stay in registers rather than being
// read back from the bytes just stored.
void UndoRgbPredictor(BYTE* row, size_t pixels) {
    if (pixels == 0) return;
    unsigned red = row[0], green = row[1], blue = row[2];
    for (BYTE* pixel = row + 3; pixel < row + 3 * pixels; pixel += 3) {
        red += pixel[0];
        green += pixel[1];
        blue += pixel[2];
        pixel[0] = (BYTE)red;
        pixel[1] = (BYTE)green;
        pixel[2] = (BYTE)blue;
    }
}

void UndoPredictor(BYTE* row, size_t rowBytes, unsigned step) {
    if (step == 3) {
        UndoRgbPredictor(row, rowBytes / 3);
        return;
    }
    for (size_t index = step; index < rowBytes; ++index) row[index] = (BYTE)(row[index] + row[index - step]);
}

// One LZW strip into its rows; a strip that ends or breaks off early leaves
// the rest of its rows as they are.
ErrorCode DecodeLzwStrip(HWND progressWindow, TiffStripStream& stream, LzwDecoder& decoder, const TiffRows& rows,
                         DWORD first, DWORD count, unsigned predictorStep) {
    DWORD index = 0;
    size_t x = 0;
    for (;;) {
        BYTE* row = rows.Row(first + index);
        size_t produced = 0;
        const LzwStatus status = decoder.Decode(row + x, rows.rowBytes - x, &produced);
        x += produced;
        if (x == rows.rowBytes) {
            if (predictorStep != 0) UndoPredictor(row, rows.rowBytes, predictorStep);
            x = 0;
            if (++index == count) return ERR_NONE;
        }
        if (status == LzwStatus::End || status == LzwStatus::CutShort) return ERR_NONE;
        if (status != LzwStatus::NeedInput) continue;
        RETURN_IF_FAILED(ReportRow(progressWindow, first + index, rows.height));
        const BYTE* piece = nullptr;
        size_t size = 0;
        if (!stream.NextPiece(&piece, &size)) return stream.Status();
        decoder.Feed(piece, size);
    }
}

ErrorCode DecodeLzw(HWND progressWindow, TiffSource& source, const TiffDirectory& directory, const TiffRows& rows) {
    LzwDecoder decoder;
    RETURN_IF_FAILED(decoder.Start(TiffLzwParameters()));
    TiffStripStream stream(source);
    RETURN_IF_FAILED(stream.Begin());
    const unsigned predictorStep = directory.predictor == 2 ? rows.bitsPerPixel / 8 : 0;
    StripWalk walk(source, directory, rows);
    for (;;) {
        bool more = false;
        RETURN_IF_FAILED(walk.Next(&more));
        if (!more) break;
        RETURN_IF_FAILED(ReportRow(progressWindow, walk.first(), rows.height));
        stream.Seek(walk.offset());
        decoder.Restart();
        RETURN_IF_FAILED(DecodeLzwStrip(progressWindow, stream, decoder, rows, walk.first(), walk.count(), predictorStep));
    }
    return ReportProgress(progressWindow, 100);
}

}  // namespace

uint64_t TiffRowBytes(DWORD width, unsigned bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1: return ((uint64_t)width + 7) / 8;
    case 4: return ((uint64_t)width + 1) / 2;
    case 8: return width;
    case 24: return 3ull * width;
    case 32: return 4ull * width;
    default: return 0;
    }
}

ErrorCode DecodeTiffStrips(HWND progressWindow, TiffSource& source, const TiffDirectory& directory,
                           const TiffRows& rows) {
    switch (directory.compression) {
    case TIFF_COMPRESSION_NONE: return DecodeUncompressed(progressWindow, source, directory, rows);
    case TIFF_COMPRESSION_CCITT_MH: return DecodeModifiedHuffman(progressWindow, source, directory, rows);
    case TIFF_COMPRESSION_LZW: return DecodeLzw(progressWindow, source, directory, rows);
    case TIFF_COMPRESSION_PACKBITS: return DecodePackBits(progressWindow, source, directory, rows);
    default: return ERR_TIFF_COMPRESSION;
    }
}
