// Windows metafiles (.wmf): the file's headers and bits; the playing is
// window code (metafile.cpp, Win32 only).
#include "thumbkp/formats/wmf.h"

#include <algorithm>

#include "thumbkp/base/bytes.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/formats/imagefile.h"
#ifdef _WIN32
#include "thumbkp/formats/metafile.h"
#endif

namespace {

constexpr DWORD PLACEABLE_KEY = 0x9AC6CDD7;
constexpr DWORD PLACEABLE_BYTES = 22;
constexpr DWORD METAFILE_HEADER_BYTES = 18;
constexpr LONG PIXELS_PER_INCH = 96;

ErrorCode CheckMetafileHeader(const BYTE* header, WmfFileInfo* info) {
    const WORD type = GetLittleWord(header);
    if (type != 1 && type != 2) return ERR_BAD_WMF;
    info->dataBytes = 2u * (uint64_t)GetLittleDword(header + 6);
    return ERR_NONE;
}

// Reads the metafile's bits behind the placeable header into `bits`: first up
// to the next 10240-byte boundary of the file, then 10240 bytes at a time
// until all came or the file ends. Only a first read that brings nothing is
// an error; what the file does not hold stays zero.
ErrorCode ReadPlaceableBits(InputFile& file, const WmfFileInfo& info, BYTE* bits) {
    RETURN_IF_FAILED(file.Seek(info.dataOffset));
    const uint64_t available = std::min(info.dataBytes, file.Length() - info.dataOffset);
    uint64_t got = 0;
    RETURN_IF_FAILED(ReadAlignedPieces(file, nullptr, bits, available, &got));
    if (got == 0) return ERR_READ_FILE;
    return ERR_NONE;
}

}  // namespace

void PlaceableSize(int16_t left, int16_t top, int16_t right, int16_t bottom, WORD unitsPerInch, LONG* width,
                   LONG* height) {
    *width = *height = 0;
    const int32_t across = (int32_t)right - left, down = (int32_t)bottom - top;
    if (unitsPerInch == 0 || across <= 0 || down <= 0) return;
    *width = across * PIXELS_PER_INCH / unitsPerInch;
    *height = down * PIXELS_PER_INCH / unitsPerInch;
}

ErrorCode ReadWmfHeaders(InputFile& file, WmfFileInfo* info) {
    *info = WmfFileInfo{};
    BYTE start[PLACEABLE_BYTES + METAFILE_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(start, 4));
    if (GetLittleDword(start) != PLACEABLE_KEY) {
        RETURN_IF_FAILED(file.ReadExact(start + 4, METAFILE_HEADER_BYTES - 4));
        return CheckMetafileHeader(start, info);
    }
    RETURN_IF_FAILED(file.ReadExact(start + 4, PLACEABLE_BYTES - 4));
    info->placeable = true;
    info->dataOffset = PLACEABLE_BYTES;
    PlaceableSize((int16_t)GetLittleWord(start + 6), (int16_t)GetLittleWord(start + 8),
                  (int16_t)GetLittleWord(start + 10), (int16_t)GetLittleWord(start + 12), GetLittleWord(start + 14),
                  &info->originalWidth, &info->originalHeight);
    RETURN_IF_FAILED(file.ReadExact(start + PLACEABLE_BYTES, METAFILE_HEADER_BYTES));
    RETURN_IF_FAILED(CheckMetafileHeader(start + PLACEABLE_BYTES, info));
    // Some writers count the placeable header in the size too: the block
    // never outgrows the file, and what the file lacks stays zero.
    info->dataBytes = std::min(info->dataBytes, file.Length());
    return ERR_NONE;
}

ErrorCode ReadWmf(HWND progressWindow, const char* path, ImageHandle* image, HINSTANCE instance, const char* name,
                  BOOL ask) {
    RETURN_IF_FAILED(BeginRead(progressWindow, path, image));
    InputFile file;
    RETURN_IF_FAILED(file.Open(path));
    WmfFileInfo info;
    RETURN_IF_FAILED(ReadWmfHeaders(file, &info));

    WorkBuffer bits;
    if (info.placeable) {
        if (info.dataBytes > 0xFFFFFFFFu) return ERR_OUT_OF_MEMORY;
        RETURN_IF_FAILED(bits.Allocate((DWORD)std::max<uint64_t>(info.dataBytes, 1)));
        RETURN_IF_FAILED(ReadPlaceableBits(file, info, bits.data()));
    }
    file.Close();
#ifdef _WIN32
    // The metafile copies the bits; the work buffer then goes.
    Metafile metafile(info.placeable ? MetafileFromBits(bits.data(), (DWORD)info.dataBytes) : MetafileFromFile(path));
    bits.Release();
    if (!metafile.get()) return ERR_SET_BITS;
    if (progressWindow) RETURN_IF_FAILED(ReportProgress(progressWindow, 50));
    ImageHandle played = MetafileToImage(ask ? progressWindow : nullptr, instance, info.originalWidth,
                                         info.originalHeight, metafile.get(), name);
    if (!played) return ERR_SET_BITS;
    if (progressWindow && ReportProgress(progressWindow, 100) == ERR_ABORTED) {
        MemFree(played);
        return ERR_ABORTED;
    }
    *image = played;
    return ERR_NONE;
#else
    // No display driver to play it into.
    (void)instance;
    (void)name;
    (void)ask;
    return ERR_SET_BITS;
#endif
}
