// Deflate streams in the zlib wrapping, and the CRC-32 of the same library:
// an inflater that never writes past the room it is given (so that a caller
// who knows how many bytes a stream must give can refuse one that gives more,
// with bounded memory), and a deflater. The library's own blocks come from
// the memory manager, so that they are managed handles like every other block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

// The CRC-32 of `count` bytes, continuing `crc` (0 to begin).
DWORD UpdateCrc32(DWORD crc, const BYTE* data, size_t count);

enum class InflateResult {
    Progress,   // produced output or took input; call again
    NeedInput,  // the input given is used up
    Ended,      // the stream ended, its check value matched
    Corrupt,    // the stream is not valid deflate data (or its check failed)
};

class InflateStream {
public:
    InflateStream();
    ~InflateStream();
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    // Prepares the stream; 102 when its state cannot be had.
    ErrorCode Begin();
    // The next input; it must stay valid until it is used up.
    void SetInput(const BYTE* data, size_t count);
    size_t InputLeft() const;
    // Inflates into `out`, at most `room` (> 0) bytes; *produced says how many
    // came. Out of memory inside the library counts as Corrupt with
    // *outOfMemory set.
    InflateResult Inflate(BYTE* out, size_t room, size_t* produced);
    bool OutOfMemory() const { return outOfMemory_; }

private:
    struct State;
    State* state_;
    bool begun_ = false;
    bool outOfMemory_ = false;
};

class DeflateStream {
public:
    DeflateStream();
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    // Prepares the stream at compression `level` (0 to 9); 102 when its state
    // cannot be had.
    ErrorCode Begin(int level);
    // The next input; it must stay valid until it is used up.
    void SetInput(const BYTE* data, size_t count);
    size_t InputLeft() const;
    // Compresses the input into `out`, at most `room` (> 0) bytes; *produced
    // says how many came. With `finish`, the stream is ended once the input is
    // used up; true is returned when that end has been written. The caller
    // calls again while the input is not used up, or, when finishing, until
    // it returns true.
    bool Deflate(BYTE* out, size_t room, bool finish, size_t* produced);

private:
    struct State;
    State* state_;
    bool begun_ = false;
};
