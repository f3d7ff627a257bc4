// Resizing by point sampling (nearest neighbour): a whole image, or a
// rectangle of it scaled in the same pass. Depth and colour table are kept.
#pragma once

#include "thumbkp/formats/image.h"
#include "thumbkp/base/errorcode.h"

// Scales the image to newWidth x newHeight (each at least 1). Reports
// progress per row and honours WMU_ABORT when a progress window is given.
// 0, 100 aborted, 101 bad argument, 102 out of memory; `resized` is 0
// unless the result is 0.
ErrorCode ResizeImage(HWND progressWindow, ImageHandle image, ImageHandle* resized, SHORT newWidth, SHORT newHeight);

// Cuts the rectangle of sourceWidth x sourceHeight pixels whose first pixel
// is column `left` of storage row `bottom` (row 0 = the picture's bottom row)
// and scales it to newWidth x newHeight. `window` is not used. Returns the new
// image, or 0 for a zero size, a rectangle outside the image or lack of memory.
ImageHandle ResizeImageRect(HWND window, ImageHandle image, LONG left, LONG bottom, LONG sourceWidth, LONG sourceHeight,
                        LONG newWidth, LONG newHeight);

// The ratio newSize / oldSize in units of 1/10000, truncated (10000 = same size).
DWORD ResizeScale(LONG newSize, LONG oldSize);
