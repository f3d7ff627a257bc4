// Windows and OS/2 bitmap files (.bmp, .dib, and .rle files that begin "BM"):
// the reader (the headers are read by bmpheader.cpp) and the writer.
#include "thumbkp/formats/bmp.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/bmpheader.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/rleimage.h"

namespace {

constexpr WORD BMP_SIGNATURE = 0x4D42;  // "BM"
constexpr DWORD FILE_HEADER_BYTES = 14;
constexpr DWORD WINDOWS_HEADER_BYTES = 40;
constexpr DWORD CORE_HEADER_BYTES = 12;

void HeaderToBytes(const BITMAPINFOHEADER& header, BYTE* p) {
    PutLittleDword(p, header.biSize);
    PutLittleDword(p + 4, (DWORD)header.biWidth);
    PutLittleDword(p + 8, (DWORD)header.biHeight);
    PutLittleWord(p + 12, header.biPlanes);
    PutLittleWord(p + 14, header.biBitCount);
    PutLittleDword(p + 16, header.biCompression);
    PutLittleDword(p + 20, header.biSizeImage);
    PutLittleDword(p + 24, (DWORD)header.biXPelsPerMeter);
    PutLittleDword(p + 28, (DWORD)header.biYPelsPerMeter);
    PutLittleDword(p + 32, header.biClrUsed);
    PutLittleDword(p + 36, header.biClrImportant);
}

// Reads the colour table into `colors` (room for the full table), widening
// the 3-byte entries of an OS/2 core file.
ErrorCode ReadColorTable(InputFile& file, const BmpFileInfo& info, RGBQUAD* colors) {
    if (info.tableEntries == 0) return ERR_NONE;
    BYTE* table = reinterpret_cast<BYTE*>(colors);
    RETURN_IF_FAILED(file.ReadExact(table, (size_t)info.tableEntryBytes * info.tableEntries));
    if (info.tableEntryBytes == 3) {
        for (DWORD index = info.tableEntries; index-- > 0;) {
            const BYTE blue = table[3 * index], green = table[3 * index + 1], red = table[3 * index + 2];
            colors[index] = RGBQUAD{blue, green, red, 0};
        }
    }
    return ERR_NONE;
}

// One channel of masked pixels: where its bits lie, and each of their values
// widened to 8 bits (the largest becomes 255).
class BmpChannel {
public:
    explicit BmpChannel(DWORD mask) : mask_(mask) {
        std::memset(scale_, 0, sizeof scale_);
        if (mask == 0) return;
        while (((mask >> shift_) & 1) == 0) ++shift_;
        const DWORD top = mask >> shift_;  // at most 255: the header checked the mask
        for (DWORD value = 0; value <= top; ++value) scale_[value] = (BYTE)((value * 255 + top / 2) / top);
    }
    BYTE operator()(DWORD pixel) const { return scale_[(pixel & mask_) >> shift_]; }

private:
    DWORD mask_;
    unsigned shift_ = 0;
    BYTE scale_[256];
};

inline BYTE OverWhite(unsigned value, unsigned alpha) {
    return (BYTE)((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Masked pixels of 2 or 4 bytes to blue, green, red; a channel of alpha is
// laid over white.
class MaskedPixels {
public:
    explicit MaskedPixels(const BmpFileInfo& info)
        : red_(info.masks[BMP_RED]), green_(info.masks[BMP_GREEN]), blue_(info.masks[BMP_BLUE]),
          alpha_(info.masks[BMP_ALPHA]), alphaMask_(info.masks[BMP_ALPHA]), hasAlpha_(alphaMask_ != 0),
          pixelBytes_(info.header.biBitCount / 8u) {}
    unsigned pixelBytes() const { return pixelBytes_; }

    bool hasAlpha() const { return hasAlpha_; }
    // Some writers declare an alpha mask and leave it 0 in every pixel: such
    // an alpha channel says nothing, and the pixels are taken as opaque.
    void IgnoreAlpha() { hasAlpha_ = false; }
    bool AnyAlpha(const BYTE* in, DWORD count) const {
        for (DWORD x = 0; x < count; ++x, in += pixelBytes_) {
            const DWORD pixel = pixelBytes_ == 2 ? GetLittleWord(in) : GetLittleDword(in);
            if ((pixel & alphaMask_) != 0) return true;
        }
        return false;
    }

    void ConvertRow(const BYTE* in, DWORD count, BYTE* out) const {
        for (DWORD x = 0; x < count; ++x, in += pixelBytes_, out += 3) {
            const DWORD pixel = pixelBytes_ == 2 ? GetLittleWord(in) : GetLittleDword(in);
            out[0] = blue_(pixel), out[1] = green_(pixel), out[2] = red_(pixel);
            if (!hasAlpha_) continue;
            const unsigned alpha = alpha_(pixel);
            for (int i = 0; i < 3; ++i) out[i] = OverWhite(out[i], alpha);
        }
    }

private:
    BmpChannel red_, green_, blue_, alpha_;
    DWORD alphaMask_;
    bool hasAlpha_;
    unsigned pixelBytes_;
};

// The file's rows in a work buffer, as far as the file held them.
struct HeldRows {
    const BYTE* data;
    uint64_t stride;
    uint64_t got;
    DWORD count;  // rows with at least one byte
    const BYTE* Row(DWORD row) const { return data + row * stride; }
    DWORD Bytes(DWORD row) const { return (DWORD)std::min(stride, got - row * stride); }
};

// Where the file's row `row` goes in the image (0 is the bottom row).
DWORD ImageRowOf(const BmpFileInfo& info, DWORD row) {
    return info.topDown ? (DWORD)info.header.biHeight - 1 - row : row;
}

// Masked pixels become 24-bit ones; only whole pixels are converted.
void ConvertMaskedRows(const BmpFileInfo& info, const HeldRows& rows, BYTE* block) {
    MaskedPixels pixels(info);
    auto pixelsHeld = [&](DWORD row) {
        return std::min(rows.Bytes(row) / pixels.pixelBytes(), (DWORD)info.header.biWidth);
    };
    if (pixels.hasAlpha()) {
        bool any = false;
        for (DWORD row = 0; row < rows.count && !any; ++row) any = pixels.AnyAlpha(rows.Row(row), pixelsHeld(row));
        if (!any) pixels.IgnoreAlpha();
    }
    for (DWORD row = 0; row < rows.count; ++row)
        pixels.ConvertRow(rows.Row(row), pixelsHeld(row), ImageRow(block, ImageRowOf(info, row)));
}

// Rows that change on their way into the image (masked pixels, or a file that
// stores its top row first) are read whole into a work buffer first. Only what
// the file held is converted: rows it never reached stay black.
ErrorCode ReadConvertedRows(HWND progressWindow, InputFile& file, const BmpFileInfo& info, ImageHandle* image) {
    const BITMAPINFOHEADER& header = info.header;
    const bool masked = info.pixels == BMP_PIXELS_MASKED;
    // The header checked that the file's rows fit the 32-bit layout.
    const uint64_t stride = RowStride64(header.biWidth, header.biBitCount);
    const uint64_t dataSize = stride * (uint64_t)header.biHeight;
    const uint64_t length = file.Length();
    RETURN_IF_FAILED(CheckImagePixels(header.biWidth, header.biHeight));
    RETURN_IF_FAILED(CheckStoredImageData(dataSize, length > info.bitsOffset ? length - info.bitsOffset : 0, 1));
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(header.biWidth, header.biHeight, masked ? 24 : header.biBitCount, ERR_BAD_BMP));
    RETURN_IF_FAILED(ReadColorTable(file, info, builder.colors()));
    WorkBuffer buffer;
    RETURN_IF_FAILED(buffer.Allocate((DWORD)dataSize));
    RETURN_IF_FAILED(file.Seek(info.bitsOffset));
    uint64_t got = 0;
    RETURN_IF_FAILED(ReadAlignedPieces(file, progressWindow, buffer.data(), dataSize, &got));
    file.Close();
    if (got < dataSize) NoteImageEndedEarly();

    const HeldRows rows{buffer.data(), stride, got, (DWORD)((got + stride - 1) / stride)};
    if (masked) {
        ConvertMaskedRows(info, rows, builder.block());
    } else {
        for (DWORD row = 0; row < rows.count; ++row)
            std::memcpy(ImageRow(builder.block(), ImageRowOf(info, row)), rows.Row(row), rows.Bytes(row));
    }
    builder.Deliver(image);
    return ERR_NONE;
}

ErrorCode ReadBmpImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    BmpFileInfo info;
    RETURN_IF_FAILED(ReadBmpHeaders(file, &info));
    // A compression this reader does not know: nothing read, nothing to say.
    if (info.pixels == BMP_PIXELS_NONE) return ERR_NONE;
    if (info.pixels == BMP_PIXELS_MASKED || info.topDown) return ReadConvertedRows(progressWindow, file, info, image);

    const BITMAPINFOHEADER& header = info.header;
    const DWORD full = FullColorCount(header.biBitCount);
    const bool compressed = info.pixels == BMP_PIXELS_RLE;
    // The stream of a compressed file is taken to run from behind the colour
    // table to the end of the file.
    uint64_t dataSize = RowStride64(header.biWidth, header.biBitCount) * (uint64_t)header.biHeight;
    const uint64_t length = file.Length();
    const uint64_t tableEnd = info.tableOffset + 4u * (uint64_t)header.biClrUsed;
    const uint64_t stored = length > tableEnd ? length - tableEnd : 0;
    RETURN_IF_FAILED(CheckImagePixels(header.biWidth, header.biHeight));
    if (compressed)
        dataSize = stored;
    else
        RETURN_IF_FAILED(CheckStoredImageData(dataSize, stored, 1));
    const uint64_t imageBytes = ImageBitsOffset((uint64_t)full) + dataSize;
    if (imageBytes > IMAGE_MAX_BYTES) return ERR_BAD_BMP;

    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Allocate(imageBytes));
    *builder.header() = header;
    RETURN_IF_FAILED(ReadColorTable(file, info, builder.colors()));
    // The bits go behind a full table, whatever the file declared.
    builder.header()->biClrUsed = builder.header()->biClrImportant = full;
    if (compressed) builder.header()->biSizeImage = (DWORD)dataSize;

    RETURN_IF_FAILED(file.Seek(info.bitsOffset));
    uint64_t got = 0;
    RETURN_IF_FAILED(ReadAlignedPieces(file, progressWindow, builder.bits(), dataSize, &got, 0, compressed ? 50 : 100));
    file.Close();
    if (!compressed) {
        if (got < dataSize) NoteImageEndedEarly();
        builder.Deliver(image);
        return ERR_NONE;
    }
    ImageHandle stream = nullptr;
    builder.Deliver(&stream);
    // Reading the stream took the first half of the progress bar, expanding it
    // takes the second.
    return ExpandRleImage(progressWindow, stream, image, 50, 50);
}

}  // namespace

