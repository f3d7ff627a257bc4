// PackBits rows read from a file: the codec's byte source over a piece reader,
// for the formats whose rows are PackBits (ByteRun1) coded.
#pragma once

#include "thumbkp/codecs/packbits.h"
#include "thumbkp/formats/imagefile.h"

class PiecePackBitsSource final : public PackBitsSource {
public:
    explicit PiecePackBitsSource(PieceReader& reader) : reader_(reader) {}
    bool NextByte(BYTE* value) override {
        *value = 0;
        return reader_.Next(value);
    }

private:
    PieceReader& reader_;
};
