// Reduction of 4-, 8- and 24-bit images to black and white by a tone curve,
// a mid-range threshold and Floyd-Steinberg error diffusion.
#pragma once

#include "thumbkp/formats/image.h"

// A new 1-bit image (entry 0 black, entry 1 white) of the same size, or 0
// for a missing, 1-bit or damaged image, lack of memory or WMU_ABORT
// (honoured when a progress window is given).
ImageHandle ReduceToBlackAndWhite(HWND progressWindow, ImageHandle image);

// The tone curve that lifts the dark and middle tones, by grey level.
extern const BYTE BLACK_AND_WHITE_TONE_CURVE[256];
