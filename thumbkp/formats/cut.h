// Dr. Halo pictures: an 8-bit .cut file of run-length coded rows and its
// colours in a .pal file of the same name beside it.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads a .cut file as an 8-bit image, with the colours of the .pal file
// beside it when there is one (otherwise a grey table, or black and white for
// a picture of only 0 and 1). 303 for a zero width or height.
ErrorCode ReadCut(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a normalised 8-bit image as a .cut file and its .pal file (the path
// with "pal" for its last three characters); on any failure neither file is
// left. 101 for an image of another depth or wider or higher than 65535
// pixels, and for a path whose .pal file would be the .cut file itself.
ErrorCode WriteCut(HWND progressWindow, const char* path, ImageHandle image);
