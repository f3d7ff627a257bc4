// Writing tagged image files (.tif): one little-endian directory, strips of
// eight rows, uncompressed, LZW or PackBits.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/codecs/tiff/tiffwriter.h"
#include "thumbkp/formats/image.h"

// Rows per strip of every file written.
constexpr DWORD TIFF_WRITE_ROWS_PER_STRIP = 8;

// Writes a 1-, 4-, 8- or 24-bit image with `compression` (TIFF_COMPRESSION_*).
// A 4- or 8-bit image is written as greys with a response curve when
// `greyscale` is nonzero (its colour table is all grey), else with its colour
// map; 1-bit images as bilevel, 24-bit as RGB. `resolution` is in dots per
// inch, taken as 16-bit signed. 101 for a bad argument or an image that does
// not hold what its header says, 200, 203, 102 and 100 (no file is left).
ErrorCode WriteTiff(HWND progressWindow, const char* path, ImageHandle image, int compression, int greyscale,
                    int resolution);
