/*
 * Holds two calculations of the help format: the hash that stands for a context name, and the LZ77
 * expansion of a packed block.
 */
#include "tools/helpcompiler/hlpformat.h"

namespace hlp {

namespace {

// The weight of each character in a context-name hash: digits, letters
// (either case), '_', '.' and '!' have small weights, the rest wrap around.
uint8_t HashWeight(uint8_t c) {
    if (c >= 'a' && c <= 'z') c = (uint8_t)(c - 'a' + 'A');
    if (c == '0') return 0x0A;
    if (c == '!') return 0x0B;
    if (c == '.') return 0x0C;
    if (c == '_') return 0x0D;
    if (c == 0) return 0;
    if (c >= 0x5B && c <= 0x60) return (uint8_t)(c - 0x50);
    if (c >= 0x7B && c <= 0x7F) return (uint8_t)(c - 0x50);
    if (c == 0xB4) return 0x0B;
    if (c >= 0x80) return (uint8_t)(c - 0x30);
    // The sum is cut to a byte: 'A' is 0x41 + 0xD0 = 0x111, giving 17, and '1' gives 1.
    return (uint8_t)(c + 0xD0);
}

}  // namespace

uint32_t ContextHash(std::string_view name) {
    if (name.empty()) return 1;
    uint32_t hash = 0;
    // Weights from 0x80 up count as negative, and the hash wraps at 32 bits. "a1" gives 17 * 43 +
    // 1 = 732.
    for (char c : name) hash = hash * 43 + (uint32_t)(int32_t)(int8_t)HashWeight((uint8_t)c);
    return hash;
}

std::vector<uint8_t> ExpandLz77(const uint8_t* data, size_t size, size_t limit) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < size && out.size() < limit) {
        const uint8_t flags = data[i++];
        for (int bit = 0; bit < 8 && i < size && out.size() < limit; ++bit) {
            if (!(flags & (1 << bit))) {
                out.push_back(data[i++]);
                continue;
            }
            if (i + 1 >= size) return out;
            const unsigned word = data[i] | (data[i + 1] << 8);
            i += 2;
            const size_t distance = (word & 0x0FFF) + 1;
            const size_t length = (word >> 12) + 3;
            if (distance > out.size()) return out;
            // Copies byte by byte, since the source may overlap the output: the word 0x2000 means
            // distance 1 and length 5, and repeats the last byte five times.
            for (size_t k = 0; k < length && out.size() < limit; ++k) out.push_back(out[out.size() - distance]);
        }
    }
    return out;
}

}  // namespace hlp
