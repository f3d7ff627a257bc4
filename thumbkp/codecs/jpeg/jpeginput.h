// The JPEG decoder's input: the file in 10240-byte blocks, consumed byte by
// byte. Past the end of the file every byte is 0; the marker reader asks
// AtEnd() so that it does not search a file that has ended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/base/workbuffer.h"

// Where the decoder's bytes come from.
class JpegByteSource {
public:
    // Reads up to `count` bytes; *got says how many came (0 at the end).
    virtual ErrorCode Read(void* buffer, size_t count, size_t* got) = 0;

protected:
    ~JpegByteSource() = default;
};

constexpr size_t JPEG_INPUT_BYTES = 10240;

class JpegInput {
public:
    explicit JpegInput(JpegByteSource& source) : source_(source) {}
    // Allocates the buffer (102) and fills it from the start of the source.
    ErrorCode Begin();

    BYTE Next() {
        if (position_ == JPEG_INPUT_BYTES) Refill();
        return data_[position_++];
    }
    // The next byte, not consumed.
    BYTE Peek() {
        if (position_ == JPEG_INPUT_BYTES) Refill();
        return data_[position_];
    }
    // True once every byte of the file has been consumed.
    bool AtEnd() const { return ended_ && position_ >= valid_; }
    // True once the block that holds the file's last byte has been read.
    bool Ended() const { return ended_; }
    WORD NextWord() {
        const BYTE high = Next();
        return (WORD)(high << 8 | Next());
    }
    void Skip(DWORD count) {
        while (count-- > 0 && !AtEnd()) Next();
    }
    // The zero bytes handed out past the end of the file so far (0 while it
    // has not ended).
    uint64_t ZerosServed() const {
        if (!ended_) return 0;
        return zerosBefore_ + (position_ > valid_ ? position_ - valid_ : 0);
    }

    // The entropy decoder's direct view: the buffer and the read position.
    const BYTE* data() const { return data_; }
    size_t& position() { return position_; }
    // Fetches the next block (zeros past the end); the position restarts at 0.
    void Refill();

private:
    JpegByteSource& source_;
    WorkBuffer buffer_;
    BYTE* data_ = nullptr;
    size_t position_ = JPEG_INPUT_BYTES;
    size_t valid_ = 0;
    bool ended_ = false;
    uint64_t zerosBefore_ = 0;  // zeros of the blocks before this one
};
