// Tagged image files (.tif): the reader.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads the first image of a tagged image file in either byte order: 1, 4
// or 8 bits per sample, one sample (bilevel, grey or palette), three (RGB) or
// four CMYK inks, in chunky strips uncompressed, Modified Huffman, LZW (with
// horizontal differencing) or PackBits coded, into a 1-, 4-, 8- or 24-bit
// image; in bilevel images bit 1 is white. 318 for a file that is no tagged
// image file, 531 to 537 for what this reader does not take, 532 for damaged
// Modified Huffman data. Compressed strips that end early leave their rows
// black.
ErrorCode ReadTiff(HWND progressWindow, const char* path, ImageHandle* image);
