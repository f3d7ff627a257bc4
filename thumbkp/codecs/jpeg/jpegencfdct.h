// The JPEG encoder's block stage: the integer forward DCT and the
// quantisation of its coefficients into zig-zag order.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/codecs/jpeg/jpegconstants.h"

namespace jpeg {

// Transforms 64 level-shifted samples (-128 to 127, row by row) in place into
// their DCT coefficients: the Loeffler-Ligtenberg-Moschytz factorisation with
// 13-bit constants and 32-bit intermediates, rows first (the even DC and
// middle terms scaled up by 2 bits, the rest descaled by 11), then columns
// (descaled by 5 and 18), each descale rounding.
void ForwardDct(int16_t block[BLOCK_SIZE]);

// Divides each coefficient by its table value (zig-zag order), rounding half
// away from zero, and stores the result in zig-zag order.
void QuantizeBlock(const int16_t coefficients[BLOCK_SIZE], const WORD table[BLOCK_SIZE], int16_t zigzag[BLOCK_SIZE]);

}  // namespace jpeg
