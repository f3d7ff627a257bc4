// The row filters of PNG image data: each row of bytes is stored as a filter
// type byte and the row's bytes less a prediction from the byte one pixel to
// the left (a), the byte above (b) and the byte above that one (c):
//   0 none, 1 a, 2 b, 3 (a + b) / 2, 4 the Paeth predictor of a, b and c.
// Bytes left of the row and the row above the first are 0. `pixelBytes` is
// the distance to the byte "one pixel to the left": the bytes of a pixel,
// at least 1.
#pragma once

#include <cstddef>

#include "platform/platform.h"

enum : BYTE {
    ROW_FILTER_NONE = 0,
    ROW_FILTER_SUB = 1,
    ROW_FILTER_UP = 2,
    ROW_FILTER_AVERAGE = 3,
    ROW_FILTER_PAETH = 4,
    ROW_FILTER_COUNT = 5,
};

// Restores `row` (count bytes, the type byte not among them) in place from
// `prior`, the restored row above (all zero for the first row). False for a
// type beyond 4.
bool UnfilterRow(BYTE type, BYTE* row, const BYTE* prior, size_t count, size_t pixelBytes);

// Filters `row` with each type into `out` (count + 1 bytes: the type byte,
// then the filtered bytes) and keeps the type whose bytes, taken as signed,
// have the smallest sum of magnitudes (the first of equal sums). Returns it.
BYTE FilterRowBest(const BYTE* row, const BYTE* prior, size_t count, size_t pixelBytes, BYTE* out, BYTE* scratch);

// Filters `row` with one type into `out` (count + 1 bytes, as above).
void FilterRow(BYTE type, const BYTE* row, const BYTE* prior, size_t count, size_t pixelBytes, BYTE* out);
