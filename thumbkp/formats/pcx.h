// PC Paintbrush files (.pcx): run-length coded plane lines behind a 128-byte
// header, 256-colour palettes in the last 768 bytes of the file.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads a PCX file of 1 plane of 1, 2, 4 or 8 bits, 2 to 8 planes of 1 bit or
// 3 planes of 8 bits into a 1-, 4-, 8- or 24-bit image. 314 for anything else.
// A file whose data ends early is read as far as it goes (the rest of the
// picture is index 0) and still gives 0.
ErrorCode ReadPcx(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a normalised image as a PCX file with `version` and `resolution` (dots
// per inch, both directions) in its header: 1 plane of 1 bit, 4 planes of 1
// bit, 1 plane of 8 bits followed by the 256-colour palette, or 3 planes of 8
// bits. 101 for a bad argument or an image whose sides the header cannot hold.
ErrorCode WritePcx(HWND progressWindow, const char* path, ImageHandle image, BYTE version, WORD resolution);
