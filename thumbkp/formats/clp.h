// Windows clipboard files (.clp): a device-independent bitmap, or a device
// bitmap with an optional palette.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads the file's device-independent bitmap (format 8; RLE8 and RLE4
// expanded), or else its device bitmap (format 2, coloured through a format-9
// palette when there is one). A device bitmap needs the display driver: the
// native build, and a display that cannot make the bitmap, give no image with
// ErrorCode 0. 302 for a file that is not a clipboard file or holds no
// formats, 502 when none of them is a bitmap, 500 for a bitmap that is not
// whole, 501 for a device bitmap of another display's depth.
ErrorCode ReadClp(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a normalised image as a clipboard file with one format, the
// device-independent bitmap, its data at offset 14. 101 for an image that
// does not hold what its header says.
ErrorCode WriteClp(HWND progressWindow, const char* path, ImageHandle image);