ErrorCode ReadBmp(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadBmpImage(progressWindow, file, image);
}

// ---- WriteBmp -------------------------------------------------------------------

namespace {

ErrorCode WriteBmpFile(HWND progressWindow, const char* path, const BYTE* block, int subtype) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD colors = header.biClrUsed;
    const DWORD bitsOffset = subtype == BMP_SUBTYPE_OS2 ? 26u + 3u * colors : 54u + 4u * colors;

    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    BYTE fileHeader[FILE_HEADER_BYTES] = {};
    PutLittleWord(fileHeader, BMP_SIGNATURE);
    PutLittleDword(fileHeader + 2, bitsOffset + header.biSizeImage);
    PutLittleDword(fileHeader + 10, bitsOffset);
    RETURN_IF_FAILED(file.Write(fileHeader, sizeof fileHeader));

    if (subtype == BMP_SUBTYPE_OS2) {
        BYTE core[CORE_HEADER_BYTES];
        PutLittleDword(core, CORE_HEADER_BYTES);
        PutLittleWord(core + 4, (WORD)header.biWidth);
        PutLittleWord(core + 6, (WORD)header.biHeight);
        PutLittleWord(core + 8, 1);
        PutLittleWord(core + 10, header.biBitCount);
        RETURN_IF_FAILED(file.Write(core, sizeof core));
        WorkBuffer table;
        RETURN_IF_FAILED(table.Allocate(768));
        const RGBQUAD* entries = ImageColors(block);
        for (DWORD index = 0; index < colors; ++index) {
            table.data()[3 * index] = entries[index].rgbBlue;
            table.data()[3 * index + 1] = entries[index].rgbGreen;
            table.data()[3 * index + 2] = entries[index].rgbRed;
        }
        RETURN_IF_FAILED(file.Write(table.data(), 3u * colors));
    } else {
        BYTE info[WINDOWS_HEADER_BYTES];
        HeaderToBytes(header, info);
        RETURN_IF_FAILED(file.Write(info, sizeof info));
        RETURN_IF_FAILED(file.Write(ImageColors(block), 4u * colors));
    }
    const bool compressed = subtype == BMP_SUBTYPE_WINDOWS_RLE;
    RETURN_IF_FAILED(WriteAlignedPieces(file, progressWindow, ImageBits(block), header.biSizeImage,
                                        IMAGE_WRITE_PIECE_BYTES, compressed ? 50 : 0, compressed ? 50 : 100));
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 100, 0);
    return file.Keep();
}

