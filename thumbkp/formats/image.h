// The in-memory image: its layout, the helpers that address it, and the
// builder that makes a new one.
//
// An ImageHandle is a managed handle (thumbkp/base/memory.h) whose block holds
// a packed device-independent bitmap: a 40-byte BITMAPINFOHEADER, biClrUsed
// colour entries of 4 bytes (blue, green, red, reserved), then biHeight rows,
// bottom row first, each padded to a multiple of 4 bytes. The block may be
// larger than the header implies.
//
// After ReadImage (formats/readimage.h) an image is normalised: biSize 40, one
// plane, no compression, no resolution, depth 1/4/8/24, a full colour table
// (2, 16, 256 entries; none for 24 bits) with zero reserved bytes, biSizeImage
// = stride x height, zero row padding, in 1-bit images entry 0 not brighter
// (blue byte) than entry 1, and the handle unlocked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/workbuffer.h"

typedef HGLOBAL ImageHandle;

// ---- layout helpers ---------------------------------------------------------

// Bytes per row: ((bitCount * width + 31) / 32) * 4, computed in 64 bits so
// that a width from a file cannot overflow it.
inline uint64_t RowStride64(int64_t width, unsigned bitCount) {
    if (width <= 0) return 0;
    return (((uint64_t)bitCount * (uint64_t)width + 31u) / 32u) * 4u;
}
inline DWORD RowStride(const BITMAPINFOHEADER& header) {
    return (DWORD)RowStride64(header.biWidth, header.biBitCount);
}

// 2^bitCount for 1, 4 and 8 bits; 0 for 24 (and anything else).
inline DWORD FullColorCount(unsigned bitCount) {
    return (bitCount == 1 || bitCount == 4 || bitCount == 8) ? (DWORD)1u << bitCount : 0u;
}

// The largest block an image may occupy: its offsets are 32-bit.
constexpr uint64_t IMAGE_MAX_BYTES = 0xFFFFFFFFull;

// Total bytes of an image of the given shape with `colors` table entries:
// 40 + 4 * colors + stride * height. Returns false (and 0) when the width or
// height is not positive, or the total does not fit the 32-bit layout.
bool ComputeImageSize(int64_t width, int64_t height, unsigned bitCount, uint64_t colors,
                      uint64_t* totalBytes);

// The most pixels an image may have to be built: [Image] MaxMegapixels of
// the settings file, in millions.
uint64_t MaximumImagePixels();

// ERR_IMAGE_TOO_LARGE when an image of width x height has more pixels than
// MaximumImagePixels allows, else ERR_NONE. The image builder asks it before
// every allocation; readers that lay out their own block ask it before theirs.
ErrorCode CheckImagePixels(int64_t width, int64_t height);

// Whether `storedBytes` of a file can hold the `declaredBytes` of image data
// its header declares, for data that one stored byte expands to at most
// `maximumExpansion` bytes of (1 for uncompressed rows). A file that ends
// early is still read, its missing rows blank, as long as it holds at least
// a sixteenth of what it can hold at most or the image data is no more than
// a megabyte; anything shorter is ERR_IMAGE_FILE_TOO_SHORT, so that no reader
// allocates and clears rows the file cannot contain.
ErrorCode CheckStoredImageData(uint64_t declaredBytes, uint64_t storedBytes, unsigned maximumExpansion);

// Allocates a moveable, zero-initialised image of the given shape with a full
// colour table (none for 24 bits) and writes its normalised header; the handle
// is returned unlocked. 101 for a depth other than 1/4/8/24, `tooLarge` when
// the shape does not fit the 32-bit layout, CheckImagePixels's code for more
// pixels than allowed, 102 when memory fails.
ErrorCode CreateImage(LONG width, LONG height, WORD bitCount, ErrorCode tooLarge, ImageHandle* image);

