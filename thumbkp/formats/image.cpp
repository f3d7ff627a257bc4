// The image buffer: layout helpers, ImageBuilder, NormalizeImage, DuplicateImage,
// InvertImage.
#include "thumbkp/formats/image.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/settings.h"

// *totalBytes stays 0 on each refusal. A 1-bit image 10 wide and 3 high with 2 colours has a
// stride of 4, so 12 bytes of rows behind an offset of 48 give 60.
bool ComputeImageSize(int64_t width, int64_t height, unsigned bitCount, uint64_t colors, uint64_t* totalBytes) {
    *totalBytes = 0;
    // The header stores both sides as signed 32-bit numbers, so a larger side could not be
    // recorded in it.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
    // 256 entries are the full table of an 8-bit image, the deepest with one. The limit also keeps
    // the offset added below at 1064 or less, so the sum cannot wrap.
    if (colors > 256) return false;
    const uint64_t stride = RowStride64(width, bitCount);
    // The width is positive here, so a stride of 0 means a bitCount of 0.
    if (stride == 0 || stride > IMAGE_MAX_BYTES) return false;
    const uint64_t bits = stride * (uint64_t)height;  // both below 2^32: no overflow
    const uint64_t total = ImageBitsOffset(colors) + bits;
    if (total > IMAGE_MAX_BYTES) return false;
    *totalBytes = total;
    return true;
}

// The cast comes before the multiplication so that the product is formed in 64 bits: a setting of
// 5000 gives 5,000,000,000, more than 32 bits hold.
uint64_t MaximumImagePixels() { return (uint64_t)ReadSettingInt(SETTING_IMAGE_MAX_MEGAPIXELS) * 1000000u; }

ErrorCode CheckImagePixels(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return ERR_NONE;  // the shape checks answer these
    // Both are below 2^32 once the shape checks have passed; larger ones are
    // refused without the product.
    if (width > INT32_MAX || height > INT32_MAX) return ERR_IMAGE_TOO_LARGE;
    // No setting allows less than a megapixel: smaller images (thumbnails,
    // most imaging steps) need no look at the settings file.
    const uint64_t pixels = (uint64_t)width * (uint64_t)height;
    if (pixels <= 1000000u) return ERR_NONE;
    // The limit itself is still allowed: with a setting of 2, 2000 x 1000 passes and 2001 x 1000
    // is refused.
    return pixels > MaximumImagePixels() ? ERR_IMAGE_TOO_LARGE : ERR_NONE;
}

ErrorCode CheckStoredImageData(uint64_t declaredBytes, uint64_t storedBytes, unsigned maximumExpansion) {
    // A megabyte of rows costs nothing worth refusing a damaged file for.
    constexpr uint64_t alwaysTaken = 1u << 20;
    constexpr uint64_t shortestPart = 16;
    // A maximumExpansion of 0 switches the check off, whatever the sizes are.
    if (declaredBytes <= alwaysTaken || maximumExpansion == 0) return ERR_NONE;
    const uint64_t holds = storedBytes * maximumExpansion;  // files are far below 2^58 bytes
    // For 16,000,000 declared bytes the file must be able to yield 1,000,000: that takes 1,000,000
    // stored bytes at an expansion of 1, but 15,625 at an expansion of 64.
    return holds >= declaredBytes / shortestPart ? ERR_NONE : ERR_IMAGE_FILE_TOO_SHORT;
}

ErrorCode CreateImage(LONG width, LONG height, WORD bitCount, ErrorCode tooLarge, ImageHandle* image) {
    if (!image) return ERR_BAD_ARGUMENT;
    *image = nullptr;
    // The builder owns the block until Deliver, so a failing Create leaves nothing for the caller
    // to free and *image stays null.
    ImageBuilder builder;
    RETURN_IF_FAILED(builder.Create(width, height, bitCount, tooLarge));
    builder.Deliver(image);
    return ERR_NONE;
}

// ---- ImageBuilder -----------------------------------------------------------------

