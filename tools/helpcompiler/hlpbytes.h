// Little-endian bytes of the help file, appended to a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlp {

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes* b, unsigned v) { b->push_back((uint8_t)v); }
inline void Put16(Bytes* b, unsigned v) {
    Put8(b, v & 0xFF);
    Put8(b, (v >> 8) & 0xFF);
}
inline void Put32(Bytes* b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutText(Bytes* b, const std::string& s) { b->insert(b->end(), s.begin(), s.end()); }
// Writes exactly size bytes, cutting the text to size - 1 characters so that a zero ends it:
// "abcdef" in 4 bytes gives a, b, c, 0.
inline void PutFixed(Bytes* b, const std::string& s, size_t size) {
    for (size_t i = 0; i < size; ++i) Put8(b, i < s.size() && i + 1 < size ? (uint8_t)s[i] : 0);
}
// Overwrites four bytes in place; at + 4 must not exceed the size already written.
inline void Set32(Bytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = (uint8_t)(v >> (8 * i));
}

}  // namespace hlp
