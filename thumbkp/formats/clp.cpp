// Windows clipboard files (.clp): a device-independent bitmap, or a device
// bitmap with an optional palette.
#include "thumbkp/formats/clp.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/imagefile.h"
#include "thumbkp/formats/rleimage.h"
#ifdef _WIN32
#include "thumbkp/base/gdiguards.h"
#include "thumbkp/formats/bitmaptoimage.h"
#endif

namespace {

constexpr WORD CLP_SIGNATURE = 0xC350;  // "P", 0xC3
constexpr WORD CLP_FORMAT_BITMAP = 2;
constexpr WORD CLP_FORMAT_DIB = 8;
constexpr WORD CLP_FORMAT_PALETTE = 9;
// Descriptors follow the 4-byte file header this many bytes apart: format,
// length, offset and a 79-byte name.
constexpr uint64_t CLP_DESCRIPTOR_SPACING = 89;
constexpr size_t CLP_DESCRIPTOR_FIELDS = 10;  // format, length, offset
// The data of a format is read in pieces of this many bytes.
constexpr DWORD CLP_READ_PIECE_BYTES = 30720;
// The device bitmap record: type, width, height, bytes per row (16-bit),
// planes, bits per pixel (8-bit), 4 bytes unused, then the bits.
constexpr DWORD BITMAP_RECORD_BYTES = 14;

struct FormatData {
    DWORD length = 0;
    DWORD offset = 0;
    bool present = false;
};

struct ClpFormats {
    FormatData dib;
    FormatData bitmap;
    FormatData palette;
};

// Walks the descriptors: the first device-independent bitmap ends the walk;
// until then the first device bitmap and the first palette are remembered.
ErrorCode ReadDescriptors(InputFile& file, ClpFormats* formats) {
    BYTE signature[4];
    RETURN_IF_FAILED(file.ReadExact(signature, 2));
    if (GetLittleWord(signature) != CLP_SIGNATURE) return ERR_BAD_CLP;
    RETURN_IF_FAILED(file.ReadExact(signature + 2, 2));
    const WORD count = GetLittleWord(signature + 2);
    if (count == 0) return ERR_BAD_CLP;
    for (WORD index = 0; index < count; ++index) {
        BYTE fields[CLP_DESCRIPTOR_FIELDS];
        // Only the fields are read: the name of the last descriptor may be
        // left out (the data can begin right behind its offset field).
        RETURN_IF_FAILED(file.Seek(4 + CLP_DESCRIPTOR_SPACING * index));
        RETURN_IF_FAILED(file.ReadExact(fields, sizeof fields));
        const WORD format = GetLittleWord(fields);
        const FormatData data{GetLittleDword(fields + 2), GetLittleDword(fields + 6), true};
        if (format == CLP_FORMAT_DIB) {
            formats->dib = data;
            return ERR_NONE;
        }
        if (format == CLP_FORMAT_BITMAP && !formats->bitmap.present) formats->bitmap = data;
        if (format == CLP_FORMAT_PALETTE && !formats->palette.present) formats->palette = data;
    }
    return formats->bitmap.present ? ERR_NONE : ERR_NO_CLP_FORMAT;
}

// Reads a format's data (not empty) into a new block of its length: first up to the next
// multiple of 10240 bytes of the file, then pieces of 30720 bytes, reporting
// progress and honouring an abort before each piece. Data that the file does
// not hold is 202 (found before anything is allocated).
ErrorCode ReadFormatData(InputFile& file, HWND progressWindow, const FormatData& format, WorkBuffer* data) {
    if ((uint64_t)format.offset + format.length > file.Length() || format.length == 0) return ERR_READ_FILE;
    RETURN_IF_FAILED(data->Allocate(format.length));
    RETURN_IF_FAILED(file.Seek(format.offset));
    const uint64_t toBoundary = (FILE_PIECE_BYTES - format.offset % FILE_PIECE_BYTES) % FILE_PIECE_BYTES;
    DWORD done = (DWORD)std::min<uint64_t>(toBoundary, format.length);
    RETURN_IF_FAILED(file.ReadExact(data->data(), done));
    while (done < format.length) {
        RETURN_IF_FAILED(ReportPieceProgress(progressWindow, done, format.length));
        const DWORD piece = std::min(CLP_READ_PIECE_BYTES, format.length - done);
        RETURN_IF_FAILED(file.ReadExact(data->data() + done, piece));
        done += piece;
    }
    return ERR_NONE;
}

// The device-independent bitmap must be one the image layout holds, and its
// block must hold its header, colour table and bits.
ErrorCode CheckDib(BYTE* block, DWORD length) {
    BITMAPINFOHEADER& header = *ImageHeader(block);
    const unsigned bits = header.biBitCount;
    if (header.biSize != 40 || header.biPlanes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return ERR_INVALID_DIB;
    // A table left at 0 is a full one.
    if (header.biClrUsed == 0) header.biClrUsed = FullColorCount(bits);
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, bits, header.biClrUsed, &total)) return ERR_INVALID_DIB;
    // The block is the file's own data, so no more than the file was taken.
    RETURN_IF_FAILED(CheckImagePixels(header.biWidth, header.biHeight));
    const uint64_t tableEnd = ImageBitsOffset(header);
    if (header.biSizeImage == 0) {
        // An uncompressed size is implied by the shape; a run-length stream
        // is taken to fill the rest of the data.
        header.biSizeImage = header.biCompression == BI_RGB ? (DWORD)(total - tableEnd)
                                                              : (DWORD)(length - std::min<uint64_t>(tableEnd, length));
    }
    const uint64_t needed = header.biCompression == BI_RGB ? total : tableEnd + header.biSizeImage;
    return needed <= length ? ERR_NONE : ERR_INVALID_DIB;
}