ErrorCode ImageBuilder::Allocate(uint64_t bytes) {
    // An earlier block goes first, so a builder can be used again without holding two large blocks
    // at once.
    Release();
    // The upper limit is what makes the cast to DWORD below lossless.
    if (bytes == 0 || bytes > IMAGE_MAX_BYTES) return ERR_OUT_OF_MEMORY;
    return buffer_.Allocate((DWORD)bytes);
}

ErrorCode ImageBuilder::Create(LONG width, LONG height, WORD bitCount, ErrorCode tooLarge) {
    Release();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return ERR_BAD_ARGUMENT;
    const DWORD colors = FullColorCount(bitCount);
    uint64_t total = 0;
    // The shape check has to come before CheckImagePixels, which answers ERR_NONE for a width or
    // height that is not positive and leaves refusing it to this call.
    if (!ComputeImageSize(width, height, bitCount, colors, &total)) return tooLarge;
    RETURN_IF_FAILED(CheckImagePixels(width, height));
    RETURN_IF_FAILED(Allocate(total));
    // The block arrives zeroed, so the header fields not set here, the resolution among them, are
    // already 0 as the normalised layout wants.
    BITMAPINFOHEADER* info = header();
    info->biSize = 40;
    info->biWidth = width;
    info->biHeight = height;
    info->biPlanes = 1;
    info->biBitCount = bitCount;
    info->biCompression = BI_RGB;
    info->biSizeImage = (DWORD)(RowStride64(width, bitCount) * (uint64_t)height);
    info->biClrUsed = colors;
    info->biClrImportant = colors;
    return ERR_NONE;
}

// `source` must not be this builder's own block: Release would free it before its header is read.
ErrorCode ImageBuilder::CreateLike(const void* source, LONG width, LONG height, ErrorCode tooLarge) {
    Release();
    const BITMAPINFOHEADER& from = *ImageHeader(source);
    uint64_t total = 0;
    if (!ComputeImageSize(width, height, from.biBitCount, from.biClrUsed, &total)) return tooLarge;
    RETURN_IF_FAILED(CheckImagePixels(width, height));
    RETURN_IF_FAILED(Allocate(total));
    // Copies the header together with the biClrUsed entries behind it. ComputeImageSize has
    // limited that count to 256 and sized the new block for it. The fields that depend on the
    // shape are then overwritten.
    std::memcpy(block(), source, ImageBitsOffset(from));
    BITMAPINFOHEADER* info = header();
    info->biWidth = width;
    info->biHeight = height;
    info->biSizeImage = (DWORD)(RowStride64(width, from.biBitCount) * (uint64_t)height);
    return ERR_NONE;
}

ErrorCode GetImageHeader(ImageHandle image, BITMAPINFOHEADER* header) {
    if (!header) return ERR_BAD_ARGUMENT;
    // Cleared before the handle is looked at, so a caller that gets an error finds zeros and not
    // leftovers.
    std::memset(header, 0, sizeof *header);
    if (!image) return ERR_BAD_ARGUMENT;
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    std::memcpy(header, lock.get(), sizeof *header);
    return ERR_NONE;
}

// ---- NormalizeImage -------------------------------------------------------------

