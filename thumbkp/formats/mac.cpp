// MacPaint pictures (.mac), with or without a MacBinary header.
#include "thumbkp/formats/mac.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/codecs/packbits.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"
#include "thumbkp/formats/packbitsfile.h"

namespace {

constexpr size_t MACBINARY_BYTES = 128;
constexpr size_t MACPAINT_HEADER_BYTES = 512;
constexpr size_t MACPAINT_ROW_BYTES = MACPAINT_WIDTH / 8;
constexpr DWORD MACPAINT_VERSION = 2;
// Where a MacBinary header keeps the name, the type, the creator and the
// length of the data fork (the MacPaint header and the rows).
constexpr size_t MACBINARY_NAME_LENGTH = 1;
constexpr size_t MACBINARY_NAME = 2;
constexpr size_t MACBINARY_NAME_MAXIMUM = 63;
constexpr size_t MACBINARY_TYPE = 65;
constexpr size_t MACBINARY_CREATOR = 69;
constexpr size_t MACBINARY_DATA_LENGTH = 83;

void InvertBytes(BYTE* bytes, size_t count) {
    for (size_t index = 0; index < count; ++index) bytes[index] = (BYTE)~bytes[index];
}

ErrorCode ReadMacImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    // No signature: whatever file is long enough for both headers is a
    // picture. A MacBinary header names the type; without one the bytes there
    // belong to the MacPaint header's patterns.
    BYTE header[MACBINARY_BYTES + MACPAINT_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(header, sizeof header));
    const bool macBinary = std::memcmp(header + MACBINARY_TYPE, "PNTG", 4) == 0;
    RETURN_IF_FAILED(file.Seek(macBinary ? sizeof header : MACPAINT_HEADER_BYTES));

    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(MACPAINT_WIDTH, MACPAINT_HEIGHT, 1, ERR_BAD_MAC));
    builder.colors()[1] = RGBQUAD{255, 255, 255, 0};
    PieceReader reader(file, nullptr);
    RETURN_IF_FAILED(reader.Begin());
    PiecePackBitsSource source(reader);
    for (LONG row = 0; row < MACPAINT_HEIGHT; ++row) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, (uint64_t)row + 1, MACPAINT_HEIGHT));
        BYTE* target = ImageRow(builder.block(), (DWORD)(MACPAINT_HEIGHT - 1 - row));
        // Every control byte from 128 up is a run, as the format counts them.
        const size_t filled = DecodePackBitsRow(source, target, MACPAINT_ROW_BYTES, PackBitsControl128::RunOf129);
        // A set bit is black in the file, index 0 in the image.
        InvertBytes(target, filled);
        // A file that ends early keeps the rows it filled; the rest stays black.
        if (filled < MACPAINT_ROW_BYTES) break;
    }
    RETURN_IF_FAILED(reader.Status());
    builder.Deliver(image);
    return ERR_NONE;
}

}  // namespace

ErrorCode ReadMac(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadMacImage(progressWindow, file, image);
}

// ---- WriteMac -------------------------------------------------------------------

namespace {

// Counts the coded bytes, so that the MacBinary header can hold the data
// length before the rows are written.
class CountingSink final : public PackBitsSink {
public:
    bool PutBytes(const BYTE*, size_t count) override {
        count_ += count;
        return true;
    }
    uint64_t count() const { return count_; }

private:
    uint64_t count_ = 0;
};

// The coded bytes into the file's pieces; the first failed write is kept.
class PieceSink final : public PackBitsSink {
public:
    explicit PieceSink(PieceWriter& writer) : writer_(writer) {}
    bool PutBytes(const BYTE* bytes, size_t count) override {
        result_ = writer_.Write(bytes, count);
        return result_ == ERR_NONE;
    }
    ErrorCode result() const { return result_; }

private:
    PieceWriter& writer_;
    ErrorCode result_ = ERR_NONE;
};

// Codes the page's rows from the top, each inverted (black is a set bit in
// the file), reporting each row to the progress window (when there is one).
bool EncodeMacRows(const BYTE* block, PackBitsSink& sink, HWND progressWindow, ErrorCode* progress) {
    *progress = ERR_NONE;
    BYTE row[MACPAINT_ROW_BYTES];
    for (LONG y = 0; y < MACPAINT_HEIGHT; ++y) {
        *progress = ReportPieceProgress(progressWindow, (uint64_t)y, MACPAINT_HEIGHT);
        if (*progress != ERR_NONE) return false;
        std::memcpy(row, ImageRow(block, (DWORD)(MACPAINT_HEIGHT - 1 - y)), sizeof row);
        InvertBytes(row, sizeof row);
        if (!EncodePackBitsRow(row, sizeof row, MACPAINT_PACKBITS_LIMITS, sink)) return false;
    }
    return true;
}

ErrorCode WriteMacFile(HWND progressWindow, const char* path, const BYTE* block, bool macBinary) {
    BYTE header[MACBINARY_BYTES + MACPAINT_HEADER_BYTES] = {};
    BYTE* macPaintHeader = header;
    if (macBinary) {
        CountingSink counter;
        ErrorCode unused = ERR_NONE;
        EncodeMacRows(block, counter, nullptr, &unused);
        const size_t nameLength = std::min(std::strlen(path), MACBINARY_NAME_MAXIMUM);
        header[MACBINARY_NAME_LENGTH] = (BYTE)nameLength;
        std::memcpy(header + MACBINARY_NAME, path, nameLength);
        std::memcpy(header + MACBINARY_TYPE, "PNTG", 4);
        std::memcpy(header + MACBINARY_CREATOR, "MPNT", 4);
        PutBigDword(header + MACBINARY_DATA_LENGTH, (DWORD)(MACPAINT_HEADER_BYTES + counter.count()));
        macPaintHeader += MACBINARY_BYTES;
    }
    PutBigDword(macPaintHeader, MACPAINT_VERSION);

    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    PieceWriter writer(file);
    RETURN_IF_FAILED(writer.Begin());
    const size_t headerBytes = macBinary ? sizeof header : MACPAINT_HEADER_BYTES;
    RETURN_IF_FAILED(writer.Write(header, headerBytes));
    PieceSink sink(writer);
    ErrorCode progress = ERR_NONE;
    if (!EncodeMacRows(block, sink, progressWindow, &progress)) {
        RETURN_IF_FAILED(progress);
        RETURN_IF_FAILED(sink.result());
        return ERR_WRITE_FILE;
    }
    RETURN_IF_FAILED(writer.Flush());
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    return file.Keep();
}

// A 1-bit page of exactly MacPaint's size whose block holds every row.
bool IsMacPaintPage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    if (header.biSize != 40 || header.biBitCount != 1 || header.biCompression != BI_RGB ||
        header.biWidth != MACPAINT_WIDTH || header.biHeight != MACPAINT_HEIGHT || header.biClrUsed > 256)
        return false;
    uint64_t total = 0;
    return ComputeImageSize(header.biWidth, header.biHeight, 1, header.biClrUsed, &total) &&
           GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WriteMac(HWND progressWindow, const char* path, ImageHandle image, int noHeader) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock || !IsMacPaintPage(image, lock.as<BYTE>())) return ERR_BAD_ARGUMENT;
    return WriteMacFile(progressWindow, path, lock.as<BYTE>(), noHeader == 0);
}
