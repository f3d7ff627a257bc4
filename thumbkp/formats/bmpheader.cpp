#include "thumbkp/formats/bmpheader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "thumbkp/base/bytes.h"
#include "thumbkp/formats/image.h"

namespace {

constexpr WORD BMP_SIGNATURE = 0x4D42;  // "BM"
constexpr DWORD FILE_HEADER_BYTES = 14;
constexpr DWORD CORE_HEADER_BYTES = 12;
constexpr DWORD WINDOWS_HEADER_BYTES = 40;
constexpr DWORD OS2_V2_HEADER_BYTES = 64;
constexpr DWORD LARGEST_HEADER_BYTES = 124;
// Red, green and blue masks stored behind a 40-byte header.
constexpr DWORD TRAILING_MASK_BYTES = 12;
constexpr DWORD COMPRESSION_BITFIELDS = 3;

// The Windows headers: 40 bytes, then with the red, green and blue masks (52),
// the alpha mask (56), the colour space (108) and the profile (124).
bool IsWindowsHeaderSize(DWORD size) {
    return size == WINDOWS_HEADER_BYTES || size == 52 || size == 56 || size == 108 || size == LARGEST_HEADER_BYTES;
}

// The first 40 bytes of a Windows or OS/2 2.x header.
void HeaderFromBytes(const BYTE* p, BITMAPINFOHEADER* header) {
    header->biSize = GetLittleDword(p);
    header->biWidth = (LONG)GetLittleDword(p + 4);
    header->biHeight = (LONG)GetLittleDword(p + 8);
    header->biPlanes = GetLittleWord(p + 12);
    header->biBitCount = GetLittleWord(p + 14);
    header->biCompression = GetLittleDword(p + 16);
    header->biSizeImage = GetLittleDword(p + 20);
    header->biXPelsPerMeter = (LONG)GetLittleDword(p + 24);
    header->biYPelsPerMeter = (LONG)GetLittleDword(p + 28);
    header->biClrUsed = GetLittleDword(p + 32);
    header->biClrImportant = GetLittleDword(p + 36);
}

// The OS/2 core header as a Windows one: its sizes are unsigned 16-bit
// numbers, its table always full.
void HeaderFromCoreBytes(const BYTE* p, BITMAPINFOHEADER* header) {
    std::memset(header, 0, sizeof *header);
    header->biSize = WINDOWS_HEADER_BYTES;
    header->biWidth = GetLittleWord(p + 4);
    header->biHeight = GetLittleWord(p + 6);
    header->biPlanes = GetLittleWord(p + 8);
    header->biBitCount = GetLittleWord(p + 10);
    header->biClrUsed = header->biClrImportant = FullColorCount(header->biBitCount);
}

// A channel mask must be one run of at most 8 bits inside the pixel.
bool IsTakenMask(DWORD mask, unsigned pixelBits) {
    if (mask == 0) return true;
    if (pixelBits < 32 && (mask >> pixelBits) != 0) return false;
    while ((mask & 1) == 0) mask >>= 1;
    const uint64_t run = (uint64_t)mask + 1;  // a power of two when the bits are contiguous
    return (run & (run - 1)) == 0 && run <= 256;
}

bool AreTakenMasks(const DWORD* masks, unsigned pixelBits) {
    DWORD seen = 0;
    for (int channel = 0; channel < BMP_CHANNELS; ++channel) {
        if (!IsTakenMask(masks[channel], pixelBits) || (masks[channel] & seen) != 0) return false;
        seen |= masks[channel];
    }
    return true;
}

void SetDefaultMasks(unsigned pixelBits, DWORD* masks) {
    if (pixelBits == 16) {
        masks[BMP_RED] = 0x7C00, masks[BMP_GREEN] = 0x03E0, masks[BMP_BLUE] = 0x001F;
    } else {
        masks[BMP_RED] = 0xFF0000, masks[BMP_GREEN] = 0xFF00, masks[BMP_BLUE] = 0xFF;
    }
    masks[BMP_ALPHA] = 0;
}

// How the bits of a header with this compression and depth are coded. OS/2
// 2.x uses 3 and 4 for its own compressions, which are not decoded.
BmpPixels PixelsOf(const BITMAPINFOHEADER& header, bool windows) {
    const unsigned bits = header.biBitCount;
    const bool masked = bits == 16 || bits == 32;
    switch (header.biCompression) {
    case BI_RGB:
        return masked ? BMP_PIXELS_MASKED : BMP_PIXELS_STORED;
    case BI_RLE8:
    case BI_RLE4:
        return masked ? BMP_PIXELS_NONE : BMP_PIXELS_RLE;
    case COMPRESSION_BITFIELDS:
        return windows && masked ? BMP_PIXELS_MASKED : BMP_PIXELS_NONE;
    default:
        return BMP_PIXELS_NONE;  // among them embedded JPEG and PNG pictures
    }
}

}  // namespace

