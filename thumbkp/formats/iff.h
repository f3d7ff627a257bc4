// Interleaved and chunky bitmaps in the IFF container (.iff and .lbm files):
// ILBM pictures of 1 to 8 planes, HAM6 and extra half-brite pictures, and
// chunky PBM pictures.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads an ILBM or PBM picture: 1 plane to a 1-bit image, 2 to 4 planes to 4
// bits, 5 to 8 planes (and PBM) to 8 bits, HAM6 to 24 bits.
ErrorCode ReadIff(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a normalised 1-, 4- or 8-bit image as an ILBM picture, its plane
// lines ByteRun1-coded when `compress` is true. 101 for a missing argument,
// another depth, a side longer than 65535 or an image that does not hold what
// its header says.
ErrorCode WriteIff(HWND progressWindow, const char* path, ImageHandle image, bool compress);
