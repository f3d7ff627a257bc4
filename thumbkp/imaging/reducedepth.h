// Colour-depth reduction of 4-, 8- and 24-bit images to 4 or 8 bits:
// ordered dithering onto the colour cube, or error diffusion onto the
// 16-colour palette or a palette the caller hands in.
#pragma once

#include "thumbkp/formats/image.h"
#include "thumbkp/base/errorcode.h"

enum : int {
    DITHER_ORDERED = 1,          // 8-bit target, the colour cube, no caller palette
    DITHER_ERROR_DIFFUSION = 2,  // 4- or 8-bit target
};

// Reduces `image` to `targetBits` (4 or 8) by `method`. `palette` (2^targetBits
// entries) or none; `lookupFilePath` names the colour lookup file, read for
// error diffusion to 4 bits without a caller palette (none: the nearest
// colours are searched instead). `lookupTable`, when given, is that file's
// first 32768 bytes already in memory (the table the main window keeps on
// 16-colour displays): it is used in place of the file, which is then not
// read. Reports progress per row and honours WMU_ABORT when a progress
// window is given.
// 0, 100 aborted, 101 bad argument, 102 out of memory, 800 the lookup file
// cannot be opened, 202 it is shorter than 32768 bytes. `reduced` is 0
// unless the result is 0.
ErrorCode ReduceColorDepth(HWND progressWindow, ImageHandle image, ImageHandle* reduced, int targetBits,
                           const RGBQUAD* palette, int method, const char* lookupFilePath,
                           const BYTE* lookupTable = nullptr);

// The colour lookup file beside the program: the directory of the running
// executable, then "thumbkp.dat". Tests can point it elsewhere; a null path
// returns to the default.
const char* ColorLookupFilePath();
void SetColorLookupFilePath(const char* path);
