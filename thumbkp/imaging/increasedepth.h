// Promotion of an image to a greater colour depth, without changing any
// pixel's colour.
#pragma once

#include "thumbkp/formats/image.h"

// Promotes `image` to `targetBits` (4, 8 or 24). Returns the new image; the
// image itself when it already has at least that depth (the caller must
// then not free it twice); 0 for a bad target, lack of memory or WMU_ABORT
// (honoured when a progress window is given).
ImageHandle IncreaseColorDepth(HWND progressWindow, ImageHandle image, int targetBits);
