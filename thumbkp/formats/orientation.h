// Pictures stored turned or mirrored, as a camera's orientation tag says,
// brought upright after decoding.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// The stored picture's relation to the upright one, numbered as the Exif
// Orientation tag numbers it: the upright picture shows the stored first row
// at its 1 top, 2 top (mirrored), 3 bottom (mirrored), 4 bottom, 5 left, 6
// right, 7 right (mirrored), 8 left (mirrored) side. 5 to 8 swap the width
// and the height.
inline bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Hands the locked 8-bit or 24-bit image of `image` over upright to *image:
// mirrored in its own block for 2 to 4, copied into a new block (the width
// and height swapped, the colour table kept) for 5 to 8, as it is for any
// other value. `tooLarge` when the turned shape does not fit the layout, 102
// when its block cannot be had; *result is then 0 and `image` released.
ErrorCode DeliverUpright(ImageBuilder& image, int orientation, ErrorCode tooLarge, ImageHandle* result);
