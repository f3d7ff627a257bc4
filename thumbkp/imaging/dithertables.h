// The fixed tables of colour-depth reduction: the 16 x 16 ordered-dither
// thresholds, the colour cube's levels, and the split of a diffused error
// into its four shares.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct DitherTables {
    // threshold[i][j]: i is the column phase, j the row phase (0..15); 0..50.
    BYTE threshold[16][16];
    // Cube level (v div 51) and remainder (v mod 51) of a component value.
    BYTE level[256];
    BYTE rest[256];
    // For an error e of -255..255, at index e + 255: the shares passed to the
    // pixel below right (1), below left (3), below (5) and right (7). The four
    // always add up to e.
    int8_t split1[511];
    int8_t split3[511];
    int8_t split5[511];
    int8_t split7[511];
};

// The 4 x 4 ordered-dither matrix the thresholds are made of.
extern const BYTE ORDERED_DITHER_MATRIX[4][4];

// Builds the tables (into caller storage; nothing is allocated).
void BuildDitherTables(DitherTables& tables);
