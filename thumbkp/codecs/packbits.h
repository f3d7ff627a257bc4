// The PackBits run-length codec, one row at a time: the ByteRun1 bodies of
// interleaved bitmaps, MacPaint rows and compression 32773 of tagged image
// files. A row is a sequence of packets, each a control byte n and its data:
// n from 0 to 127 is followed by n + 1 literal bytes, n from 129 to 255 by one
// byte repeated 257 - n times. The codec knows only the stream; where its bytes
// come from and go to is the caller's (a file read in pieces, a strip held in
// memory, an output buffer).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Where the decoder takes its bytes from: a span of bytes at hand, which the
// source refills once it is used up, so that the decoder copies literals a
// span at a time and calls out only to refill. A source over a file keeps its
// own reason for ending (the end of the file or a read error) for the caller.
class PackBitsSource {
public:
    // The next byte in *value (0 first); false when the stream has ended.
    bool NextByte(BYTE* value) {
        *value = 0;
        if (next_ == end_ && !Refill()) return false;
        *value = *next_++;
        return true;
    }
    // Takes up to `count` of the bytes at hand (refilled first when there are
    // none) and points *data at them; returns how many, 0 when the stream has
    // ended. They stay valid until the next call.
    size_t TakeBytes(size_t count, const BYTE** data) {
        *data = nullptr;
        if (next_ == end_ && !Refill()) return 0;
        const size_t left = (size_t)(end_ - next_);
        const size_t taken = count < left ? count : left;
        *data = next_;
        next_ += taken;
        return taken;
    }

protected:
    ~PackBitsSource() = default;
    // Makes the stream's next bytes (at least one) the span; false when the
    // stream has ended.
    virtual bool Refill() = 0;
    void SetSpan(const BYTE* bytes, size_t count) {
        next_ = bytes;
        end_ = bytes + count;
    }
    // The bytes of the span not yet taken.
    size_t SpanLeft() const { return (size_t)(end_ - next_); }

private:
    const BYTE* next_ = nullptr;
    const BYTE* end_ = nullptr;
};

// A source over bytes held in memory: one span.
class PackBitsMemorySource final : public PackBitsSource {
public:
    PackBitsMemorySource(const BYTE* data, size_t size) : size_(data ? size : 0) { SetSpan(data, size_); }
    size_t position() const { return size_ - SpanLeft(); }

private:
    bool Refill() override { return false; }

    size_t size_;
};

// What control byte 128 means. ByteRun1 and tagged-image streams skip it as a
// packet with nothing in it; the MacPaint row coding counts the whole range 128
// to 255 as runs, which makes 128 a run of 129 bytes.
enum class PackBitsControl128 { Nothing, RunOf129 };

// Fills `row` with `rowBytes` decoded bytes and returns how many it filled: all
// of them, or fewer when the source ended first (the bytes past the count are
// left as they were). A packet that passes the row's end is cut off there: the
// rest of a literal is read and dropped, a run's repeats beyond the end are
// dropped, so the next row starts with a control byte. Nothing is written
// outside the row.
size_t DecodePackBitsRow(PackBitsSource& source, BYTE* row, size_t rowBytes, PackBitsControl128 control128);

// Where the encoder puts its bytes. PutBytes returns false when it cannot take
// them (a full buffer or disk); the encoder then stops.
class PackBitsSink {
public:
    virtual bool PutBytes(const BYTE* bytes, size_t count) = 0;

protected:
    ~PackBitsSink() = default;
};

// A sink into a buffer of fixed capacity; PutBytes fails when the bytes do not
// fit (and then takes none of them).
class PackBitsBufferSink final : public PackBitsSink {
public:
    PackBitsBufferSink(BYTE* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    bool PutBytes(const BYTE* bytes, size_t count) override;
    size_t length() const { return length_; }

private:
    BYTE* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

// How the encoder cuts a row into packets. A stretch of at least
// `shortestRun` equal bytes becomes runs of at most `longestRun` bytes; every
// other byte joins the pending literals, which are written when
// `longestLiteral` of them are pending, before a run and at the row's end.
// Valid limits: 2 <= shortestRun <= longestRun <= 128, 1 <= longestLiteral <=
// 128 (a run of one byte would read as a literal control byte).
struct PackBitsLimits {
    size_t shortestRun;
    size_t longestRun;
    size_t longestLiteral;
};

constexpr bool ArePackBitsLimitsValid(const PackBitsLimits& limits) {
    return limits.shortestRun >= 2 && limits.shortestRun <= limits.longestRun && limits.longestRun <= 128 &&
           limits.longestLiteral >= 1 && limits.longestLiteral <= 128;
}

// The interleaved-bitmap writer's ByteRun1: any repeat is a run, and runs and
// literals go up to 127 bytes.
constexpr PackBitsLimits ILBM_PACKBITS_LIMITS{2, 127, 127};
// The MacPaint writer: a byte repeated only twice stays among the literals;
// nothing is longer than the 72-byte row.
constexpr PackBitsLimits MACPAINT_PACKBITS_LIMITS{3, 72, 72};
// The tagged-image writer: a byte and up to 72 equal ones after it make a run,
// literals are written 72 at a time.
constexpr PackBitsLimits TIFF_PACKBITS_LIMITS{2, 73, 72};

// The most bytes that EncodePackBitsRow produces for a row of `rowBytes`
// bytes under any valid limits: a packet never costs more than two bytes for
// each byte of the row it holds.
constexpr uint64_t PackBitsWorstCaseBytes(uint64_t rowBytes) { return 2 * rowBytes; }

// Encodes one row into `sink`, left to right, never looking past the row.
// Returns false when the sink refused bytes or the limits are not valid.
bool EncodePackBitsRow(const BYTE* row, size_t rowBytes, const PackBitsLimits& limits, PackBitsSink& sink);
