// PackBits rows read from a file: the codec's byte source over a piece reader,
// for the formats whose rows are PackBits (ByteRun1) coded.
#pragma once

#include "thumbkp/codecs/packbits.h"
#include "thumbkp/formats/imagefile.h"

// The reader's bytes are handed on one at a time, so that the reader's
// position stays the file's for what follows the rows.
class PiecePackBitsSource final : public PackBitsSource {
public:
    explicit PiecePackBitsSource(PieceReader& reader) : reader_(reader) {}

private:
    bool Refill() override {
        if (!reader_.Next(&byte_)) return false;
        SetSpan(&byte_, 1);
        return true;
    }

    PieceReader& reader_;
    BYTE byte_ = 0;
};