namespace {

// Grows the block of `image` (unlocked) to `bytes`, keeping its contents and
// zeroing what is added. The memory manager is told of the new handle. On
// failure the image has been released and 0 is returned.
ImageHandle GrowImageBlock(ImageHandle image, uint64_t bytes) {
    const SIZE_T oldSize = GlobalSize(image);
    // The manager must forget the old handle before the reallocation, which may return a different
    // one.
    MemForget(image);
    HGLOBAL grown = GlobalReAlloc(image, (SIZE_T)bytes, GMEM_MOVEABLE);
    if (!grown) {
        // A failed reallocation leaves the old block valid. It is registered again so that MemFree
        // can release it in the usual way.
        MemAdopt(image);
        MemFree(image);
        return nullptr;
    }
    if (MemAdopt(grown) != 0) {
        // The manager did not take this handle, so it is freed directly and not through MemFree.
        GlobalFree(grown);
        return nullptr;
    }
    BYTE* block = static_cast<BYTE*>(MemLock(grown));
    if (block) {
        // GlobalReAlloc without GMEM_ZEROINIT leaves the added bytes undefined.
        if (bytes > oldSize) std::memset(block + oldSize, 0, (size_t)(bytes - oldSize));
        MemUnlock(grown);
    }
    return grown;
}

// Moves `height` rows of `stride` bytes from `from` to `to` within the block,
// one row at a time through a work buffer: last row first when the rows move
// to higher addresses, first row first when they move down.
ErrorCode MoveRows(BYTE* block, uint64_t from, uint64_t to, DWORD stride, DWORD height) {
    // The distance moved can be shorter than a row, so a row's old and new places may overlap,
    // which memcpy does not allow. The work buffer separates them.
    WorkBuffer row;
    RETURN_IF_FAILED(row.Allocate(stride));
    // The direction keeps unread rows intact. Moving rows of 8 bytes from offset 56 to 104, row 0
    // lands where row 6 still lies (56 + 6 * 8), so row 6 has to be moved before it.
    if (to > from) {
        for (DWORD index = height; index-- > 0;) {
            std::memcpy(row.data(), block + from + (uint64_t)index * stride, stride);
            std::memcpy(block + to + (uint64_t)index * stride, row.data(), stride);
        }
    } else {
        for (DWORD index = 0; index < height; ++index) {
            std::memcpy(row.data(), block + from + (uint64_t)index * stride, stride);
            std::memcpy(block + to + (uint64_t)index * stride, row.data(), stride);
        }
    }
    return ERR_NONE;
}

void InvertTwoColorRows(BYTE* bits, DWORD stride, LONG width, LONG height) {
    const DWORD wholeBytes = (DWORD)width / 8;
    const unsigned partialBits = (unsigned)width % 8;
    for (LONG row = 0; row < height; ++row) {
        BYTE* line = bits + (size_t)row * stride;
        for (DWORD index = 0; index < wholeBytes; ++index) line[index] = (BYTE)~line[index];
        // Keeps the pixel bits at the top of the last byte and zeroes the rest. A width of 10 has
        // 1 whole byte and 2 partial bits, so the mask is 0xC0 in its low byte.
        if (partialBits) line[wholeBytes] = (BYTE)(~line[wholeBytes] & (0xFF << (8 - partialBits)));
    }
}

void ClearPadding(BYTE* bits, DWORD stride, LONG width, LONG height, WORD bitCount) {
    for (LONG row = 0; row < height; ++row) {
        BYTE* line = bits + (size_t)row * stride;
        // `keep` counts the bytes of the row that hold pixels. A shared last byte is masked first
        // and then counted: 4 bits at width 5 give 2 whole bytes, a masked third, and 1 byte of
        // the 4-byte stride left to clear.
        DWORD keep = 0;
        switch (bitCount) {
        case 1:
            keep = (DWORD)width / 8;
            if (width % 8) {
                line[keep] &= (BYTE)(0xFF << (8 - width % 8));
                ++keep;
            }
            break;
        case 4:
            keep = (DWORD)width / 2;
            if (width % 2) {
                line[keep] &= 0xF0;
                ++keep;
            }
            break;
        case 8:
            keep = (DWORD)width;
            break;
        // This is the 24-bit case, as NormalizeImage lets no other depth through: width 5 keeps 15
        // bytes of a stride of 16.
        default:
            keep = 3u * (DWORD)width;
            break;
        }
        if (keep < stride) std::memset(line + keep, 0, stride - keep);
    }
}

}  // namespace