// The image must hold what its header says: a writer never reads past it.
bool IsWritableImage(ImageHandle image, const BYTE* block, int subtype) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    if (header.biSize != 40 || header.biClrUsed > 256) return false;
    if (subtype == BMP_SUBTYPE_OS2 && (header.biWidth > 0xFFFF || header.biHeight > 0xFFFF)) return false;
    uint64_t total = 0;
    if (header.biCompression == BI_RGB) {
        if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, header.biClrUsed, &total))
            return false;
        if (header.biSizeImage != total - ImageBitsOffset(header)) return false;
    } else {
        total = ImageBitsOffset(header) + (uint64_t)header.biSizeImage;
    }
    return GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WriteBmp(HWND progressWindow, const char* path, ImageHandle image, int subtype) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    if (subtype < BMP_SUBTYPE_OS2 || subtype > BMP_SUBTYPE_WINDOWS_RLE) return ERR_BAD_ARGUMENT;
    ImageHandle source = image;
    MemOwner compressedCopy;
    if (subtype == BMP_SUBTYPE_WINDOWS_RLE) {
        ImageHandle compressed = nullptr;
        // Compressing takes the first half of the progress bar, writing the second.
        RETURN_IF_FAILED(CompressRleImage(progressWindow, image, &compressed, 0, 50));
        compressedCopy.Reset(compressed);
        source = compressed;
    }
    MemLockGuard lock(source);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritableImage(source, block, subtype)) return ERR_BAD_ARGUMENT;
    return WriteBmpFile(progressWindow, path, block, subtype);
}
