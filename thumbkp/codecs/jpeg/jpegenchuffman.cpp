/*
 * Codes quantised blocks as Huffman symbols and extra bits, and packs them into a buffered byte
 * stream. DeriveEncodeTable prepares the code tables; Begin must precede any output, then
 * EncodeBlock feeds PutSymbol and PutBits, which hand finished bytes to PutByte. EndData must come
 * before the closing marker is put, and a last Flush after it, since a partly filled buffer is not
 * written by itself.
 */
#include "thumbkp/codecs/jpeg/jpegenchuffman.h"

#include <cstring>

namespace jpeg {

namespace {

constexpr unsigned SYMBOL_EOB = 0x00;
constexpr unsigned SYMBOL_ZRL = 0xF0;

// The number of bits of a magnitude: 0 for 0.
inline int SizeCategory(int32_t value) {
    const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
    return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

}  // namespace

void DeriveEncodeTable(const HuffmanSpec& spec, HuffmanEncodeTable* table) {
    std::memset(table, 0, sizeof *table);
    uint32_t code = 0;
    size_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int count = 0; count < spec.bits[length - 1] && index < spec.valueCount; ++count, ++index) {
            const BYTE symbol = spec.values[index];
            table->code[symbol] = WORD(code);
            table->size[symbol] = BYTE(length);
            ++code;
        }
        // Moving to the next length appends a 0 bit, which keeps shorter codes from being prefixes
        // of longer ones: after 00 and 01 the next code, 10, becomes 100.
        code <<= 1;
    }
}

ErrorCode JpegBitWriter::Begin(JpegByteSink* sink) {
    sink_ = sink;
    used_ = 0;
    pending_ = 0;
    pendingBits_ = 0;
    return buffer_.Allocate(JPEG_OUTPUT_BUFFER_BYTES);
}

ErrorCode JpegBitWriter::PutBytes(const BYTE* bytes, size_t count) {
    for (size_t index = 0; index < count; ++index) RETURN_IF_FAILED(PutByte(bytes[index]));
    return ERR_NONE;
}

ErrorCode JpegBitWriter::Flush() {
    if (used_ == 0) return ERR_NONE;
    const DWORD count = used_;
    used_ = 0;
    return sink_->WriteBytes(buffer_.data(), count);
}

ErrorCode JpegBitWriter::PutBits(uint32_t bits, int count) {
    // The mask drops the sign bits that negative values bring along. At most 7 bits wait here and
    // 16 are added, so 32 are enough.
    pending_ = (pending_ << count) | (bits & ((uint32_t(1) << count) - 1));
    pendingBits_ += count;
    while (pendingBits_ >= 8) {
        pendingBits_ -= 8;
        const BYTE value = BYTE(pending_ >> pendingBits_);
        RETURN_IF_FAILED(PutByte(value));
        // A 0xFF in the data would read as the start of a marker, so a zero byte follows it.
        if (value == 0xFF) RETURN_IF_FAILED(PutByte(0x00));
    }
    pending_ &= (uint32_t(1) << pendingBits_) - 1;
    return ERR_NONE;
}

ErrorCode JpegBitWriter::PutSymbol(const HuffmanEncodeTable& table, unsigned symbol) {
    if (symbol > 255 || table.size[symbol] == 0) return ERR_JPEG_HUFFMAN_MISSING_CODE;
    return PutBits(table.code[symbol], table.size[symbol]);
}

ErrorCode JpegBitWriter::EncodeBlock(const int16_t zigzag[BLOCK_SIZE], int16_t* lastDc, const HuffmanEncodeTable& dc,
                                     const HuffmanEncodeTable& ac) {
    // The difference wraps as the 16-bit arithmetic of its store does.
    const int32_t difference = int16_t(zigzag[0] - *lastDc);
    *lastDc = zigzag[0];
    const int dcSize = SizeCategory(difference);
    RETURN_IF_FAILED(PutSymbol(dc, unsigned(dcSize)));
    // A negative value is sent as the low bits of value - 1: -3 has size 2 and goes out as 00,
    // while 3 is 11.
    if (dcSize) RETURN_IF_FAILED(PutBits(uint32_t(difference < 0 ? difference - 1 : difference), dcSize));

    int run = 0;
    for (int k = 1; k < BLOCK_SIZE; ++k) {
        const int32_t value = zigzag[k];
        if (value == 0) {
            ++run;
            continue;
        }
        // Long runs are only split once a nonzero value follows: 35 zeros before a 3 give two ZRL
        // and the symbol 0x32.
        for (; run >= 16; run -= 16) RETURN_IF_FAILED(PutSymbol(ac, SYMBOL_ZRL));
        const int size = SizeCategory(value);
        // A size above 15 has no symbol of its own.
        if (size > 15) return ERR_JPEG_HUFFMAN_MISSING_CODE;
        RETURN_IF_FAILED(PutSymbol(ac, unsigned(run * 16 + size)));
        RETURN_IF_FAILED(PutBits(uint32_t(value < 0 ? value - 1 : value), size));
        run = 0;
    }
    // A block whose last coefficient is nonzero ends without EOB, as the decoder has already
    // counted 64.
    if (run) RETURN_IF_FAILED(PutSymbol(ac, SYMBOL_EOB));
    return ERR_NONE;
}

ErrorCode JpegBitWriter::EndData() {
    RETURN_IF_FAILED(PutBits(0x7F, 7));
    pending_ = 0;
    pendingBits_ = 0;
    return ERR_NONE;
}

}  // namespace jpeg
