// The JPEG decoder's entropy stage: Huffman tables and their derived decoding
// tables, the bit reader over the entropy-coded bytes, DECODE, EXTEND, one
// block's coefficients and the restart markers between intervals.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/codecs/jpeg/jpeginput.h"

// Codes of up to this many bits are found with one table look-up.
constexpr int JPEG_LOOKAHEAD_BITS = 11;

struct JpegHuffmanTable {
    // As the file defines it: BITS[k] codes of length k (BITS[0] is 0), the
    // symbols in code order.
    BYTE bits[17];
    BYTE huffval[256];
    // Derived before decoding: the smallest and largest code and the index
    // of the first symbol of each length; MAXCODE[l] is -1 for a length
    // without codes, and MAXCODE[17] ends every search.
    WORD mincode[17];
    int32_t maxcode[18];
    WORD valptr[17];
    // Entry p for the next JPEG_LOOKAHEAD_BITS bits p: the symbol in the low
    // byte and the code's length above it; 0 when the code is longer.
    WORD lookahead[1 << JPEG_LOOKAHEAD_BITS];
    // For AC tables: entry p when the code and the coefficient's bits behind
    // it both lie in the next JPEG_LOOKAHEAD_BITS bits p: the coefficient in
    // the top 16 bits, the run in bits 4 to 7, the bits used in the low four;
    // 0 otherwise (end of block and runs of 16 zeros included).
    int32_t fastAc[1 << JPEG_LOOKAHEAD_BITS];
};

// Code sizes and codes of the table's BITS, then MINCODE, MAXCODE, VALPTR and
// the look-ahead entries.
void DeriveHuffmanTable(JpegHuffmanTable& table);

// The entropy-coded bits. A 64-bit buffer is kept filled from the input but
// stops in front of any 0xFF that is not followed by 0x00, so that a marker
// is consumed only when the data runs into it; the bits delivered are those of
// a reader that fetches one byte at a time and skips the byte behind every
// 0xFF.
class JpegBitReader {
public:
    explicit JpegBitReader(JpegInput& input) : input_(input) {}

    // Drops every buffered bit.
    void Empty() {
        buffer_ = 0;
        count_ = 0;
    }
    // The next n bits (0 to 16), most significant first.
    unsigned GetBits(int n) {
        if (count_ < n) Need(n);
        count_ -= n;
        return (unsigned)(buffer_ >> count_) & ((1u << n) - 1u);
    }
    // Decodes one symbol; -1 when the user chose not to go on with a
    // corrupted file.
    int Decode(const JpegHuffmanTable& table) {
        if (count_ < 16) Fill();
        if (count_ >= JPEG_LOOKAHEAD_BITS) {
            const WORD entry =
                table.lookahead[(unsigned)(buffer_ >> (count_ - JPEG_LOOKAHEAD_BITS)) & ((1u << JPEG_LOOKAHEAD_BITS) - 1u)];
            if (entry != 0) {
                count_ -= entry >> 8;
                return entry & 0xFF;
            }
        }
        return DecodeSlowly(table);
    }
    // The fastAc entry of the next bits, consumed when it is not 0.
    int32_t DecodeFastAc(const JpegHuffmanTable& table) {
        if (count_ < 16) Fill();
        if (count_ < JPEG_LOOKAHEAD_BITS) return 0;
        const int32_t entry =
            table.fastAc[(unsigned)(buffer_ >> (count_ - JPEG_LOOKAHEAD_BITS)) & ((1u << JPEG_LOOKAHEAD_BITS) - 1u)];
        count_ -= entry & 15;
        return entry;
    }
    // Whether the corrupt-data question was answered Yes in this decode.
    bool warned() const { return warned_; }
    // Reads past one block's AC coefficients as a block decode reads them,
    // the bits held in locals while the codes are found in the look-ahead
    // tables; false when the user chose not to go on.
    bool SkipAcCoefficients(const JpegHuffmanTable& table);
    // True once every bit of the file has been delivered: the bits still held
    // are the zeros served past its end.
    bool Exhausted() const { return input_.AtEnd() && (uint64_t)count_ <= 8 * input_.ZerosServed(); }
    // True once some of those zeros have been delivered as bits.
    bool Overrun() const { return input_.AtEnd() && (uint64_t)count_ < 8 * input_.ZerosServed(); }

private:
    // Fills the buffer as far as it goes without passing a marker.
    void Fill() {
        const BYTE* data = input_.data();
        size_t& position = input_.position();
        while (count_ <= 56) {
            if (position == JPEG_INPUT_BYTES) input_.Refill();
            const BYTE value = data[position];
            if (value == 0xFF) {
                if (position + 1 == JPEG_INPUT_BYTES || data[position + 1] != 0) break;
                ++position;
            }
            ++position;
            buffer_ = buffer_ << 8 | value;
            count_ += 8;
        }
    }
    // Makes at least n bits available: through a marker when it must.
    void Need(int n);
    int DecodeSlowly(const JpegHuffmanTable& table);

    JpegInput& input_;
    uint64_t buffer_ = 0;
    int count_ = 0;
    bool warned_ = false;
};

// EXTEND: a difference of `size` bits from its bits, 16-bit.
inline int16_t ExtendDifference(unsigned value, int size) {
    if (size == 0) return 0;
    if (size >= 16) {
        // 2^size - 1 is 0xFFFF in 16-bit arithmetic.
        if (size > 16 || value < 0x8000u) return (int16_t)(uint16_t)(value + 1u);
        return (int16_t)(uint16_t)value;
    }
    if (value < (1u << (size - 1))) return (int16_t)((int)value - (int)((1u << size) - 1u));
    return (int16_t)value;
}

// The next `size` bits (any number), of which the last 16 are kept: the
// bits of a DC difference, whose size the file may set above 16.
unsigned GetLongBits(JpegBitReader& reader, int size);

// One block: its coefficients decoded, the DC difference added to *lastDc,
// dequantised with `quant` (zig-zag order) into natural order in `block`.
// Returns 100 when the user chose not to go on. *onlyDc says whether every
// AC coefficient is 0.
ErrorCode DecodeBlock(JpegBitReader& reader, const JpegHuffmanTable& dc, const JpegHuffmanTable& ac,
                      const WORD* quant, int16_t* lastDc, int16_t* block, bool* onlyDc);

// The same for a block of which only the DC coefficient is wanted (a decode
// reduced to one sample a block): the AC coefficients are read past exactly
// as DecodeBlock reads them, and only block[0] is set.
ErrorCode DecodeBlockDc(JpegBitReader& reader, const JpegHuffmanTable& dc, const JpegHuffmanTable& ac,
                        const WORD* quant, int16_t* lastDc, int16_t* block);

// What ProcessRestart needs to know of the scan.
struct JpegRestartState {
    WORD interval = 0;  // 0: no restart markers
    WORD toGo = 0;
    int next = 0;  // the number of the next expected RSTn
};

// Skips to the next marker, which must be the expected RSTn (521); then the
// DC predictions start again. At the end of the file nothing is checked.
ErrorCode ProcessRestart(JpegInput& input, JpegBitReader& reader, JpegRestartState& restart, int16_t* lastDc,
                         int components);
