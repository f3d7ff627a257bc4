// The JPEG decoder's inverse DCT: the integer Loeffler-Ligtenberg-Moschytz
// transform with 13-bit constants, rows first, and the range limiting of its
// results to 8-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Transforms one block of 64 dequantised coefficients (natural order) and
// writes its 8 x 8 samples to `out`, rows `stride` bytes apart.
void InverseDctBlock(const int16_t* coefficients, BYTE* out, size_t stride);

// The same for a block whose AC coefficients are all 0 (the same samples,
// found without the arithmetic).
void InverseDctDcBlock(int16_t dc, BYTE* out, size_t stride);
