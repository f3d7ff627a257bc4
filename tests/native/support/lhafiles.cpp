/*
 * Builds a one-member LHA archive around a compressed stream and takes the first member of such an
 * archive apart again, with the whole-file reading and writing this needs. The stream is copied
 * untouched in both directions; sizes and CRC are the caller's on the way in and are handed back
 * unverified on the way out.
 */
#include "support/lhafiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {

// Lowest byte first, whatever the byte order of the host; Get32 is the inverse.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back((uint8_t)(value >> shift));
}

// The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

}  // namespace

std::vector<uint8_t> WrapInLhaLevel0(const std::string& name, const std::vector<uint8_t>& stream,
                                     uint32_t originalSize, uint16_t crc) {
    std::vector<uint8_t> header;
    const char* method = "-lh5-";
    header.insert(header.end(), method, method + 5);
    Put32(header, (uint32_t)stream.size());
    Put32(header, originalSize);
    Put32(header, 0x5A210000);  // 1 January 2025, midnight, in DOS form
    header.push_back(0x20);     // archive attribute
    header.push_back(0);        // level 0
    // The fields around the name take 22 bytes and the header length must fit in one byte, so a
    // name can have at most 233 bytes.
    header.push_back((uint8_t)name.size());
    header.insert(header.end(), name.begin(), name.end());
    header.push_back((uint8_t)crc);
    header.push_back((uint8_t)(crc >> 8));
    unsigned sum = 0;
    for (uint8_t byte : header) sum += byte;
    // Length, checksum, header, stream, end byte.
    std::vector<uint8_t> archive(2 + header.size() + stream.size() + 1, 0);
    archive[0] = (uint8_t)header.size();
    // The sum covers the header behind these first two bytes, modulo 256.
    archive[1] = (uint8_t)sum;
    std::copy(header.begin(), header.end(), archive.begin() + 2);
    // The last byte keeps its initial 0 and ends the archive.
    std::copy(stream.begin(), stream.end(), archive.begin() + 2 + (long)header.size());
    return archive;
}

bool FirstLhaMember(const std::vector<uint8_t>& archive, LhaMember* member) {
    // 24 is the length of a header with an empty name: two leading bytes and 22 of fields.
    if (archive.size() < 24) return false;
    const uint8_t* p = archive.data();
    const size_t headerBytes = p[0];
    const unsigned level = p[20];
    if (level != 0 || archive.size() < 2 + headerBytes) return false;
    member->method.assign((const char*)p + 2, 5);
    const uint32_t packed = Get32(p + 7);
    member->originalSize = Get32(p + 11);
    const size_t nameLength = p[21];
    member->crc = (uint16_t)(p[22 + nameLength] | (p[23 + nameLength] << 8));
    const size_t data = 2 + headerBytes;
    // On this failure the member's method, original size and CRC are already overwritten, so its
    // contents count only after true.
    if (data + packed > archive.size()) return false;
    member->stream.assign(p + data, p + data + packed);
    return true;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t piece[65536];
    size_t count;
    while ((count = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.insert(bytes.end(), piece, piece + count);
    std::fclose(file);
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    // Opening has already emptied the file, so an empty vector leaves a file of length 0.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

}  // namespace testsupport
