/*
 * Builds everything that precedes the scan data in a JPEG file, and supplies the tables that the
 * data must be coded with. ScaleQuantTables has to run first, as PutJpegHeaders copies its result
 * into the DQT segments; the same values must divide the coefficients, or a decoder would rebuild
 * wrong ones. The Huffman specs likewise serve both the DHT segments written here and the
 * derivation of the encoder's codes. Bytes go through SegmentWriter, which appends them in
 * big-endian order.
 */
#include "thumbkp/codecs/jpeg/jpegencheaders.h"

#include <initializer_list>

namespace jpeg {

namespace {

// The example quantisation tables for luminance and chrominance, row by row.
constexpr BYTE kLuminanceQuant[BLOCK_SIZE] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr BYTE kChrominanceQuant[BLOCK_SIZE] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Each symbol is the bit count of a DC difference. Both DC tables share this list and differ only
// in their code lengths.
constexpr BYTE kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The high four bits of a symbol are the zeros skipped and the low four the size of the value
// after them: 16 runs by 10 sizes, plus 0x00 (end of block) and 0xF0 (sixteen zeros), make 162.
// Position decides the code, so the order must not change: 0x01 and 0x02 get 00 and 01, and 0x03
// gets 100.
constexpr BYTE kLuminanceAcValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

constexpr BYTE kChrominanceAcValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

// The sixteen counts must add up to the number of values, here 12 (1 + 5 + 6 ones, and 3 + 9
// ones), as a decoder reads that many symbols after them.
const HuffmanSpec kDcTables[2] = {
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcValues, sizeof kDcValues},
    {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcValues, sizeof kDcValues},
};
// Both rows add up to 162; the last count, 0x7d or 0x77, puts most symbols at the full 16 bits.
const HuffmanSpec kAcTables[2] = {
    {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kLuminanceAcValues, sizeof kLuminanceAcValues},
    {{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kChrominanceAcValues, sizeof kChrominanceAcValues},
};

// Big-endian bytes into a segment being built.
class SegmentWriter {
public:
    explicit SegmentWriter(BYTE* out) : out_(out) {}
    void Byte(unsigned value) { out_[used_++] = BYTE(value); }
    void Word(unsigned value) {
        Byte(value >> 8);
        Byte(value);
    }
    void Marker(BYTE code) {
        Byte(0xFF);
        Byte(code);
    }
    size_t used() const { return used_; }

private:
    // The writer holds no size, so the caller must provide room for everything it will append.
    BYTE* out_;
    size_t used_ = 0;
};

void PutHuffmanSegment(SegmentWriter& out, int tableClass, int number, const HuffmanSpec& spec) {
    out.Marker(MARKER_DHT);
    // The length covers itself (2), the class and number byte (1), the 16 counts and the values,
    // but not the marker: 31 for a DC table, 181 for an AC table.
    out.Word(unsigned(19 + spec.valueCount));
    out.Byte(unsigned(tableClass * 16 + number));
    for (const BYTE count : spec.bits) out.Byte(count);
    for (size_t index = 0; index < spec.valueCount; ++index) out.Byte(spec.values[index]);
}

}  // namespace

const HuffmanSpec& StandardDcTable(int table) { return kDcTables[table ? 1 : 0]; }
const HuffmanSpec& StandardAcTable(int table) { return kAcTables[table ? 1 : 0]; }

void ScaleQuantTables(int quality, QuantTables* tables) {
    const int32_t q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    // Quality 25 gives 200 percent and 75 gives 50, so the first luminance value, 16, becomes 32
    // or 8.
    const int32_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
    const BYTE* bases[2] = {kLuminanceQuant, kChrominanceQuant};
    for (int table = 0; table < 2; ++table) {
        for (int k = 0; k < BLOCK_SIZE; ++k) {
            // The base tables are row by row, so the reordering to zig-zag happens here and users
            // of the result can index it directly by k.
            int32_t value = (bases[table][ZIGZAG_TO_NATURAL[k]] * scale + 50) / 100;
            // At quality 100 the scale is 0 and each value comes out as 50 / 100 = 0; it must be
            // lifted to 1 because QuantizeBlock divides by it.
            if (value <= 0) value = 1;
            if (value > 255) value = 255;
            tables->values[table][k] = WORD(value);
        }
    }
}

size_t PutJpegHeaders(BYTE* buffer, WORD width, WORD height, int components, const QuantTables& tables) {
    const bool colour = components == 3;
    const int tablesUsed = colour ? 2 : 1;
    SegmentWriter out(buffer);
    out.Marker(MARKER_SOI);

    out.Marker(MARKER_APP0);
    // Like the other segment lengths, this counts its own two bytes but not the marker: 2 + 5 + 2
    // + 1 + 4 + 2.
    out.Word(16);
    for (const char letter : {'J', 'F', 'I', 'F', '\0'}) out.Byte(BYTE(letter));
    out.Byte(1);  // version 1.01
    out.Byte(1);
    out.Byte(1);  // dots per inch
    out.Word(96);
    out.Word(96);
    out.Byte(0);  // no thumbnail
    out.Byte(0);

    for (int table = 0; table < tablesUsed; ++table) {
        out.Marker(MARKER_DQT);
        // 2 for the length, 1 for precision and number, 64 for the values.
        out.Word(67);
        out.Byte(unsigned(table));  // 8-bit precision
        for (const WORD value : tables.values[table]) out.Byte(value);
    }

    out.Marker(MARKER_SOF0);
    out.Word(unsigned(8 + 3 * components));
    out.Byte(8);
    // The frame header takes height before width, the reverse of this function's parameters.
    out.Word(height);
    out.Word(width);
    out.Byte(unsigned(components));
    for (int component = 0; component < components; ++component) {
        out.Byte(unsigned(component + 1));
        // The two halves are the horizontal and vertical sampling. With 0x22 for Y, an MCU covers
        // 16 x 16 pixels and holds four Y blocks, then one Cb and one Cr, which the scan data has
        // to follow.
        out.Byte(colour && component == 0 ? 0x22 : 0x11);
        out.Byte(component == 0 ? 0 : 1);
    }

    for (int table = 0; table < tablesUsed; ++table) {
        PutHuffmanSegment(out, 0, table, StandardDcTable(table));
        PutHuffmanSegment(out, 1, table, StandardAcTable(table));
    }

    out.Marker(MARKER_SOS);
    out.Word(unsigned(6 + 2 * components));
    out.Byte(unsigned(components));
    for (int component = 0; component < components; ++component) {
        out.Byte(unsigned(component + 1));
        // The high half selects the DC table and the low half the AC table, matching the numbers
        // given to the DHT segments above.
        out.Byte(component == 0 ? 0x00 : 0x11);
    }
    out.Byte(0);   // spectral selection 0 to 63
    out.Byte(63);
    out.Byte(0);   // no successive approximation
    // Colour headers take 623 bytes and grey ones 328. The entropy-coded data must follow
    // directly.
    return out.used();
}

}  // namespace jpeg
