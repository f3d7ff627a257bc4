// GIF files (versions 87a and 89a, also behind a 128-byte MacBinary header).
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads the first image of a GIF file as a 1-, 4- or 8-bit image, its depth
// chosen from the screen's flags. 304 for a file that is not GIF; 503 with the
// image decoded so far (the rest index 0) when the image data ends early.
ErrorCode ReadGif(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a normalised 1-, 4- or 8-bit image as a single-image GIF: version
// 87a when versionFlag is 0, otherwise 89a; rows in the four interlace passes
// when interlaceFlag is not 0. 101 for another depth or an image that does not
// hold what its header says.
ErrorCode WriteGif(HWND progressWindow, const char* path, ImageHandle image, int versionFlag, int interlaceFlag);