ErrorCode ReadBmpHeaders(InputFile& file, BmpFileInfo* info) {
    std::memset(info, 0, sizeof *info);
    BYTE fileHeader[FILE_HEADER_BYTES];
    BYTE infoHeader[LARGEST_HEADER_BYTES];
    RETURN_IF_FAILED(file.ReadExact(fileHeader, sizeof fileHeader));
    if (GetLittleWord(fileHeader) != BMP_SIGNATURE) return ERR_BAD_BMP;
    // The info header is read by its declared size, so that a small OS/2
    // bitmap (shorter than a Windows header) can still be read.
    RETURN_IF_FAILED(file.ReadExact(infoHeader, 4));
    const DWORD declared = GetLittleDword(infoHeader);
    const bool windows = IsWindowsHeaderSize(declared);
    if (!windows && declared != CORE_HEADER_BYTES && declared != OS2_V2_HEADER_BYTES) return ERR_BAD_BMP;
    RETURN_IF_FAILED(file.ReadExact(infoHeader + 4, declared - 4));

    BITMAPINFOHEADER& header = info->header;
    if (declared == CORE_HEADER_BYTES) {
        HeaderFromCoreBytes(infoHeader, &header);
    } else {
        HeaderFromBytes(infoHeader, &header);
        header.biSize = WINDOWS_HEADER_BYTES;
    }
    info->tableEntryBytes = declared == CORE_HEADER_BYTES ? 3 : 4;
    if (header.biPlanes != 1) return ERR_BAD_BMP;
    info->pixels = PixelsOf(header, windows);
    // A compression this reader does not decode: nothing more to check.
    if (info->pixels == BMP_PIXELS_NONE) return ERR_NONE;

    const unsigned bits = header.biBitCount;
    const DWORD full = FullColorCount(bits);
    if (full == 0 && bits != 16 && bits != 24 && bits != 32) return ERR_BAD_BMP;
    if (full == 0) {
        header.biClrUsed = header.biClrImportant = 0;
    } else {
        if (header.biClrUsed == 0) header.biClrUsed = full;
        if (header.biClrImportant == 0) header.biClrImportant = full;
    }

    DWORD tableOffset = FILE_HEADER_BYTES + declared;
    if (info->pixels == BMP_PIXELS_MASKED) {
        SetDefaultMasks(bits, info->masks);
        if (header.biCompression == COMPRESSION_BITFIELDS) {
            if (declared == WINDOWS_HEADER_BYTES) {
                BYTE masks[TRAILING_MASK_BYTES];
                RETURN_IF_FAILED(file.ReadExact(masks, sizeof masks));
                for (int channel = 0; channel < 3; ++channel) info->masks[channel] = GetLittleDword(masks + 4 * channel);
                tableOffset += TRAILING_MASK_BYTES;
            } else {
                for (int channel = 0; channel < 3; ++channel)
                    info->masks[channel] = GetLittleDword(infoHeader + WINDOWS_HEADER_BYTES + 4 * channel);
                if (declared >= 56) info->masks[BMP_ALPHA] = GetLittleDword(infoHeader + 52);
            }
            if (!AreTakenMasks(info->masks, bits)) return ERR_BAD_BMP;
        }
    }

    // A negative height in a Windows header stores the top row first, which
    // only uncompressed rows can do.
    if (header.biHeight < 0) {
        if (!windows || info->pixels == BMP_PIXELS_RLE) return ERR_BAD_BMP;
        if ((int64_t)header.biHeight < -(int64_t)INT32_MAX) return ERR_BAD_BMP;
        header.biHeight = -header.biHeight;
        info->topDown = true;
    }
    // A size the image layout cannot hold, whether as the file's rows or as
    // the image they become, is not a bitmap this program can read.
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, bits, full, &total)) return ERR_BAD_BMP;
    if (info->pixels == BMP_PIXELS_MASKED && !ComputeImageSize(header.biWidth, header.biHeight, 24, 0, &total))
        return ERR_BAD_BMP;

    // The colour table follows the header; the bits follow the table, or lie
    // where the file header says when that is further on.
    info->tableOffset = tableOffset;
    info->tableEntries = declared == CORE_HEADER_BYTES ? full : std::min(header.biClrUsed, full);
    const uint64_t tableEnd = (uint64_t)tableOffset + (uint64_t)info->tableEntryBytes * info->tableEntries;
    info->bitsOffset = (DWORD)std::max<uint64_t>(tableEnd, GetLittleDword(fileHeader + 10));
    return ERR_NONE;
}
