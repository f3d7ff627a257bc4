// Windows and OS/2 bitmap files (.bmp, .dib, and .rle files that begin "BM").
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads a bitmap file: uncompressed, RLE8 or RLE4 rows of 1, 4, 8 or 24 bits,
// 16- and 32-bit pixels (with or without channel masks; they become a 24-bit
// image, any alpha laid over white), rows stored bottom-up or top-down,
// behind any Windows or OS/2 info header.
ErrorCode ReadBmp(HWND progressWindow, const char* path, ImageHandle* image);

enum : int {
    BMP_SUBTYPE_OS2 = 0,
    BMP_SUBTYPE_WINDOWS = 1,
    BMP_SUBTYPE_WINDOWS_RLE = 2,
};
// Writes a normalised image as a bitmap file of the subtype (RLE only for 4-
// and 8-bit images). 101 for a bad argument or an image that does not hold
// what its header says.
ErrorCode WriteBmp(HWND progressWindow, const char* path, ImageHandle image, int subtype);
