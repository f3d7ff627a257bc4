// PC Paint pictures (.pic): 1, 4 or 8 bits in one plane, or four 1-bit planes,
// in plain rows or packed blocks.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads a .pic file (four 1-bit planes become a 4-bit image). 315 for a wrong
// signature, a depth it does not read, or a zero width or height.
ErrorCode ReadPic(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a normalised 1-, 4- or 8-bit image as a .pic file of packed rows, one
// block per row. 101 for a 24-bit image, or one wider or higher than 65535
// pixels or with a row whose block would not fit its 16-bit length.
ErrorCode WritePic(HWND progressWindow, const char* path, ImageHandle image);
