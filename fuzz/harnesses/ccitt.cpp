// The Modified Huffman row decoder on crafted data. The input: two bytes of
// row width (low byte first, 0 taken as 1), then the rows' codes. Rows are
// decoded until the data ends or a code is invalid; a row must never gain a
// bit past its width.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fuzz/harness.h"
#include "thumbkp/codecs/tiff/ccitt.h"

namespace {

// Rows are decoded up to this many, so a long input of short rows stays quick.
constexpr int kMaxRows = 4096;

// Decodes rows until the data ends, a code is invalid or kMaxRows are done.
void DecodeRows(const uint8_t* data, size_t size, DWORD width) {
    ModifiedHuffmanDecoder decoder;
    if (decoder.Start() != ERR_NONE) std::abort();
    CcittMemorySource source(data, size);
    const size_t rowBytes = (width + 7) / 8;
    std::vector<BYTE> row(rowBytes + 1);
    for (int rows = 0; rows < kMaxRows; ++rows) {
        std::fill(row.begin(), row.end(), 0);
        const CcittRowStatus status = decoder.DecodeRow(source, row.data(), width);
        if (row[rowBytes] != 0) std::abort();
        if (width % 8 != 0 && (row[rowBytes - 1] & (0xFF >> (width % 8))) != 0) std::abort();
        if (status != CcittRowStatus::Row) break;
    }
}

int FuzzCcitt(const uint8_t* data, size_t size) {
    PrepareFuzzing();
    if (size < 2) return 0;
    const DWORD width = (DWORD)(data[0] | data[1] << 8);
    const HandleBaseline baseline;
    DecodeRows(data + 2, size - 2, width == 0 ? 1 : width);
    baseline.Check();
    return 0;
}

const FuzzHarnessRegistration registerCcitt{{"ccitt", FuzzCcitt}};

}  // namespace
