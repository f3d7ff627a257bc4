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

// The Paeth predictor without branches on the data: the nearest of a, b and
// c to a + b - c, ties going to a, then b.
inline BYTE PaethFast(int a, int b, int c) {
    const int toA = std::abs(b - c), toB = std::abs(a - c), toC = std::abs(a + b - 2 * c);
    int best = a, distance = toA;
    if (toB < distance) best = b, distance = toB;
    if (toC < distance) best = c;
    return (BYTE)best;
}

// The filters that look left, for a pixel of `N` bytes known when compiling
// (N = 0: `pixelBytes` at run time), so that the bytes of one pixel are
// restored side by side.
template <size_t N>
void UnfilterLeft(BYTE type, BYTE* row, const BYTE* prior, size_t count, size_t pixelBytes) {
    const size_t step = N ? N : pixelBytes;
    const size_t lead = step < count ? step : count;
    if (type == ROW_FILTER_SUB) {
        for (size_t i = step; i < count; ++i) row[i] = (BYTE)(row[i] + row[i - step]);
    } else if (type == ROW_FILTER_AVERAGE) {
        for (size_t i = 0; i < lead; ++i) row[i] = (BYTE)(row[i] + prior[i] / 2);
        for (size_t i = lead; i < count; ++i) row[i] = (BYTE)(row[i] + (row[i - step] + prior[i]) / 2);
    } else if (N == 0 || count % step != 0) {
        for (size_t i = 0; i < lead; ++i) row[i] = (BYTE)(row[i] + prior[i]);
        for (size_t i = lead; i < count; ++i) row[i] = (BYTE)(row[i] + PaethFast(row[i - step], prior[i], prior[i - step]));
    } else {
        // Whole pixels: the pixel to the left and the one above it stay in
        // registers instead of being read back from the row.
        int left[N ? N : 1], aboveLeft[N ? N : 1];
        for (size_t k = 0; k < N; ++k) {
            row[k] = (BYTE)(row[k] + prior[k]);
            left[k] = row[k];
            aboveLeft[k] = prior[k];
        }
        for (size_t i = N; i < count; i += N) {
            for (size_t k = 0; k < N; ++k) {
                const int above = prior[i + k];
                const BYTE value = (BYTE)(row[i + k] + PaethFast(left[k], above, aboveLeft[k]));
                row[i + k] = value;
                left[k] = value;
                aboveLeft[k] = above;
            }
        }
    }
}

}  // namespace

bool UnfilterRow(BYTE type, BYTE* row, const BYTE* prior, size_t count, size_t pixelBytes) {
    switch (type) {
    case ROW_FILTER_NONE:
        return true;
    case ROW_FILTER_UP:
        for (size_t i = 0; i < count; ++i) row[i] = (BYTE)(row[i] + prior[i]);
        return true;
    case ROW_FILTER_SUB:
    case ROW_FILTER_AVERAGE:
    case ROW_FILTER_PAETH:
        switch (pixelBytes) {
        case 1: UnfilterLeft<1>(type, row, prior, count, pixelBytes); break;
        case 3: UnfilterLeft<3>(type, row, prior, count, pixelBytes); break;
        case 4: UnfilterLeft<4>(type, row, prior, count, pixelBytes); break;
        default: UnfilterLeft<0>(type, row, prior, count, pixelBytes); break;
        }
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
