/*
 * Turns a bitmap block from outside into an image in three stages. The header is copied out and
 * checked, and every offset and size is worked out in 64 bits and compared with the block's real
 * size before the table or rows are touched. The pieces are then copied into a new block with a
 * full colour table. Run-length data is expanded from that copy, and both paths end in the same
 * normalising step.
 */
#include "thumbkp/formats/clipboarddib.h"

#include <cstring>

#include "thumbkp/base/memory.h"
#include "thumbkp/formats/rleimage.h"

namespace {

constexpr DWORD DIB_HEADER_SIZE = 40;

bool IsTakenCompression(DWORD compression, unsigned bits) {
    return compression == BI_RGB || (compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4);
}

}  // namespace

ErrorCode ClipboardDibToImage(HWND progressWindow, const void* block, size_t blockSize, ImageHandle* image) {
    *image = nullptr;
    if (block == nullptr || blockSize < DIB_HEADER_SIZE) return ERR_INVALID_DIB;
    BITMAPINFOHEADER header;
    std::memcpy(&header, block, sizeof header);
    const unsigned bits = header.biBitCount;
    if (header.biSize != DIB_HEADER_SIZE || header.biPlanes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return ERR_INVALID_DIB;
    if (header.biWidth <= 0 || header.biHeight <= 0 || !IsTakenCompression(header.biCompression, bits))
        return ERR_INVALID_DIB;
    // The block's colour table: a count of 0 is a full one; a 24-bit bitmap
    // may carry one that its pixels do not use.
    const DWORD fullColors = FullColorCount(bits);
    // Held in 64 bits because a 24-bit header may claim any count, and four times a large one
    // would wrap in 32 bits.
    const uint64_t blockColors = header.biClrUsed != 0 ? header.biClrUsed : fullColors;
    if (bits != 24 && blockColors > fullColors) return ERR_INVALID_DIB;
    const uint64_t blockBitsOffset = DIB_HEADER_SIZE + 4 * blockColors;
    const uint64_t rowsSize = RowStride64(header.biWidth, bits) * (uint64_t)header.biHeight;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, bits, fullColors, &total)) return ERR_INVALID_DIB;
    // For uncompressed rows the header's own biSizeImage is ignored; a run-length stream has no
    // other measure of its length, so 0 is refused there.
    const uint64_t bitsSize = header.biCompression == BI_RGB ? rowsSize : header.biSizeImage;
    // The offset is tested first, so the subtraction cannot wrap below zero.
    if (bitsSize == 0 || blockBitsOffset > blockSize || bitsSize > blockSize - blockBitsOffset) return ERR_INVALID_DIB;

    const BYTE* source = static_cast<const BYTE*>(block);
    const uint64_t tableBytes = 4 * (uint64_t)fullColors;
    const uint64_t copySize = DIB_HEADER_SIZE + tableBytes + bitsSize;
    if (copySize > 0xFFFFFFFFu) return ERR_INVALID_DIB;
    MemOwner copy(MemAlloc(MEM_FLAGS, (DWORD)copySize));
    if (!copy) return ERR_OUT_OF_MEMORY;
    {
        MemLockGuard lock(copy.get());
        BYTE* target = static_cast<BYTE*>(lock.get());
        BITMAPINFOHEADER normalised = header;
        // The copy's table is full even when the block's is short: with 16 colours at 8 bits, the
        // bits move from offset 104 to 1064.
        normalised.biClrUsed = fullColors;
        normalised.biClrImportant = fullColors;
        normalised.biXPelsPerMeter = 0;
        normalised.biYPelsPerMeter = 0;
        normalised.biSizeImage = (DWORD)bitsSize;
        std::memcpy(target, &normalised, sizeof normalised);
        if (bits != 24) std::memcpy(target + DIB_HEADER_SIZE, source + DIB_HEADER_SIZE, (size_t)(4 * blockColors));
        std::memcpy(target + DIB_HEADER_SIZE + tableBytes, source + blockBitsOffset, (size_t)bitsSize);
    }
    ImageHandle taken = nullptr;
    if (header.biCompression != BI_RGB) {
        const ErrorCode expanded = ExpandRleImage(progressWindow, copy.Detach(), &taken);
        if (expanded != ERR_NONE) return expanded;
        // Success without an image is turned into an error here, before the normalising step.
        if (taken == nullptr) return ERR_INVALID_DIB;
    } else {
        taken = copy.Detach();
    }
    // Padding bits, reserved bytes and the order of two colours as the image
    // layout has them.
    *image = NormalizeImage(taken);
    return *image != nullptr ? ERR_NONE : ERR_OUT_OF_MEMORY;
}
