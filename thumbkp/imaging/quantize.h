// Colour quantisation of 24-bit images to 8 bits: a 15-bit histogram, a
// palette chosen by median cut over the distinct colours, then error
// diffusion onto that palette.
#pragma once

#include "thumbkp/formats/image.h"

// Reduces a 24-bit (or 8-bit) image of at least 3 x 3 pixels to `targetBits`
// (8, or 4) with a palette of `colors` entries chosen for it (at most
// 2^targetBits). Each of its three phases reports its own progress from 0 to
// 100 and honours WMU_ABORT when a progress window is given. Returns the new
// image, or 0 for an unsuitable image, lack of memory or an abort.
ImageHandle QuantizeImage(HWND progressWindow, ImageHandle image, int colors = 256, int targetBits = 8);

// The phases, over a histogram of 32768 16-bit counters (indexed by the
// 15-bit key) and a palette of 256 entries. Both return 0, or 1 when the
// user aborted or an argument is unusable (or, for BuildColorMap, memory ran out).
int BuildHistogram(HWND progressWindow, ImageHandle image, WORD* histogram);
int BuildColorMap(HWND progressWindow, const WORD* histogram, int colors, RGBQUAD* palette);

// The status text of each phase goes to this handler (the status bar's
// operation text in the program); none by default.
typedef void (*StatusTextHandler)(const char* text);
StatusTextHandler SetStatusTextHandler(StatusTextHandler handler);  // returns the previous one
