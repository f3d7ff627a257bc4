// The JPEG decoder's inverse DCT: the integer Loeffler-Ligtenberg-Moschytz
// transform with 13-bit constants, rows first, and the range limiting of its
// results to 8-bit samples; and the reduced transforms that give a block's
// samples averaged over squares of 2 x 2, 4 x 4 or 8 x 8.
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

// A block reduced to `side` x `side` samples (8, 4, 2 or 1; other sides are
// taken as 8): each the average of the (8 / side)-square of samples the full
// transform gives at its place, before range limiting, found from the
// coefficients directly. A side of 8 is InverseDctBlock, or for `onlyDc`
// InverseDctDcBlock; `onlyDc` says that every AC coefficient is 0.
void InverseDctReducedBlock(const int16_t* coefficients, bool onlyDc, int side, BYTE* out, size_t stride);
