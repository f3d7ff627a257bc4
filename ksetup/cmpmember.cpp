/*
 * Turns member headers from archive bytes into a CmpMember and back. Reading checks the checksum
 * first, then the lengths, then the name, and fills in the fields only when all have passed, so a
 * refused header leaves the member zeroed.
 */
#include "ksetup/cmpmember.h"

#include <cstring>

namespace {

uint32_t GetLittle32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void PutLittle32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back((char)(value >> shift));
}

}  // namespace

bool IsPlainFileName(const char* name, size_t length) {
    if (length == 0) return false;
    for (size_t index = 0; index < length; ++index) {
        const unsigned char c = (unsigned char)name[index];
        if (c < 32 || c == '\\' || c == '/' || c == ':') return false;
        // Two dots in a row are refused anywhere, so "a..b" fails as well.
        if (c == '.' && index + 1 < length && name[index + 1] == '.') return false;
    }
    // "." is the directory itself.
    return !(length == 1 && name[0] == '.');
}

CmpStatus ReadCmpMember(CmpInput& input, bool endByteAllowed, CmpMember* member) {
    std::memset(member, 0, sizeof *member);
    uint8_t length = 0;
    const CmpStatus first = input.ReadByte(&length);
    // Even a clean end of the file is ReadError here; a caller that accepts a file without an end
    // byte must ask AtEnd first.
    if (first != CmpStatus::Ok) return CmpStatus::ReadError;
    if (length == 0) return endByteAllowed ? CmpStatus::End : CmpStatus::Corrupt;
    uint8_t checksum = 0;
    uint8_t header[255];
    if (input.ReadByte(&checksum) != CmpStatus::Ok) return CmpStatus::ReadError;
    if (input.ReadExact(header, length) != CmpStatus::Ok) return CmpStatus::ReadError;
    unsigned sum = 0;
    for (unsigned index = 0; index < length; ++index) sum += header[index];
    // Only the low byte of the sum counts: 0x1234 matches a checksum of 0x34.
    if ((uint8_t)sum != checksum) return CmpStatus::Corrupt;
    if (length < CMP_HEADER_FIXED_BYTES) return CmpStatus::Corrupt;
    const size_t nameLength = header[14];
    // With length at most 255 the name has at most 240 bytes, so it fits member->name with its
    // NUL. Header bytes behind the name are summed but otherwise ignored.
    if (CMP_HEADER_FIXED_BYTES + nameLength > length) return CmpStatus::Corrupt;
    const char* name = (const char*)header + CMP_HEADER_FIXED_BYTES;
    if (!IsPlainFileName(name, nameLength)) return CmpStatus::Corrupt;
    member->packedSize = GetLittle32(header);
    member->expandedSize = GetLittle32(header + 4);
    member->timeStamp = GetLittle32(header + 8);
    member->crc = (uint16_t)(header[12] | (header[13] << 8));
    std::memcpy(member->name, name, nameLength);
    member->name[nameLength] = 0;
    return CmpStatus::Ok;
}

// The name may have at most 240 bytes: 15 fixed bytes and 240 make 255, the most the length byte
// can hold.
std::string CmpMemberHeaderBytes(const CmpMember& member) {
    const size_t nameLength = std::strlen(member.name);
    std::string header;
    PutLittle32(header, member.packedSize);
    PutLittle32(header, member.expandedSize);
    PutLittle32(header, member.timeStamp);
    header.push_back((char)(member.crc & 0xFF));
    header.push_back((char)(member.crc >> 8));
    header.push_back((char)nameLength);
    header.append(member.name, nameLength);
    unsigned sum = 0;
    for (char c : header) sum += (unsigned char)c;
    std::string bytes;
    bytes.push_back((char)header.size());
    bytes.push_back((char)sum);
    return bytes + header;
}
