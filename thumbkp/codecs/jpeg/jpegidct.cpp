#include "thumbkp/codecs/jpeg/jpegidct.h"

#include <cstring>

namespace {

// The arithmetic is 32-bit and wraps as two's complement does (corrupt files
// may overflow it), so products and sums are taken unsigned.
typedef uint32_t Fixed;

constexpr Fixed FIX_0_298631336 = 2446;
constexpr Fixed FIX_0_390180644 = 3196;
constexpr Fixed FIX_0_541196100 = 4433;
constexpr Fixed FIX_0_765366865 = 6270;
constexpr Fixed FIX_0_899976223 = 7373;
constexpr Fixed FIX_1_175875602 = 9633;
constexpr Fixed FIX_1_501321110 = 12299;
constexpr Fixed FIX_1_847759065 = 15137;
constexpr Fixed FIX_1_961570560 = 16069;
constexpr Fixed FIX_2_053119869 = 16819;
constexpr Fixed FIX_2_562915447 = 20995;
constexpr Fixed FIX_3_072711026 = 25172;

constexpr int CONST_BITS = 13;
constexpr int PASS1_SHIFT = 11;  // results kept 2 bits larger
constexpr int PASS2_SHIFT = 18;

inline Fixed In(int value) { return (Fixed)(int32_t)value; }

template <int Shift>
inline int32_t Descale(Fixed value) {
    return (int32_t)(value + ((Fixed)1 << (Shift - 1))) >> Shift;
}

inline BYTE RangeLimit(int32_t value) {
    value += 128;
    // Branch-free, so that a row of them vectorises.
    value = value < 0 ? 0 : value;
    value = value > 255 ? 255 : value;
    return (BYTE)value;
}

// The transform of one row (Lanes 1: c[0], c[step], ... c[7 * step] in) or
// of eight columns side by side (Lanes 8: input k of column x at
// c[k * step + x], step 8), outputs o[8 * n + x] before descaling. Every
// step works over all lanes alike, so the eight-lane form vectorises.
// Inputs from `Inputs` on are known to be 0 and not read: products and sums
// with 0 drop out of the wrapping arithmetic exactly.
template <int Lanes, int Inputs, typename T>
inline void Transform(const T* c, int step, Fixed* o) {
    const auto input = [c, step](int k, int x) { return k < Inputs ? In(c[k * step + x]) : (Fixed)0; };
    for (int x = 0; x < Lanes; ++x) {
        const Fixed c0 = input(0, x), c1 = input(1, x), c2 = input(2, x), c3 = input(3, x);
        const Fixed c4 = input(4, x), c5 = input(5, x), c6 = input(6, x), c7 = input(7, x);
        // Even part.
        Fixed z1 = (c2 + c6) * FIX_0_541196100;
        const Fixed t2 = z1 - c6 * FIX_1_847759065;
        const Fixed t3 = z1 + c2 * FIX_0_765366865;
        const Fixed t0 = (c0 + c4) << CONST_BITS;
        const Fixed t1 = (c0 - c4) << CONST_BITS;
        const Fixed t10 = t0 + t3;
        const Fixed t13 = t0 - t3;
        const Fixed t11 = t1 + t2;
        const Fixed t12 = t1 - t2;
        // Odd part.
        Fixed a = c7, b = c5, cc = c3, d = c1;
        z1 = a + d;
        Fixed z2 = b + cc;
        Fixed z3 = a + cc;
        Fixed z4 = b + d;
        const Fixed z5 = (z3 + z4) * FIX_1_175875602;
        a *= FIX_0_298631336;
        b *= FIX_2_053119869;
        cc *= FIX_3_072711026;
        d *= FIX_1_501321110;
        z1 *= (Fixed)0 - FIX_0_899976223;
        z2 *= (Fixed)0 - FIX_2_562915447;
        z3 = z3 * ((Fixed)0 - FIX_1_961570560) + z5;
        z4 = z4 * ((Fixed)0 - FIX_0_390180644) + z5;
        a += z1 + z3;
        b += z2 + z4;
        cc += z2 + z3;
        d += z1 + z4;
        o[0 * Lanes + x] = t10 + d;
        o[7 * Lanes + x] = t10 - d;
        o[1 * Lanes + x] = t11 + cc;
        o[6 * Lanes + x] = t11 - cc;
        o[2 * Lanes + x] = t12 + b;
        o[5 * Lanes + x] = t12 - b;
        o[3 * Lanes + x] = t13 + a;
        o[4 * Lanes + x] = t13 - a;
    }
}

inline void Store8(BYTE* line, BYTE sample) {
    uint64_t eight = 0x0101010101010101ull * sample;
    std::memcpy(line, &eight, 8);
}

}  // namespace

namespace {

// Whether c[from..7] are all 0 (from 0, 1 or 4): the last four as one word.
inline bool ZeroFrom(const int16_t* c, int from) {
    uint64_t any;
    std::memcpy(&any, c + 4, 8);
    if (from < 4) any |= (uint64_t)(uint16_t)(c[1] | c[2] | c[3]);
    if (from == 0) any |= (uint16_t)c[0];
    return any == 0;
}

// Pass 2 over the workspace's first `Rows` rows (the rest 0), then the rows
// of samples.
template <int Rows>
void ColumnsToSamples(const int32_t* workspace, BYTE* out, size_t stride) {
    Fixed o[64];
    Transform<8, Rows>(workspace, 8, o);
    for (int y = 0; y < 8; ++y) {
        BYTE* line = out + y * stride;
        for (int x = 0; x < 8; ++x) line[x] = RangeLimit(Descale<PASS2_SHIFT>(o[8 * y + x]));
    }
}

}  // namespace

