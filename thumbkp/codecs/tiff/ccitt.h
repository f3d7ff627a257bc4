// One-dimensional Modified Huffman rows (compression 2 of tagged image
// files): each row starts on a byte boundary with a white run, runs of white
// and black alternate, each a sequence of make-up codes (64 to 2560 pixels)
// ended by one terminating code (0 to 63). Codes are decoded by one lookup of
// the next 13 bits in the table of the current colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/base/workbuffer.h"

class CcittByteSource {
public:
    // The next byte; false when the data has ended.
    virtual bool NextByte(BYTE* value) = 0;

protected:
    ~CcittByteSource() = default;
};

class CcittMemorySource final : public CcittByteSource {
public:
    CcittMemorySource(const BYTE* data, size_t size) : data_(data), size_(size) {}
    bool NextByte(BYTE* value) override {
        *value = 0;
        if (position_ == size_) return false;
        *value = data_[position_++];
        return true;
    }

private:
    const BYTE* data_;
    size_t size_;
    size_t position_ = 0;
};

enum class CcittRowStatus {
    Row,      // the row is complete
    Invalid,  // an invalid code, or a run past the row's end
    Ended,    // the data ended within the row
};

class ModifiedHuffmanDecoder {
public:
    // Builds the two tables of 8192 entries. ERR_OUT_OF_MEMORY; ERR_BAD_ARGUMENT
    // should two codes of one colour overlap (the code lists are wrong then).
    ErrorCode Start();
    // Drops the bits held (a new strip).
    void Restart() { bits_ = bitCount_ = 0; }
    // Decodes one row of `width` pixels into a zero-filled row: white pixels
    // become 1 bits, black ones stay 0. The next row begins at the first whole
    // byte after this row's last code.
    CcittRowStatus DecodeRow(CcittByteSource& source, BYTE* row, DWORD width);

private:
    struct Entry {
        WORD run;
        BYTE length;  // bits of the code; 0 for an invalid index
        BYTE makeUp;  // 1 for a make-up code
    };

    WorkBuffer tables_;
    Entry* white_ = nullptr;
    Entry* black_ = nullptr;
    uint32_t bits_ = 0;  // the next bits, most significant first, in the low bitCount_ bits
    unsigned bitCount_ = 0;
};
