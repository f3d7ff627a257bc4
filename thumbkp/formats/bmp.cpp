// Windows and OS/2 bitmap files (.bmp, .dib, and .rle files that begin "BM").
#include "thumbkp/formats/bmp.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/rleimage.h"

namespace {

constexpr WORD BMP_SIGNATURE = 0x4D42;  // "BM"
constexpr DWORD FILE_HEADER_BYTES = 14;
constexpr DWORD WINDOWS_HEADER_BYTES = 40;
constexpr DWORD CORE_HEADER_BYTES = 12;

BITMAPINFOHEADER HeaderFromBytes(const BYTE* p) {
    BITMAPINFOHEADER header;
    header.biSize = GetLittleDword(p);
    header.biWidth = (LONG)GetLittleDword(p + 4);
    header.biHeight = (LONG)GetLittleDword(p + 8);
    header.biPlanes = GetLittleWord(p + 12);
    header.biBitCount = GetLittleWord(p + 14);
    header.biCompression = GetLittleDword(p + 16);
    header.biSizeImage = GetLittleDword(p + 20);
    header.biXPelsPerMeter = (LONG)GetLittleDword(p + 24);
    header.biYPelsPerMeter = (LONG)GetLittleDword(p + 28);
    header.biClrUsed = GetLittleDword(p + 32);
    header.biClrImportant = GetLittleDword(p + 36);
    return header;
}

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

struct BmpFileInfo {
    BITMAPINFOHEADER header;
    DWORD bitsOffset;
    bool os2;
    DWORD fileColors;  // entries the file's table declares
};

// Reads and checks the file header and the info header, leaving the file
// position behind the info header.
ErrorCode ReadBmpHeaders(InputFile& file, BmpFileInfo* info) {
    BYTE fileHeader[FILE_HEADER_BYTES];
    BYTE infoHeader[WINDOWS_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(fileHeader, sizeof fileHeader));
    if (GetLittleWord(fileHeader) != BMP_SIGNATURE) return ERR_BAD_BMP;
    info->bitsOffset = GetLittleDword(fileHeader + 10);
    // The info header is read by its declared size, so that a small OS/2
    // bitmap (shorter than a Windows header) can still be read.
    RETURN_IF_FAILED(file.ReadExact(infoHeader, 4));
    const DWORD declared = GetLittleDword(infoHeader);
    if (declared == WINDOWS_HEADER_BYTES) {
        RETURN_IF_FAILED(file.ReadExact(infoHeader + 4, WINDOWS_HEADER_BYTES - 4));
        info->header = HeaderFromBytes(infoHeader);
        info->os2 = false;
    } else if (declared == CORE_HEADER_BYTES) {
        RETURN_IF_FAILED(file.ReadExact(infoHeader + 4, CORE_HEADER_BYTES - 4));
        BITMAPINFOHEADER& header = info->header;
        std::memset(&header, 0, sizeof header);
        header.biSize = 40;
        // The core header's sizes are unsigned 16-bit numbers.
        header.biWidth = GetLittleWord(infoHeader + 4);
        header.biHeight = GetLittleWord(infoHeader + 6);
        header.biPlanes = GetLittleWord(infoHeader + 8);
        header.biBitCount = GetLittleWord(infoHeader + 10);
        header.biClrUsed = header.biClrImportant = FullColorCount(header.biBitCount);
        info->os2 = true;
    } else {
        return ERR_BAD_BMP;
    }
    BITMAPINFOHEADER& header = info->header;
    const DWORD full = FullColorCount(header.biBitCount);
    if (header.biBitCount == 24) {
        header.biClrUsed = header.biClrImportant = 0;
    } else {
        if (header.biClrUsed == 0) header.biClrUsed = full;
        if (header.biClrImportant == 0) header.biClrImportant = full;
    }
    if (header.biPlanes != 1 || (full == 0 && header.biBitCount != 24)) return ERR_BAD_BMP;
    // Rows are stored bottom-up; a size the image layout cannot hold is not a
    // bitmap this program can read.
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, full, &total)) return ERR_BAD_BMP;
    info->fileColors = header.biClrUsed;
    return ERR_NONE;
}

// Reads the colour table into `colors` (room for the full table), widening
// the 3-byte entries of an OS/2 file.
ErrorCode ReadColorTable(InputFile& file, const BmpFileInfo& info, RGBQUAD* colors) {
    const DWORD full = FullColorCount(info.header.biBitCount);
    if (full == 0) return ERR_NONE;
    BYTE* table = reinterpret_cast<BYTE*>(colors);
    if (info.os2) {
        RETURN_IF_FAILED(file.ReadExact(table, 3u * full));
        for (DWORD index = full; index-- > 0;) {
            const BYTE blue = table[3 * index], green = table[3 * index + 1], red = table[3 * index + 2];
            colors[index] = RGBQUAD{blue, green, red, 0};
        }
        return ERR_NONE;
    }
    return file.ReadExact(table, 4u * (size_t)std::min(info.fileColors, full));
}

ErrorCode ReadBmpImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    BmpFileInfo info;
    RETURN_IF_FAILED(ReadBmpHeaders(file, &info));
    const BITMAPINFOHEADER& header = info.header;
    const DWORD full = FullColorCount(header.biBitCount);
    const bool compressed = header.biCompression != BI_RGB;
    // A compression this reader does not know: nothing read, nothing to say.
    if (header.biCompression != BI_RGB && header.biCompression != BI_RLE8 && header.biCompression != BI_RLE4)
        return ERR_NONE;

    // The stream of a compressed file is taken to run from behind the colour
    // table to the end of the file.
    uint64_t dataSize = RowStride64(header.biWidth, header.biBitCount) * (uint64_t)header.biHeight;
    const uint64_t length = file.Length();
    const uint64_t tableEnd = 54u + 4u * (uint64_t)header.biClrUsed;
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