void InverseDctBlock(const int16_t* coefficients, BYTE* out, size_t stride) {
    // The rows below the last one with a coefficient are zeros in both
    // passes.
    int rows = 8;
    while (rows > 1 && ZeroFrom(coefficients + 8 * (rows - 1), 0)) --rows;
    // Pass 1: rows, results kept as 16-bit values.
    int32_t workspace[64];
    Fixed o[8];
    bool lowerRowsZero = true;  // rows 1 to 7 of the workspace
    for (int row = 0; row < rows; ++row) {
        const int16_t* c = coefficients + 8 * row;
        int32_t* w = workspace + 8 * row;
        if (ZeroFrom(c, 1)) {
            const int16_t dc = (int16_t)(c[0] * 4);
            for (int x = 0; x < 8; ++x) w[x] = dc;
            if (dc != 0 && row != 0) lowerRowsZero = false;
            continue;
        }
        if (ZeroFrom(c, 4))
            Transform<1, 4>(c, 1, o);
        else
            Transform<1, 8>(c, 1, o);
        for (int x = 0; x < 8; ++x) w[x] = (int16_t)Descale<PASS1_SHIFT>(o[x]);
        if (row != 0) lowerRowsZero = false;
    }
    if (lowerRowsZero) {
        // Every column holds its first value alone and transforms to it
        // shifted up, in each row.
        BYTE line[8];
        for (int x = 0; x < 8; ++x) line[x] = RangeLimit(Descale<PASS2_SHIFT>(In(workspace[x]) << CONST_BITS));
        for (int y = 0; y < 8; ++y) std::memcpy(out + y * stride, line, 8);
        return;
    }
    switch (rows) {
    case 2: return ColumnsToSamples<2>(workspace, out, stride);
    case 3: return ColumnsToSamples<3>(workspace, out, stride);
    case 4: return ColumnsToSamples<4>(workspace, out, stride);
    case 5: return ColumnsToSamples<5>(workspace, out, stride);
    case 6: return ColumnsToSamples<6>(workspace, out, stride);
    case 7: return ColumnsToSamples<7>(workspace, out, stride);
    default: return ColumnsToSamples<8>(workspace, out, stride);
    }
}

void InverseDctDcBlock(int16_t dc, BYTE* out, size_t stride) {
    // Pass 1 gives dc * 4 in row 0 and zeros below; every column then
    // transforms to its first value alone.
    const int16_t first = (int16_t)(dc * 4);
    const BYTE sample = RangeLimit(Descale<PASS2_SHIFT>(In(first) << CONST_BITS));
    for (int y = 0; y < 8; ++y) Store8(out + y * stride, sample);
}

namespace {

// Row m of a reduced transform of N outputs: weight u is the mean of the full
// transform's basis C(u) / 2 cos((2x + 1) u pi / 16) over the 8 / N samples x
// of output m (C(0) = 1 / sqrt 2, otherwise 1), in units of 2^-13. The even
// frequencies above 0 average to nothing over four samples, and frequency 4
// over two.
const int32_t REDUCED_TO_4[4][8] = {
    {2896, 3711, 2676, 1303, 0, -871, -1108, -738},
    {2896, 1537, -2676, -3146, 0, 2102, 1108, -306},
    {2896, -1537, -2676, 3146, 0, -2102, 1108, 306},
    {2896, -3711, 2676, -1303, 0, 871, -1108, 738},
};
const int32_t REDUCED_TO_2[2][8] = {
    {2896, 2624, 0, -922, 0, 616, 0, -522},
    {2896, -2624, 0, 922, 0, -616, 0, 522},
};

// Rows first, then columns, in 64 bits (no sum of 16-bit inputs can leave
// them); the result carries 26 fraction bits.
// The rows below the last one with a coefficient add nothing and are left out.
template <int N>
void ReducedTransform(const int16_t* c, const int32_t (&weights)[N][8], BYTE* out, size_t stride) {
    int used = 8;
    while (used > 1 && ZeroFrom(c + 8 * (used - 1), 0)) --used;
    int64_t rows[8][N];
    for (int v = 0; v < used; ++v)
        for (int m = 0; m < N; ++m) {
            int64_t sum = 0;
            for (int u = 0; u < 8; ++u) sum += (int64_t)weights[m][u] * c[8 * v + u];
            rows[v][m] = sum;
        }
    for (int n = 0; n < N; ++n) {
        BYTE* line = out + n * stride;
        for (int m = 0; m < N; ++m) {
            int64_t sum = 0;
            for (int v = 0; v < used; ++v) sum += weights[n][v] * rows[v][m];
            int64_t value = (sum + ((int64_t)1 << 25)) >> 26;
            value = value < -128 ? -128 : value > 127 ? 127 : value;
            line[m] = RangeLimit((int32_t)value);
        }
    }
}

}  // namespace

void InverseDctReducedBlock(const int16_t* coefficients, bool onlyDc, int side, BYTE* out, size_t stride) {
    if (side != 1 && side != 2 && side != 4) {
        if (onlyDc)
            InverseDctDcBlock(coefficients[0], out, stride);
        else
            InverseDctBlock(coefficients, out, stride);
        return;
    }
    if (onlyDc || side == 1) {
        // The mean of every basis but the first is 0 over the whole block,
        // so the flat block's samples are the mean (the DC block's sample).
        const int16_t first = (int16_t)(coefficients[0] * 4);
        const BYTE sample = RangeLimit(Descale<PASS2_SHIFT>(In(first) << CONST_BITS));
        for (int y = 0; y < side; ++y) std::memset(out + y * stride, sample, (size_t)side);
        return;
    }
    if (side == 4)
        ReducedTransform<4>(coefficients, REDUCED_TO_4, out, stride);
    else
        ReducedTransform<2>(coefficients, REDUCED_TO_2, out, stride);
}
