// Where a tagged image file's bytes come from, for its directory and strip
// readers: any offset on demand (the directory, its arrays, the colour
// tables), and a strip's bytes in order through a 10240-byte buffer that is
// refilled whenever it has been used up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/base/workbuffer.h"

class TiffSource {
public:
    // Reads up to `count` bytes at `offset`; *got says how many came (fewer,
    // perhaps none, past the end of the file). ERR_READ_FILE for a read error.
    virtual ErrorCode ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) = 0;

protected:
    ~TiffSource() = default;
};

// Exactly `count` bytes at `offset`; ERR_READ_FILE when fewer come.
ErrorCode ReadTiffBytes(TiffSource& source, uint64_t offset, void* buffer, size_t count);

constexpr size_t TIFF_STRIP_BUFFER_BYTES = 10240;

// One strip's bytes from its offset on. The strip has no end of its own (the
// byte counts are not trusted): it ends where the file does.
class TiffStripStream {
public:
    explicit TiffStripStream(TiffSource& source) : source_(source) {}
    // Allocates the buffer (102).
    ErrorCode Begin();
    // Starts reading at `offset`; what was buffered is dropped.
    void Seek(uint64_t offset);
    // The next byte (0 first); false once the file has ended or failed.
    bool NextByte(BYTE* value) {
        *value = 0;
        if (next_ == end_ && !Fill()) return false;
        *value = buffer_.data()[next_++];
        return true;
    }
    // What is left of the buffer, refilled first when it is used up; false
    // once the file has ended or failed. The bytes stay valid until the next
    // call.
    bool NextPiece(const BYTE** data, size_t* size);
    // ERR_NONE, or the read error that ended the strip.
    ErrorCode Status() const { return status_; }

private:
    bool Fill();

    TiffSource& source_;
    WorkBuffer buffer_;
    uint64_t position_ = 0;  // of the byte after the buffered ones
    size_t next_ = 0;
    size_t end_ = 0;
    ErrorCode status_ = ERR_NONE;
};
