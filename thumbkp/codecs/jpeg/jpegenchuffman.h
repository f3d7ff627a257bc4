// The JPEG encoder's entropy stage: Huffman codes derived from a table's
// BITS and HUFFVAL, the coding of a quantised block (DC difference, runs of
// zeros, ZRL and EOB), and the bit output with 0xFF stuffing into a
// 10240-byte buffer that goes to the caller's sink whenever it fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/codecs/jpeg/jpegconstants.h"
#include "thumbkp/codecs/jpeg/jpegencheaders.h"

namespace jpeg {

// Per symbol its code and code length; length 0 for a symbol without a code.
struct HuffmanEncodeTable {
    WORD code[256];
    BYTE size[256];
};

// The codes of a table, assigned in order of length as DHT segments define
// them. Symbols the table lacks get length 0.
void DeriveEncodeTable(const HuffmanSpec& spec, HuffmanEncodeTable* table);

// Where the encoder's bytes go, a full buffer at a time.
class JpegByteSink {
public:
    // ERR_WRITE_FILE when the bytes cannot all be written.
    virtual ErrorCode WriteBytes(const BYTE* bytes, size_t count) = 0;

protected:
    ~JpegByteSink() = default;
};

constexpr DWORD JPEG_OUTPUT_BUFFER_BYTES = 10240;

class JpegBitWriter {
public:
    // Allocates the output buffer (102).
    ErrorCode Begin(JpegByteSink* sink);
    // Bytes as they stand (the headers, EOI).
    ErrorCode PutBytes(const BYTE* bytes, size_t count);
    // Codes one quantised block in zig-zag order: the DC difference from
    // *lastDc (which becomes this block's DC), then the AC coefficients.
    // 514 when a value needs a symbol the tables have no code for.
    ErrorCode EncodeBlock(const int16_t zigzag[BLOCK_SIZE], int16_t* lastDc, const HuffmanEncodeTable& dc,
                          const HuffmanEncodeTable& ac);
    // Ends the entropy-coded data: seven 1 bits, so that the last byte is
    // padded with ones (bits that do not complete a byte are dropped).
    ErrorCode EndData();
    // Writes what the buffer holds.
    ErrorCode Flush();

private:
    ErrorCode PutBits(uint32_t bits, int count);
    ErrorCode PutSymbol(const HuffmanEncodeTable& table, unsigned symbol);
    ErrorCode PutByte(BYTE value) {
        if (used_ == JPEG_OUTPUT_BUFFER_BYTES) RETURN_IF_FAILED(Flush());
        buffer_.data()[used_++] = value;
        return ERR_NONE;
    }

    JpegByteSink* sink_ = nullptr;
    WorkBuffer buffer_;
    DWORD used_ = 0;
    uint32_t pending_ = 0;  // the low pendingBits_ bits wait for a byte to complete
    int pendingBits_ = 0;
};

}  // namespace jpeg
