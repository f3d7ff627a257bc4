// Putting a black-and-white picture on a larger canvas of fixed size.
#pragma once

#include "thumbkp/formats/image.h"

// The 576 x 720 MacPaint page with the 1-bit image (at most 576 x 720) at its
// top-left corner; the rest of the page is index 1, the lighter colour of a
// normalised black-and-white image. 0 for another image or lack of memory.
ImageHandle PlaceOnMacPaintPage(ImageHandle image);

// The image with `top` rows above it, `bottom` rows below, `left` columns
// before and `right` columns after it, all of colour `index` (a grey of
// that level for 24-bit images). 0 for a missing image, a negative count, a
// result that would be too large, or lack of memory.
ImageHandle AddImageBorder(ImageHandle image, int top, int bottom, int right, int left, int index);
