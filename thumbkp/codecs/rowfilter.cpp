#include "thumbkp/codecs/rowfilter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

inline BYTE Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return (BYTE)a;
    if (pb <= pc) return (BYTE)b;
    return (BYTE)c;
}

// The sum of the filtered bytes' magnitudes, each byte taken as signed.
uint64_t MagnitudeSum(const BYTE* bytes, size_t count) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    return sum;
}

}  // namespace

bool UnfilterRow(BYTE type, BYTE* row, const BYTE* prior, size_t count, size_t pixelBytes) {
    const size_t lead = pixelBytes < count ? pixelBytes : count;
    switch (type) {
    case ROW_FILTER_NONE:
        return true;
    case ROW_FILTER_SUB:
        for (size_t i = pixelBytes; i < count; ++i) row[i] = (BYTE)(row[i] + row[i - pixelBytes]);
        return true;
    case ROW_FILTER_UP:
        for (size_t i = 0; i < count; ++i) row[i] = (BYTE)(row[i] + prior[i]);
        return true;
    case ROW_FILTER_AVERAGE:
        for (size_t i = 0; i < lead; ++i) row[i] = (BYTE)(row[i] + prior[i] / 2);
        for (size_t i = lead; i < count; ++i) row[i] = (BYTE)(row[i] + (row[i - pixelBytes] + prior[i]) / 2);
        return true;
    case ROW_FILTER_PAETH:
        for (size_t i = 0; i < lead; ++i) row[i] = (BYTE)(row[i] + prior[i]);
        for (size_t i = lead; i < count; ++i)
            row[i] = (BYTE)(row[i] + Paeth(row[i - pixelBytes], prior[i], prior[i - pixelBytes]));
        return true;
    default:
        return false;
    }
}

void FilterRow(BYTE type, const BYTE* row, const BYTE* prior, size_t count, size_t pixelBytes, BYTE* out) {
    out[0] = type;
    BYTE* filtered = out + 1;
    for (size_t i = 0; i < count; ++i) {
        const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const int b = prior[i];
        const int c = i >= pixelBytes ? prior[i - pixelBytes] : 0;
        int prediction = 0;
        switch (type) {
        case ROW_FILTER_SUB: prediction = a; break;
        case ROW_FILTER_UP: prediction = b; break;
        case ROW_FILTER_AVERAGE: prediction = (a + b) / 2; break;
        case ROW_FILTER_PAETH: prediction = Paeth(a, b, c); break;
        default: break;
        }
        filtered[i] = (BYTE)(row[i] - prediction);
    }
}

BYTE FilterRowBest(const BYTE* row, const BYTE* prior, size_t count, size_t pixelBytes, BYTE* out, BYTE* scratch) {
    BYTE best = ROW_FILTER_NONE;
    FilterRow(ROW_FILTER_NONE, row, prior, count, pixelBytes, out);
    uint64_t bestSum = MagnitudeSum(out + 1, count);
    for (BYTE type = ROW_FILTER_SUB; type < ROW_FILTER_COUNT; ++type) {
        FilterRow(type, row, prior, count, pixelBytes, scratch);
        const uint64_t sum = MagnitudeSum(scratch + 1, count);
        if (sum < bestSum) {
            bestSum = sum;
            best = type;
            std::memcpy(out, scratch, count + 1);
        }
    }
    return best;
}
