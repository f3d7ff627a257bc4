// GEM paint images (.img): 1 to 8 bit planes, each scan line a plane line
// after another, coded with solid runs, pattern runs, literals and repeated
// scan lines.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads an image of 1 to 8 planes over a grey ramp from black (ink) to
// white: one plane gives 1 bit, two to four planes 4 bits, five to eight 8
// bits. 307 for a header this reader does not take.
ErrorCode ReadImg(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a 1-, 4- or 8-bit image, one plane per bit. 101 for any other image,
// or one wider or higher than 65535 pixels.
ErrorCode WriteImg(HWND progressWindow, const char* path, ImageHandle image);
