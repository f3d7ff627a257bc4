// CompuServe RLE pictures: two colours at 256 x 192 (ESC "G" "H") or 128 x 96
// (ESC "G" "M") pixels, coded as printable run lengths and ended by ESC "G" "N".
// They reach the reader as .rle files whose kind GetRleKind finds.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads a picture as a 1-bit image, black background and white foreground;
// rows the file does not reach stay black. 301 for another header. Sends no
// first progress report.
ErrorCode ReadCisRle(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a normalised 1-bit image of exactly 256 x 192 or 128 x 96 pixels
// (index 1 the foreground); 101 for any other image.
ErrorCode WriteCisRle(HWND progressWindow, const char* path, ImageHandle image);
