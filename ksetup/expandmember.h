// Expanding one member: pieces of at most 8192 bytes handed to a sink, the
// CRC over all of them compared with the header's at the end, and the input
// left at the next member.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ksetup/cmpmember.h"
#include "ksetup/expand.h"

class CmpPieceSink {
public:
    virtual ~CmpPieceSink() = default;
    // Before each piece (progress and the user's abort): anything but Ok stops.
    virtual CmpStatus BeforePiece() { return CmpStatus::Ok; }
    // Writes the bytes; false on a short write.
    virtual bool Write(const uint8_t* bytes, unsigned count) = 0;
};

// Ok; ReadError or Corrupt from the decoder; WriteError when the sink
// refuses; Corrupt when the CRC differs (every piece has been written then);
// whatever BeforePiece returns when it stops.
CmpStatus ExpandMember(CmpInput& input, const CmpMember& member, Lh5Decoder& decoder, CmpPieceSink& sink);

// A sink that writes the pieces to an open file.
class CmpFileSink : public CmpPieceSink {
public:
    explicit CmpFileSink(FILE* file) : file_(file) {}
    bool Write(const uint8_t* bytes, unsigned count) override { return std::fwrite(bytes, 1, count, file_) == count; }

private:
    FILE* file_;
};

// The installer's text for a failed status (a read or write error, or
// anything corrupt: "There was a CRC error. ...").
const char* CmpStatusText(CmpStatus status);
