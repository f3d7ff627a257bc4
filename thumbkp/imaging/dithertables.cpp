#include "thumbkp/imaging/dithertables.h"

const BYTE ORDERED_DITHER_MATRIX[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

void BuildDitherTables(DitherTables& tables) {
    // The 16 x 16 table nests the 4 x 4 matrix in itself: the outer element
    // adds a sixteenth, and the whole is scaled to the 0..50 range of one
    // step of the cube (51). These products are exact in binary floating point.
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            const double inner = ORDERED_DITHER_MATRIX[i % 4][j % 4];
            const double outer = ORDERED_DITHER_MATRIX[i / 4][j / 4];
            tables.threshold[i][j] = BYTE((inner + outer * 0.0625) * 3.125 + 0.5);
        }
    for (int v = 0; v < 256; ++v) {
        tables.level[v] = BYTE(v / 51);
        tables.rest[v] = BYTE(v % 51);
    }
    // C++ integer division truncates toward zero, which is what the split wants.
    for (int e = -255; e <= 255; ++e) {
        const int e1 = (e + 8) / 16;
        const int e3 = (2 * (e - e1) + 5) / 10;
        const int e5 = (5 * (e - e1 - e3) + 6) / 12;
        const int e7 = e - e1 - e3 - e5;
        tables.split1[e + 255] = int8_t(e1);
        tables.split3[e + 255] = int8_t(e3);
        tables.split5[e + 255] = int8_t(e5);
        tables.split7[e + 255] = int8_t(e7);
    }
}
