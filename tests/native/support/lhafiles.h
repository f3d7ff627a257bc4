// LHA archives of header level 0 around a raw -lh5- stream, and the raw
// stream out of one: how the tests hand our streams to the peer tools and
// take theirs. Level 0: length, checksum, method, packed and original size,
// DOS time, attribute, level, name, CRC-16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::vector<uint8_t> WrapInLhaLevel0(const std::string& name, const std::vector<uint8_t>& stream,
                                     uint32_t originalSize, uint16_t crc);

struct LhaMember {
    std::string method;  // "-lh5-"
    std::vector<uint8_t> stream;
    uint32_t originalSize = 0;
    uint16_t crc = 0;
};

// The first member of a level-0 archive; false when it is not one.
bool FirstLhaMember(const std::vector<uint8_t>& archive, LhaMember* member);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testsupport
