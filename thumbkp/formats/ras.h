// Sun raster files (.ras): standard (type 1) files of 1, 8, 24 and 32 bits.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads a standard raster file; 32-bit files become 24-bit images. 316 for a
// wrong signature, a depth other than 1/8/24/32 or a size the image layout
// cannot hold; 530 for any type but the standard one.
ErrorCode ReadRas(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a normalised 1-, 8- or 24-bit image as a standard raster file (1-bit
// rows inverted on the way out, the image left as it is). 101 for another
// depth or an image that does not hold what its header says.
ErrorCode WriteRas(HWND progressWindow, const char* path, ImageHandle image);
