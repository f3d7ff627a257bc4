/*
 * Turns an 8 x 8 block of samples into quantised DCT coefficients using integers alone. ForwardDct
 * applies TransformLine to the eight rows and then to the eight columns of the same array, so the
 * second pass works on what the first left there, 2 bits above true scale. QuantizeBlock then
 * divides the result by a table and reorders it.
 */
#include "thumbkp/codecs/jpeg/jpegencfdct.h"

namespace jpeg {

namespace {

// The twelve multipliers, cos-based constants scaled by 2^13.
constexpr int32_t FIX_0_298631336 = 2446;
constexpr int32_t FIX_0_390180644 = 3196;
constexpr int32_t FIX_0_541196100 = 4433;
constexpr int32_t FIX_0_765366865 = 6270;
constexpr int32_t FIX_0_899976223 = 7373;
constexpr int32_t FIX_1_175875602 = 9633;
constexpr int32_t FIX_1_501321110 = 12299;
constexpr int32_t FIX_1_847759065 = 15137;
constexpr int32_t FIX_1_961570560 = 16069;
constexpr int32_t FIX_2_053119869 = 16819;
constexpr int32_t FIX_2_562915447 = 20995;
constexpr int32_t FIX_3_072711026 = 25172;

// Adds half the divisor before shifting, so Descale(16, 5) is 1 and Descale(-16, 5) is 0. It needs
// at least 1 bit, since the half is itself a shift by bits - 1.
inline int32_t Descale(int32_t value, int bits) { return (value + (int32_t(1) << (bits - 1))) >> bits; }

// One row (pass 1) or column (pass 2): eight values `stride` apart.
void TransformLine(int16_t* line, int stride, bool columns) {
    // All eight inputs are read before any output is stored, because the line is overwritten in
    // place.
    const int32_t x0 = line[0], x1 = line[stride], x2 = line[2 * stride], x3 = line[3 * stride];
    const int32_t x4 = line[4 * stride], x5 = line[5 * stride], x6 = line[6 * stride], x7 = line[7 * stride];
    const int32_t t0 = x0 + x7, t7 = x0 - x7, t1 = x1 + x6, t6 = x1 - x6;
    const int32_t t2 = x2 + x5, t5 = x2 - x5, t3 = x3 + x4, t4 = x3 - x4;

    const int evenBits = columns ? 5 : 0;   // pass 1 scales the even terms up by 2 bits instead
    // 18 is the constants' 13 bits, the 2 bits from pass 1 and 3 for the 8 x 8 transform's own
    // factor of 8; 11 is 13 less the 2 bits kept. A flat block of 100 gives 3200 per row, then
    // 25600 descaled by 5, a DC of 800.
    const int oddBits = columns ? 18 : 11;
    const int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    if (columns) {
        line[0] = int16_t(Descale(t10 + t11, evenBits));
        line[4 * stride] = int16_t(Descale(t10 - t11, evenBits));
    } else {
        line[0] = int16_t((t10 + t11) * 4);
        line[4 * stride] = int16_t((t10 - t11) * 4);
    }
    const int32_t even = (t12 + t13) * FIX_0_541196100;
    line[2 * stride] = int16_t(Descale(even + t13 * FIX_0_765366865, oddBits));
    line[6 * stride] = int16_t(Descale(even - t12 * FIX_1_847759065, oddBits));

    int32_t z1 = t4 + t7, z2 = t5 + t6, z3 = t4 + t6, z4 = t5 + t7;
    const int32_t z5 = (z3 + z4) * FIX_1_175875602;
    const int32_t o4 = t4 * FIX_0_298631336, o5 = t5 * FIX_2_053119869;
    const int32_t o6 = t6 * FIX_3_072711026, o7 = t7 * FIX_1_501321110;
    z1 *= -FIX_0_899976223;
    z2 *= -FIX_2_562915447;
    z3 = z3 * -FIX_1_961570560 + z5;
    z4 = z4 * -FIX_0_390180644 + z5;
    line[7 * stride] = int16_t(Descale(o4 + z1 + z3, oddBits));
    line[5 * stride] = int16_t(Descale(o5 + z2 + z4, oddBits));
    line[3 * stride] = int16_t(Descale(o6 + z2 + z3, oddBits));
    line[1 * stride] = int16_t(Descale(o7 + z1 + z4, oddBits));
}

}  // namespace

void ForwardDct(int16_t block[BLOCK_SIZE]) {
    for (int row = 0; row < 8; ++row) TransformLine(block + 8 * row, 1, false);
    for (int column = 0; column < 8; ++column) TransformLine(block + column, 8, true);
}

void QuantizeBlock(const int16_t coefficients[BLOCK_SIZE], const WORD table[BLOCK_SIZE], int16_t zigzag[BLOCK_SIZE]) {
    for (int k = 0; k < BLOCK_SIZE; ++k) {
        const int32_t value = coefficients[ZIGZAG_TO_NATURAL[k]];
        const int32_t divisor = table[k];
        if (divisor == 1) {  // most values at high qualities
            zigzag[k] = int16_t(value);
            continue;
        }
        const int32_t half = divisor / 2;
        // Negative values are negated before dividing to mirror positive ones: with divisor 16, 24
        // gives 2, -24 gives -2 and -23 gives -1.
        zigzag[k] = int16_t(value >= 0 ? (value + half) / divisor : -((half - value) / divisor));
    }
}

}  // namespace jpeg