ImageHandle NormalizeImage(ImageHandle image) {
    if (!image) return nullptr;
    // This copy keeps the values as they were read. The steps below rely on it after the block's
    // own header has been rewritten.
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) return nullptr;

    const WORD bitCount = header.biBitCount;
    const DWORD full = FullColorCount(bitCount);
    uint64_t normalBytes = 0;
    // Readers produce only these shapes; anything else cannot be laid out and
    // is released rather than passed on.
    if ((full == 0 && bitCount != 24) ||
        !ComputeImageSize(header.biWidth, header.biHeight, bitCount, full, &normalBytes)) {
        MemFree(image);
        return nullptr;
    }
    const DWORD stride = RowStride(header);
    const DWORD height = (DWORD)header.biHeight;
    const uint64_t bitsBytes = (uint64_t)stride * height;
    const uint64_t newOffset = ImageBitsOffset((uint64_t)full);

    // Where the rows are now: behind a full table when the table is complete
    // or unspecified, otherwise behind the declared one.
    const bool tableMoves = header.biClrUsed != 0 && header.biClrUsed != full;
    const DWORD oldCount = tableMoves ? header.biClrUsed : full;
    // An 8-bit image declaring 16 colours has its rows at 40 + 64 = 104 and needs them at 40 +
    // 1024 = 1064. A biClrUsed of 0 counts as a full table, so nothing moves.
    const uint64_t oldOffset = (tableMoves ? (uint64_t)header.biSize : 40u) + 4u * (uint64_t)oldCount;
    // The rows are moved inside the block, so it must be large enough for the old layout as well
    // as the new one.
    uint64_t needed = std::max(oldOffset, newOffset) + bitsBytes;
    if (needed > IMAGE_MAX_BYTES) {
        MemFree(image);
        return nullptr;
    }
    if (GlobalSize(image) < needed) {
        // The handle may change here. On failure the image is already released, so it must not be
        // freed again.
        image = GrowImageBlock(image, needed);
        if (!image) return nullptr;
    }

    BYTE* block = static_cast<BYTE*>(MemLock(image));
    if (!block) {
        MemFree(image);
        return nullptr;
    }

    if (tableMoves) {
        if (MoveRows(block, oldOffset, newOffset, stride, height) != ERR_NONE) {
            // The block is still locked at this point, unlike on the failure paths above.
            MemKill(image);
            return nullptr;
        }
        RGBQUAD* colors = ImageColors(block);
        if (oldCount < full) {
            // The table read from behind biSize bytes; our readers always
            // write 40, but keep whatever they declared in the right place.
            if (header.biSize != 40) std::memmove(colors, block + header.biSize, 4u * (size_t)oldCount);
            std::memset(colors + oldCount, 0, 4u * (size_t)(full - oldCount));
        } else if (header.biSize != 40 && full > 0) {
            std::memmove(colors, block + header.biSize, 4u * (size_t)full);
        }
    }

    BITMAPINFOHEADER* info = ImageHeader(block);
    info->biSize = 40;
    info->biPlanes = 1;
    info->biCompression = BI_RGB;
    info->biXPelsPerMeter = 0;
    info->biYPelsPerMeter = 0;
    info->biClrUsed = full;
    info->biClrImportant = full;
    info->biSizeImage = (DWORD)bitsBytes;
    RGBQUAD* colors = ImageColors(block);
    for (DWORD index = 0; index < full; ++index) colors[index].rgbReserved = 0;

    BYTE* bits = block + newOffset;
    // Swapping the two entries and complementing the pixels leaves the picture as it was: with
    // white first and black second, a white pixel changes from 0 to 1 and entry 1 is now white.
    // Equal blue bytes are left alone.
    if (bitCount == 1 && colors[1].rgbBlue < colors[0].rgbBlue) {
        const RGBQUAD first = colors[0];
        colors[0] = colors[1];
        colors[1] = first;
        InvertTwoColorRows(bits, stride, header.biWidth, header.biHeight);
    }
    // Has to run after the rows have reached their final offset, since it clears whatever lies
    // between the pixels and the end of the stride.
    ClearPadding(bits, stride, header.biWidth, header.biHeight, bitCount);
    MemUnlock(image);
    return image;
}

