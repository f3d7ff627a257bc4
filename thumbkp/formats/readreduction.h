// A read that needs only a smaller picture, as a thumbnail does: a reader
// that can decode a picture reduced (JPEG, in its inverse DCT) asks the
// caller's choice for the picture's upright size and says what it did; the
// other readers read the whole picture.
#pragma once

#include "platform/platform.h"

struct ReadReduction {
    // The reduction for a picture of width x height: 1 (none), 2, 4 or 8.
    int (*choose)(DWORD width, DWORD height) = nullptr;
    // Set by the reading: the reduction used (1 when the image delivered is
    // the whole picture) and the whole picture's upright size.
    int reduction = 1;
    DWORD fullWidth = 0;
    DWORD fullHeight = 0;
};
