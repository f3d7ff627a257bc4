// One member of an archive: a length byte (0 ends the archive), a checksum
// byte (the sum of the header bytes), and the header: packed size, expanded
// size, time stamp (seconds since 1970), CRC-16 of the expanded bytes, and
// the file name with its length. All little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ksetup/cmpinput.h"

constexpr size_t CMP_HEADER_FIXED_BYTES = 15;  // the header without its name

struct CmpMember {
    uint32_t packedSize;
    uint32_t expandedSize;
    uint32_t timeStamp;
    uint16_t crc;
    char name[256];  // NUL-terminated
};

// Reads the next member's header, leaving the input at its packed data.
// End at the end byte (only when `endByteAllowed`); ReadError when the file
// ends first; Corrupt for a wrong checksum, a header shorter than its fixed
// part, a name reaching past the header or a name that is not a plain file
// name (it would be written outside its directory).
CmpStatus ReadCmpMember(CmpInput& input, bool endByteAllowed, CmpMember* member);

// True for a name that names a file in the current directory and nothing
// else: not empty, no path separators, drive colons, control characters or
// "..".
bool IsPlainFileName(const char* name, size_t length);

// The length byte, checksum and header of a member, as the packer writes
// them (no extra header bytes).
std::string CmpMemberHeaderBytes(const CmpMember& member);
