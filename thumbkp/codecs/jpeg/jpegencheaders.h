// What the JPEG encoder puts in front of its entropy-coded data: the
// quantisation tables scaled by the quality, the typical Huffman tables, and
// the segments from SOI to SOS of a baseline file in the JFIF interchange
// format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/codecs/jpeg/jpegconstants.h"

namespace jpeg {

// One Huffman table as a DHT segment carries it: the number of codes of each
// length 1 to 16 and the symbols in code order.
struct HuffmanSpec {
    BYTE bits[16];
    const BYTE* values;
    size_t valueCount;
};

// The typical tables: DC and AC for luminance (table 0), DC and AC for
// chrominance (table 1).
const HuffmanSpec& StandardDcTable(int table);
const HuffmanSpec& StandardAcTable(int table);

// Table 0 for luminance, table 1 for chrominance, in zig-zag order.
struct QuantTables {
    WORD values[2][BLOCK_SIZE];
};

// The example tables scaled for a quality (clamped to 1 to 100): a scale of
// 5000 / q below 50, else 200 - 2q, in percent, each value rounded and kept
// within 1 to 255 (so that it fits the 8-bit precision of the DQT segment).
// Quality 50 gives the example tables themselves, 100 all ones.
void ScaleQuantTables(int quality, QuantTables* tables);

// Room enough for every segment from SOI to SOS.
constexpr size_t JPEG_HEADER_MAX_BYTES = 1024;

// Puts SOI, APP0 (JFIF 1.01, 96 by 96 dots per inch, no thumbnail), one DQT
// per table used, SOF0, one DHT per Huffman table (DC before AC, luminance
// before chrominance) and SOS into `out` (JPEG_HEADER_MAX_BYTES at least);
// returns the number of bytes. One component is a grey image sampled 1 x 1;
// three are Y sampled 2 x 2 with Cb and Cr 1 x 1 (tables 1).
size_t PutJpegHeaders(BYTE* out, WORD width, WORD height, int components, const QuantTables& tables);

}  // namespace jpeg