ErrorCode ReadDib(InputFile& file, HWND progressWindow, const FormatData& format, ImageHandle* image) {
    if (format.length < 40) return ERR_INVALID_DIB;
    WorkBuffer data;
    RETURN_IF_FAILED(ReadFormatData(file, progressWindow, format, &data));
    file.Close();
    RETURN_IF_FAILED(CheckDib(data.data(), format.length));
    if (ImageHeader(data.data())->biCompression != BI_RGB)
        return ExpandRleImage(progressWindow, data.Detach(), image);
    RETURN_IF_FAILED(ReportProgress(progressWindow, 100));
    *image = data.Detach();
    return ERR_NONE;
}

struct BitmapRecord {
    WORD width;
    WORD height;
    WORD rowBytes;
    BYTE planes;
    BYTE bitsPerPixel;
};

// The record must describe a bitmap and hold all its rows.
ErrorCode CheckBitmapRecord(const BYTE* data, DWORD length, BitmapRecord* record) {
    *record = BitmapRecord{GetLittleWord(data + 2), GetLittleWord(data + 4), GetLittleWord(data + 6), data[8], data[9]};
    const uint64_t pixelBits = (uint64_t)record->width * record->bitsPerPixel;
    if (record->width == 0 || record->height == 0 || record->planes == 0 || record->bitsPerPixel == 0 ||
        (uint64_t)record->rowBytes * 8 < pixelBits)
        return ERR_INVALID_DIB;
    const uint64_t bits = (uint64_t)record->rowBytes * record->height * record->planes;
    return BITMAP_RECORD_BYTES + bits <= length ? ERR_NONE : ERR_INVALID_DIB;
}

#ifdef _WIN32

// A device bitmap takes rows of a whole number of 16-bit words; rows of
// another length are copied to that pitch first.
ImageHandle DeviceBitmapToImage(const BitmapRecord& record, const BYTE* bits, HPALETTE palette) {
    const DWORD pitch = (DWORD)(((uint64_t)record.width * record.bitsPerPixel + 15) / 16 * 2);
    WorkBuffer repacked;
    if (pitch != record.rowBytes) {
        const DWORD rows = (DWORD)record.height * record.planes;
        if (repacked.Allocate(pitch * rows) != ERR_NONE) return nullptr;
        for (DWORD row = 0; row < rows; ++row)
            std::memcpy(repacked.data() + (size_t)row * pitch, bits + (size_t)row * record.rowBytes, pitch);
        bits = repacked.data();
    }
    GdiObject bitmap(CreateBitmap(record.width, record.height, record.planes, record.bitsPerPixel, bits));
    if (!bitmap.get()) return nullptr;
    return BitmapToImage(static_cast<HBITMAP>(bitmap.get()), palette);
}

// A logical palette from the format-9 data: version, entry count, then
// 4-byte entries (as many as the data holds).
HPALETTE CreatePaletteFromData(const BYTE* data, DWORD length) {
    if (length < 4) return nullptr;
    const DWORD count = std::min<DWORD>(GetLittleWord(data + 2), (length - 4) / 4);
    if (count == 0) return nullptr;
    WorkBuffer logical;
    if (logical.Allocate(4 + 4 * count) != ERR_NONE) return nullptr;
    PutLittleWord(logical.data(), GetLittleWord(data));
    PutLittleWord(logical.data() + 2, (WORD)count);
    std::memcpy(logical.data() + 4, data + 4, 4 * (size_t)count);
    return CreatePalette(logical.as<LOGPALETTE>());
}

