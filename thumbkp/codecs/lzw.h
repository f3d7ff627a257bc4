// The LZW codec of GIF image data and TIFF strips: a decoder that is fed the
// compressed bytes piece by piece and hands out pixels into the caller's rows,
// and an encoder that hands its bytes to a sink. The two variants differ in
// bit order, in the moment the code width grows, in where the encoder clears
// its table and in how it ends a stream; LzwParameters carries those
// differences and GifLzwParameters and TiffLzwParameters give the two sets.
//
// Codes: 0 to 2^root - 1 are the pixels themselves, 2^root is the clear code,
// 2^root + 1 the end code, and the table's strings follow up to code 4095.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/base/workbuffer.h"

enum class LzwBitOrder { LeastSignificantFirst, MostSignificantFirst };

struct LzwParameters {
    LzwBitOrder bitOrder;
    int rootCodeSize;  // bits of a pixel code, 1 to 8 (the encoder takes 2 to 8)
    // The width grows one code before the table needs it: the decoder widens
    // when the next free code + 1 reaches 2^width instead of the next free code
    // itself, the encoder when its next free code reaches 2^width instead of
    // 2^width + 1 (the encoder's table is one entry ahead of the decoder's).
    bool earlyChange;
    // Encoder only: the next free code at which it writes a clear code.
    unsigned clearPoint;
    // Encoder only: after the last string's code the next free code advances
    // as if one more entry were added (and the width grows with it), so the
    // end code goes out at the width the decoder reads it with. Without it the
    // decoder may read the end code one bit wider than it was written, which
    // keeps its value only least significant bit first (the extra bit is then a
    // high zero bit of the code 0 that follows).
    bool advanceBeforeEnd;
};

// GIF: least significant bit first; the encoder clears when its next free
// code reaches 4096 and writes the end code at the width it has.
constexpr LzwParameters GifLzwParameters(int rootCodeSize) {
    return {LzwBitOrder::LeastSignificantFirst, rootCodeSize, false, 4096, false};
}

// TIFF: most significant bit first, the width grows one code early; the
// encoder clears at 4094 so that no code of 13 bits can be due.
constexpr LzwParameters TiffLzwParameters(int rootCodeSize = 8) {
    return {LzwBitOrder::MostSignificantFirst, rootCodeSize, true, 4094, true};
}

enum class LzwStatus {
    OutputFull,  // the output holds `capacity` pixels; call again with more room
    NeedInput,   // every byte fed so far is used; feed the next piece
    End,         // the end code was read
    CutShort,    // a code the stream cannot hold here: the data is damaged or cut
};

class LzwDecoder {
public:
    // Allocates the tables (4100 prefixes and 4100 string lengths of 16 bits,
    // 4100 suffixes, a 4100-byte stack for strings that do not fit the
    // output) and starts as after a clear code. ERR_BAD_ARGUMENT for a
    // root code size outside 1 to 8, ERR_OUT_OF_MEMORY.
    ErrorCode Start(const LzwParameters& parameters);
    // Begins a new stream with the same parameters (the next strip): the bits
    // held, the pixels pending, the table and any fed bytes are dropped.
    void Restart();
    // The next piece of the stream. The bytes must stay valid until Decode has
    // returned NeedInput; bytes of an earlier piece not yet used are dropped.
    void Feed(const BYTE* bytes, size_t count);
    // Writes pixels, one per byte, to output until it holds `capacity` of them,
    // the fed bytes are used up, the end code comes or a code the stream cannot
    // hold (a code above the next free code, or a table code right after a
    // clear). The bit reader and a string's pending pixels carry over to the
    // next call. End and CutShort stay until Restart; a decoder that was not
    // started gives CutShort.
    LzwStatus Decode(BYTE* output, size_t capacity, size_t* produced);

private:
    void ResetTable();

    WorkBuffer tables_;
    WORD* prefixes_ = nullptr;
    WORD* lengths_ = nullptr;  // of each code's string
    BYTE* suffixes_ = nullptr;
    BYTE* stack_ = nullptr;
    LzwParameters parameters_ = GifLzwParameters(8);
    unsigned clearCode_ = 0;
    unsigned nextFree_ = 0;
    unsigned width_ = 0;
    unsigned oldCode_ = 0;  // kNoCode right after a clear
    BYTE firstPixel_ = 0;   // of the old code's string
    size_t pending_ = 0;    // pixels on the stack, the next one on top
    uint64_t bits_ = 0;
    unsigned bitCount_ = 0;
    const BYTE* input_ = nullptr;
    const BYTE* inputEnd_ = nullptr;
    bool ended_ = true;
    LzwStatus endStatus_ = LzwStatus::CutShort;
};

// Where the encoder's bytes go, in order and in pieces of any size. A failure
// (a short write) ends the encoding with that code.
class LzwByteSink {
public:
    virtual ErrorCode PutBytes(const BYTE* bytes, size_t count) = 0;

protected:
    ~LzwByteSink() = default;
};

class LzwEncoder {
public:
    // Allocates the hash table (5100 entries of 32 bits: a string's prefix
    // code, last pixel and code) and begins a stream with its clear code. ERR_BAD_ARGUMENT
    // for a root code size outside 2 to 8 or a clear point outside the table,
    // ERR_OUT_OF_MEMORY, or the sink's failure.
    ErrorCode Start(const LzwParameters& parameters, LzwByteSink* sink);
    // Begins a new stream with the same parameters and sink (the next strip),
    // with its clear code.
    ErrorCode Restart();
    // Encodes pixels given one per byte; bits above the root code size are
    // ignored. Strings continue across calls.
    ErrorCode Encode(const BYTE* pixels, size_t count);
    // Ends the stream: the last string's code, the end code, then a code 0 of
    // the current width whose whole bytes are written; its bits left over are
    // dropped unless the whole bytes would stop before one bit past the end
    // code, and then the partial byte goes out too, its unused bits zero. A
    // decoder that widens right before the end code (the encoder's table is
    // one entry ahead) reads it one bit wider, and with 3- and 5-bit codes the
    // whole bytes alone can cut even the end code or the last pixel. Everything
    // is handed to the sink before it returns.
    ErrorCode Finish();

private:
    void ResetTable();
    void PutCode(unsigned code);
    ErrorCode FlushBytes();

    WorkBuffer tables_;
    uint32_t* hash_ = nullptr;
    LzwParameters parameters_ = GifLzwParameters(8);
    LzwByteSink* sink_ = nullptr;
    unsigned clearCode_ = 0;
    unsigned nextFree_ = 0;
    unsigned width_ = 0;
    bool havePrefix_ = false;
    unsigned prefix_ = 0;  // the code of the current string
    uint32_t bits_ = 0;
    unsigned bitCount_ = 0;
    ErrorCode failure_ = ERR_NONE;
    size_t length_ = 0;  // bytes in output_
    BYTE output_[512] = {};
};
