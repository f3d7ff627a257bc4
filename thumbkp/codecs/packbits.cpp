// The PackBits row decoder and encoder.
#include "thumbkp/codecs/packbits.h"

#include <algorithm>
#include <cstring>

bool PackBitsBufferSink::PutBytes(const BYTE* bytes, size_t count) {
    if (count > capacity_ - length_) return false;
    if (count) std::memcpy(buffer_ + length_, bytes, count);
    length_ += count;
    return true;
}

size_t DecodePackBitsRow(PackBitsSource& source, BYTE* row, size_t rowBytes, PackBitsControl128 control128) {
    size_t filled = 0;
    while (filled < rowBytes) {
        BYTE control = 0;
        if (!source.NextByte(&control)) break;
        if (control == 128 && control128 == PackBitsControl128::Nothing) continue;
        const size_t room = rowBytes - filled;
        if (control < 128) {
            // The rest of a literal cut off at the row's end is read and
            // dropped, so that the next row starts on a control byte.
            size_t count = (size_t)control + 1;
            size_t keep = std::min(count, room);
            while (count > 0) {
                const BYTE* data = nullptr;
                const size_t taken = source.TakeBytes(count, &data);
                if (taken == 0) return filled;
                const size_t copied = std::min(taken, keep);
                std::memcpy(row + filled, data, copied);
                filled += copied;
                keep -= copied;
                count -= taken;
            }
        } else {
            BYTE value = 0;
            if (!source.NextByte(&value)) break;
            const size_t count = std::min((size_t)(257 - control), room);
            std::memset(row + filled, value, count);
            filled += count;
        }
    }
    return filled;
}

namespace {

// Writes the packets of one row, holding the pending literals as a stretch of
// the row itself.
class PacketWriter {
public:
    PacketWriter(const BYTE* row, PackBitsSink& sink) : row_(row), sink_(sink) {}

    void Literal(size_t position) {
        if (literalCount_ == 0) literalStart_ = position;
        ++literalCount_;
    }
    bool FlushLiterals() {
        if (literalCount_ == 0) return true;
        const BYTE control = (BYTE)(literalCount_ - 1);
        const bool written =
            sink_.PutBytes(&control, 1) && sink_.PutBytes(row_ + literalStart_, literalCount_);
        literalCount_ = 0;
        return written;
    }
    bool Run(BYTE value, size_t length) {
        if (!FlushLiterals()) return false;
        const BYTE packet[2] = {(BYTE)(257 - length), value};
        return sink_.PutBytes(packet, 2);
    }
    size_t literalCount() const { return literalCount_; }

private:
    const BYTE* row_;
    PackBitsSink& sink_;
    size_t literalStart_ = 0;
    size_t literalCount_ = 0;
};

}  // namespace

bool EncodePackBitsRow(const BYTE* row, size_t rowBytes, const PackBitsLimits& limits, PackBitsSink& sink) {
    if (!ArePackBitsLimitsValid(limits)) return false;
    PacketWriter writer(row, sink);
    size_t position = 0;
    while (position < rowBytes) {
        const BYTE value = row[position];
        const size_t longest = std::min(limits.longestRun, rowBytes - position);
        size_t run = 1;
        while (run < longest && row[position + run] == value) ++run;
        if (run >= limits.shortestRun) {
            if (!writer.Run(value, run)) return false;
            position += run;
            continue;
        }
        // Too short for a run: every byte of it is a literal (the bytes after
        // the first begin runs that are shorter still).
        for (const size_t end = position + run; position < end; ++position) {
            writer.Literal(position);
            if (writer.literalCount() == limits.longestLiteral && !writer.FlushLiterals()) return false;
        }
    }
    return writer.FlushLiterals();
}