// A colour bitmap is only for a display of its own planes and depth.
bool DisplayTakes(const BitmapRecord& record) {
    if (record.planes == 1 && record.bitsPerPixel == 1) return true;
    WindowDC screen(nullptr);
    if (!screen.get()) return false;
    return GetDeviceCaps(screen.get(), PLANES) == record.planes &&
           GetDeviceCaps(screen.get(), BITSPIXEL) == record.bitsPerPixel;
}

#endif

ErrorCode ReadDeviceBitmap(InputFile& file, HWND progressWindow, const ClpFormats& formats, ImageHandle* image) {
    if (formats.bitmap.length < BITMAP_RECORD_BYTES) return ERR_INVALID_DIB;
    WorkBuffer data;
    RETURN_IF_FAILED(ReadFormatData(file, progressWindow, formats.bitmap, &data));
    BitmapRecord record;
    RETURN_IF_FAILED(CheckBitmapRecord(data.data(), formats.bitmap.length, &record));
    // A palette too short for its own header is no palette.
    WorkBuffer paletteData;
    if (formats.palette.present && formats.palette.length >= 4) RETURN_IF_FAILED(ReadFormatData(file, progressWindow, formats.palette, &paletteData));
    file.Close();
#ifdef _WIN32
    if (!DisplayTakes(record)) return ERR_INCOMPATIBLE_BITMAP;
    GdiObject palette(paletteData ? CreatePaletteFromData(paletteData.data(), formats.palette.length) : nullptr);
    ImageHandle made = DeviceBitmapToImage(record, data.data() + BITMAP_RECORD_BYTES, static_cast<HPALETTE>(palette.get()));
#else
    // Without the display driver there is no image, and nothing to say.
    ImageHandle made = nullptr;
#endif
    MemOwner owner(made);
    RETURN_IF_FAILED(ReportProgress(progressWindow, 100));
    *image = owner.Detach();
    return ERR_NONE;
}

ErrorCode ReadClpImage(HWND progressWindow, InputFile& file, ImageHandle* image) {
    ClpFormats formats;
    RETURN_IF_FAILED(ReadDescriptors(file, &formats));
    if (formats.dib.present) return ReadDib(file, progressWindow, formats.dib, image);
    return ReadDeviceBitmap(file, progressWindow, formats, image);
}

}  // namespace

ErrorCode ReadClp(HWND progressWindow, const char* path, ImageHandle* image) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    return ReadClpImage(progressWindow, file, image);
}

// ---- WriteClp -------------------------------------------------------------------

namespace {

constexpr DWORD CLP_WRITTEN_HEADER_BYTES = 14;

// The image must hold what its header says: a writer never reads past it.
bool IsWritableImage(ImageHandle image, const BYTE* block) {
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    if (header.biSize != 40 || header.biCompression != BI_RGB) return false;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, header.biClrUsed, &total)) return false;
    return header.biSizeImage == total - ImageBitsOffset(header) && GlobalSize(image) >= total;
}

}  // namespace

ErrorCode WriteClp(HWND progressWindow, const char* path, ImageHandle image) {
    RETURN_IF_FAILED(BeginWrite(progressWindow, path, image));
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BYTE* block = lock.as<BYTE>();
    if (!IsWritableImage(image, block)) return ERR_BAD_ARGUMENT;
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const DWORD length = (DWORD)ImageBitsOffset(header) + header.biSizeImage;

    // One descriptor, written without its name: the data follows at 14.
    BYTE start[CLP_WRITTEN_HEADER_BYTES];
    PutLittleWord(start, CLP_SIGNATURE);
    PutLittleWord(start + 2, 1);
    PutLittleWord(start + 4, CLP_FORMAT_DIB);
    PutLittleDword(start + 6, length);
    PutLittleDword(start + 10, CLP_WRITTEN_HEADER_BYTES);
    OutputFile file;
    RETURN_IF_FAILED(file.Create(path));
    RETURN_IF_FAILED(file.Write(start, sizeof start));
    RETURN_IF_FAILED(WriteAlignedPieces(file, progressWindow, block, length));
    RETURN_IF_FAILED(ReportProgress(progressWindow, 100));
    return file.Keep();
}