// Views of a locked image block. The header is always at offset 0; the colour
// table behind it; the bits behind biClrUsed entries.
inline BITMAPINFOHEADER* ImageHeader(void* block) { return static_cast<BITMAPINFOHEADER*>(block); }
inline const BITMAPINFOHEADER* ImageHeader(const void* block) {
    return static_cast<const BITMAPINFOHEADER*>(block);
}
inline RGBQUAD* ImageColors(void* block) { return reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(block) + 40); }
inline const RGBQUAD* ImageColors(const void* block) {
    return reinterpret_cast<const RGBQUAD*>(static_cast<const BYTE*>(block) + 40);
}
// Where the bits begin behind a table of `colors` entries, or behind the table
// a header declares.
constexpr uint64_t ImageBitsOffset(uint64_t colors) { return 40u + 4u * colors; }
inline size_t ImageBitsOffset(const BITMAPINFOHEADER& header) { return (size_t)ImageBitsOffset((uint64_t)header.biClrUsed); }
inline BYTE* ImageBits(void* block) { return static_cast<BYTE*>(block) + ImageBitsOffset(*ImageHeader(block)); }
inline const BYTE* ImageBits(const void* block) {
    return static_cast<const BYTE*>(block) + ImageBitsOffset(*ImageHeader(block));
}
// Row `row` (0 is the bottom row of the picture).
inline BYTE* ImageRow(void* block, DWORD row) {
    return ImageBits(block) + (size_t)row * RowStride(*ImageHeader(block));
}
inline const BYTE* ImageRow(const void* block, DWORD row) {
    return ImageBits(block) + (size_t)row * RowStride(*ImageHeader(block));
}

// Reads the header of an unlocked image into `header` (locks and unlocks).
// 101 when the handle is 0 or cannot be locked.
ErrorCode GetImageHeader(ImageHandle image, BITMAPINFOHEADER* header);

// Brings an image to the normalised layout (see top of file). Returns the same
// handle (perhaps reallocated, so use the result), or 0 when memory failed; the
// image has then been released.
ImageHandle NormalizeImage(ImageHandle image);

// A copy of the whole block (its platform size). 101 for a missing argument,
// 102 when memory fails.
ErrorCode DuplicateImage(ImageHandle image, ImageHandle* copy);

// A copy of the image (DuplicateImage) inverted: 1-bit rows bit by bit, the
// unused bits of each row's last byte left 0; 24-bit rows byte by byte, the
// row padding left 0; other depths by complementing every colour-table entry
// (its reserved byte 0), the pixels as they were. 101 for a missing argument
// or a header whose rows the block cannot hold, DuplicateImage's code when
// the copy fails (and *result 0). The image passed in is unchanged and stays
// the caller's.
ErrorCode InvertImage(ImageHandle image, ImageHandle* result);

// ---- ImageBuilder ---------------------------------------------------------------

// An image being built (by a reader or an image operation): allocated, locked
// while it is filled, and either handed over unlocked (Deliver) or released
// when the object ends.
class ImageBuilder {
public:
    // A zero-initialised block of `bytes` bytes, locked. 102 on failure.
    ErrorCode Allocate(uint64_t bytes);
    // CreateImage's shape checks and normalised header, then the block, locked.
    ErrorCode Create(LONG width, LONG height, WORD bitCount, ErrorCode tooLarge);
    // The header and colour table of the locked image block `source` (which
    // has passed the caller's checks) with a new width and height and
    // biSizeImage to match; everything else as the source has it. `tooLarge`
    // when the shape does not fit the 32-bit layout, 102 when memory fails.
    ErrorCode CreateLike(const void* source, LONG width, LONG height, ErrorCode tooLarge);
    BYTE* block() const { return buffer_.data(); }
    BITMAPINFOHEADER* header() const { return ImageHeader(block()); }
    RGBQUAD* colors() const { return ImageColors(block()); }
    BYTE* bits() const { return ImageBits(block()); }
    uint64_t bytes() const { return buffer_.size(); }
    // Unlocks the image and hands it to *image (or returns it).
    void Deliver(ImageHandle* image) { *image = buffer_.Detach(); }
    ImageHandle Deliver() { return buffer_.Detach(); }
    void Release() { buffer_.Release(); }

private:
    WorkBuffer buffer_;
};
