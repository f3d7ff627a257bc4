// WordPerfect graphics files, version 1.0 (.wpg): the bitmap of the file; the
// vector records around it are skipped.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads the last bitmap of the file (1, 2, 4 or 8 bits; 2-bit bitmaps become
// 4-bit images). 541 for a file that holds no bitmap.
ErrorCode ReadWpg(HWND progressWindow, const char* path, ImageHandle* image);

enum : int {
    WPG_SUBTYPE_BITMAP_1 = 0,  // the bitmap as record type 11 ("Version 5.0")
    WPG_SUBTYPE_BITMAP_2 = 1,  // as record type 20, with its placement ("Version 5.1")
};
// Writes a normalised 1-, 4- or 8-bit image with its colour map at
// `resolution` pixels per inch. 101, before any file exists, for a bad
// argument or an image the file's 16-bit fields cannot describe.
ErrorCode WriteWpg(HWND progressWindow, const char* path, ImageHandle image, int subtype, int resolution);
