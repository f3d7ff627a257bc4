// Pixel access shared by the imaging operations (the layout itself is the
// image buffer's), and the check every operation makes before it trusts an
// image's header.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/formats/image.h"

namespace imaging {

inline bool IsImageDepth(DWORD bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// Whether the locked block behind `handle` holds what its header claims: a
// supported depth, positive dimensions, a colour table of at most 256 entries
// and all rows inside the block. Every operation checks this before it
// addresses a row, so a damaged header cannot carry a read past the block.
inline bool IsUsableImage(HGLOBAL handle, const void* block) {
    const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(block);
    if (!IsImageDepth(header->biBitCount) || header->biWidth <= 0 || header->biHeight <= 0) return false;
    if (header->biClrUsed > 256) return false;
    uint64_t needed = 0;
    return ComputeImageSize(header->biWidth, header->biHeight, header->biBitCount, header->biClrUsed, &needed) &&
           needed <= uint64_t(GlobalSize(handle));
}

// The colour index of pixel x of a 1-, 4- or 8-bit row.
inline BYTE PixelIndex(const BYTE* row, DWORD bits, DWORD x) {
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

// Grey level of a colour: (30 red + 59 green + 11 blue) / 100, never above 255.
inline BYTE GreyLevel(DWORD red, DWORD green, DWORD blue) {
    const DWORD level = (30 * red + 59 * green + 11 * blue) / 100;
    return BYTE(level > 255 ? 255 : level);
}

}  // namespace imaging
