// The -lh5- decoder: LZ77 over an 8192-byte window with static Huffman codes
// that change from block to block. The window is also the output buffer:
// ExpandBytes leaves the next bytes of the member in it, and a match that
// does not fit is kept pending for the next call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ksetup/cmpinput.h"

class Lh5Decoder {
public:
    static constexpr unsigned WINDOW_BYTES = 8192;

    // Begins a member whose packed bytes `input` delivers (limited by its
    // packed count).
    CmpStatus Start(CmpInput* input);

    // Decodes the next `count` bytes (at most WINDOW_BYTES) into the window:
    // Ok, ReadError when the input could not be read, Corrupt when the
    // stream breaks the format (its tables or counts are impossible).
    CmpStatus ExpandBytes(unsigned count);

    // The bytes of the last ExpandBytes: the first piece starts in the
    // window at where the call started and may wrap to the window's start
    // (the second piece). With pieces of WINDOW_BYTES there is no wrap.
    const uint8_t* FirstPiece() const { return window_ + pieceStart_; }
    unsigned FirstPieceBytes() const { return firstBytes_; }
    const uint8_t* SecondPiece() const { return window_; }
    unsigned SecondPieceBytes() const { return secondBytes_; }

private:
    // The largest code table: 510 literal/length codes.
    static constexpr unsigned MAX_CODES = 510;

    struct CodeTable {
        unsigned tableBits;          // look-up bits
        uint16_t table[4096];        // symbol, or LONG_CODE
        uint8_t lengths[MAX_CODES];  // 0: no code
        unsigned symbols;            // number of lengths in use
        // Codes longer than tableBits, decoded canonically.
        uint16_t firstCode[17];
        uint16_t codeCount[17];
        uint16_t firstIndex[17];
        uint16_t sorted[MAX_CODES];
    };

    CmpStatus Fill();
    CmpStatus Bits(unsigned count, unsigned* value);
    unsigned Peek16() const { return (unsigned)(bitBuffer_ >> (bitCount_ - 16)) & 0xFFFF; }
    CmpStatus Drop(unsigned count);
    CmpStatus BuildTable(CodeTable* table);
    void SingleCode(CodeTable* table, unsigned symbol);
    CmpStatus Decode(const CodeTable& table, unsigned* symbol);
    CmpStatus ReadCountOrSingleCode(CodeTable* table, unsigned countBits, unsigned maxSymbols, unsigned* count);
    CmpStatus ReadBitLengths(CodeTable* table, unsigned countBits, unsigned maxSymbols, int specialIndex);
    CmpStatus ReadLiteralLengths();
    CmpStatus StartBlock();

    CmpInput* input_ = nullptr;
    uint64_t bitBuffer_ = 0;  // the next bitCount_ bits, most significant first
    unsigned bitCount_ = 0;
    unsigned blockCodes_ = 0;
    unsigned position_ = 0;  // window position of the next output byte
    unsigned matchLeft_ = 0;
    unsigned matchSource_ = 0;
    unsigned pieceStart_ = 0;
    unsigned firstBytes_ = 0;
    unsigned secondBytes_ = 0;
    CodeTable literals_;
    CodeTable preTree_;  // the pre-tree, then the position code
    CodeTable positions_;
    uint8_t window_[WINDOW_BYTES];
};
