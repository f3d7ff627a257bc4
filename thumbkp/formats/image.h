// The in-memory image and the read dispatch.
//
// An ImageHandle is a managed handle (thumbkp/base/memory.h) whose block holds
// a packed device-independent bitmap: a 40-byte BITMAPINFOHEADER, biClrUsed
// colour entries of 4 bytes (blue, green, red, reserved), then biHeight rows,
// bottom row first, each padded to a multiple of 4 bytes. The block may be
// larger than the header implies.
//
// After ReadImage an image is normalised: biSize 40, one plane, no
// compression, no resolution, depth 1/4/8/24, a full colour table (2, 16, 256
// entries; none for 24 bits) with zero reserved bytes, biSizeImage = stride x
// height, zero row padding, in 1-bit images entry 0 not brighter (blue byte)
// than entry 1, and the handle unlocked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"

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

// Allocates a moveable, zero-initialised image of the given shape with a full
// colour table (none for 24 bits) and writes its normalised header; the handle
// is returned unlocked. 101 for a depth other than 1/4/8/24, `tooLarge` when
// the shape does not fit the 32-bit layout, 102 when memory fails.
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
inline size_t ImageBitsOffset(const BITMAPINFOHEADER& header) { return 40u + 4u * (size_t)header.biClrUsed; }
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

// ---- ReadType -----------------------------------------------------------------

typedef WORD ReadType;
enum : ReadType {
    READTYPE_BMP = 2,
    READTYPE_CLP = 3,
    READTYPE_CUT = 4,
    READTYPE_DIB = 5,
    READTYPE_GIF = 6,
    READTYPE_IFF = 7,
    READTYPE_IMG = 8,
    READTYPE_JIF = 9,
    READTYPE_JPG = 10,
    READTYPE_LBM = 11,
    READTYPE_MAC = 12,
    READTYPE_MSP = 13,
    READTYPE_PCD = 14,
    READTYPE_PCX = 15,
    READTYPE_PIC = 16,
    READTYPE_RAS = 17,
    READTYPE_RLE = 18,
    READTYPE_TGA = 19,
    READTYPE_TIF = 20,
    READTYPE_WMF = 21,
    READTYPE_WPG = 22,
    READTYPE_UNKNOWN = 100,
};

// ReadType of the last three characters of a file name (any case); 100 when
// they name no known format (or `lastThree` is null).
ReadType GetReadType(const char* lastThree);

// ReadType of a whole path: the last three characters of its file-name part,
// with no check for a dot (so "x.jpeg" gives 100).
ReadType GetReadTypeOfPath(const char* path);

// Human-readable format name of a ReadType ("Windows bitmap", ...); "unknown"
// for 100.
const char* ReadTypeName(ReadType type);

// True when ReadImage has a reader for the ReadType in this build.
bool HasReader(ReadType type);

// Photo CD size choices (0 to 5) and the metafile flag pass through to the
// readers that take them.
ErrorCode ReadImage(const char* path, ImageHandle* image, ReadType type, HWND progressWindow,
                    int photoCdSize, BOOL metafileFlag);

// Brings an image to the normalised layout (see top of file). Returns the same
// handle (perhaps reallocated, so use the result), or 0 when memory failed; the
// image has then been released.
ImageHandle NormalizeImage(ImageHandle image);

// A copy of the whole block (its platform size). 101 for a missing argument,
// 102 when memory fails.
ErrorCode DuplicateImage(ImageHandle image, ImageHandle* copy);

// RLE file kinds.
enum : BYTE {
    RLE_KIND_WINDOWS = 1,     // "BM": a Windows bitmap, read by ReadBmp
    RLE_KIND_COMPUSERVE = 10, // ESC "G" "H"/"M": CompuServe RLE, read by ReadCisRle
};
// Looks at the first three bytes of an .rle file. 0, 101, 201, 202 or 600.
ErrorCode GetRleKind(const char* path, BYTE* kind);

// ---- run-length codec (thumbkp/codecs/rle.cpp) --------------------------------

// Expands an image whose bits are an RLE8 (biCompression 1) or RLE4 (2)
// stream of biSizeImage bytes. The given handle is consumed (released in
// every outcome). For another compression there is no image and ErrorCode 0.
ErrorCode ExpandRleImage(HWND progressWindow, ImageHandle compressed, ImageHandle* expanded);

// Compresses a normalised 4- or 8-bit image to RLE4/RLE8; the image is left
// unchanged. The result has the same header and colour table, biCompression 2
// or 1 and biSizeImage = the stream's length. 101 for other depths.
ErrorCode CompressRleImage(HWND progressWindow, ImageHandle image, ImageHandle* compressed);

// ---- readers ------------------------------------------------------------------
// Every reader takes (progress window or 0, path, ImageHandle to fill) and
// follows the reader contract (formats/imagefile.h has the shared plumbing).

typedef ErrorCode (*ImageReader)(HWND progressWindow, const char* path, ImageHandle* image);

ErrorCode ReadBmp(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadClp(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadCut(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadGif(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadIff(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadImg(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadJpeg(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadMac(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadMsp(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadPcx(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadPic(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadRas(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadCisRle(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadTga(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadTiff(HWND progressWindow, const char* path, ImageHandle* image);
ErrorCode ReadWpg(HWND progressWindow, const char* path, ImageHandle* image);
// Photo CD: the program instance and the size choice (0 to 5).
ErrorCode ReadPcd(HWND progressWindow, const char* path, ImageHandle* image, HINSTANCE instance, int sizeChoice);
// Metafile import: the program instance, a description text and the metafile flag.
ErrorCode ReadWmf(HWND progressWindow, const char* path, ImageHandle* image, HINSTANCE instance,
                  const char* description, BOOL metafileFlag);

// ---- writers ------------------------------------------------------------------
// Every writer takes (progress window, path, normalised image, its options)
// and follows the writer contract.

enum : int {
    BMP_SUBTYPE_OS2 = 0,
    BMP_SUBTYPE_WINDOWS = 1,
    BMP_SUBTYPE_WINDOWS_RLE = 2,
};
ErrorCode WriteBmp(HWND progressWindow, const char* path, ImageHandle image, int subtype);

#ifdef _WIN32
// A device-dependent bitmap captured through the display driver (Win32 build
// only, thumbkp/formats/bitmaptoimage.cpp). 0 on failure.
ImageHandle BitmapToImage(HBITMAP bitmap, HPALETTE palette);
#endif