// ---- DuplicateImage ---------------------------------------------------------------

ErrorCode DuplicateImage(ImageHandle image, ImageHandle* copy) {
    if (!image || !copy) return ERR_BAD_ARGUMENT;
    *copy = nullptr;
    // The size is the block's own and not the one its header implies, so spare bytes behind the
    // rows are copied too.
    const SIZE_T size = GlobalSize(image);
    if (size == 0 || size > IMAGE_MAX_BYTES) return ERR_BAD_ARGUMENT;
    HGLOBAL duplicate = MemAlloc(MEM_FLAGS, (DWORD)size);
    if (!duplicate) return ERR_OUT_OF_MEMORY;
    MemLockGuard source(image);
    MemLockGuard target(duplicate);
    if (!source || !target) {
        // The guard's lock has to be given up before the block is freed, and likewise before the
        // copy is handed over unlocked.
        target.Release();
        MemFree(duplicate);
        return ERR_BAD_ARGUMENT;
    }
    std::memcpy(target.get(), source.get(), size);
    target.Release();
    *copy = duplicate;
    return ERR_NONE;
}

// ---- InvertImage ------------------------------------------------------------------

namespace {

// Complements the copy's pixels or colour table; false when its header
// describes rows or a table the block does not hold.
bool InvertBlock(BYTE* block, SIZE_T size) {
    if (size < sizeof(BITMAPINFOHEADER)) return false;
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    const WORD bitCount = header.biBitCount;
    if (bitCount == 1 || bitCount == 24) {
        uint64_t total = 0;
        // Uses biClrUsed as it stands, the same count ImageBits goes by, so the size checked here
        // covers exactly the rows changed below.
        if (!ComputeImageSize(header.biWidth, header.biHeight, bitCount, header.biClrUsed, &total) || total > size)
            return false;
        const DWORD stride = RowStride(header);
        BYTE* bits = ImageBits(block);
        if (bitCount == 1) {
            InvertTwoColorRows(bits, stride, header.biWidth, header.biHeight);
            return true;
        }
        const size_t rowBytes = 3u * (size_t)header.biWidth;
        for (LONG row = 0; row < header.biHeight; ++row) {
            BYTE* line = bits + (size_t)row * stride;
            for (size_t index = 0; index < rowBytes; ++index) line[index] = (BYTE)~line[index];
        }
        return true;
    }
    // A count of 0 means a full table, so an 8-bit block must hold at least 1064 bytes. An entry
    // of blue 10, green 200, red 255 becomes 245, 55, 0.
    const DWORD entries = header.biClrUsed != 0 ? header.biClrUsed : FullColorCount(bitCount);
    if (entries > 256 || ImageBitsOffset((uint64_t)entries) > size) return false;
    RGBQUAD* colors = ImageColors(block);
    for (DWORD index = 0; index < entries; ++index) {
        colors[index].rgbBlue = (BYTE)~colors[index].rgbBlue;
        colors[index].rgbGreen = (BYTE)~colors[index].rgbGreen;
        colors[index].rgbRed = (BYTE)~colors[index].rgbRed;
        colors[index].rgbReserved = 0;
    }
    return true;
}

}  // namespace

ErrorCode InvertImage(ImageHandle image, ImageHandle* result) {
    if (!result) return ERR_BAD_ARGUMENT;
    *result = nullptr;
    if (!image) return ERR_BAD_ARGUMENT;
    ImageHandle copy = nullptr;
    RETURN_IF_FAILED(DuplicateImage(image, &copy));
    bool inverted = false;
    {
        // The inner scope ends the lock before the copy is freed or handed to the caller.
        MemLockGuard lock(copy);
        inverted = lock && InvertBlock(lock.as<BYTE>(), GlobalSize(copy));
    }
    if (!inverted) {
        MemFree(copy);
        return ERR_BAD_ARGUMENT;
    }
    *result = copy;
    return ERR_NONE;
}
