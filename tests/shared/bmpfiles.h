// Bitmap files built byte by byte for the tests of both builds: any header
// size, masks, colour table and rows.
#pragma once

#include <cstdint>
#include <vector>

#include "thumbkp/base/bytes.h"

namespace bmpfiles {

// A bitmap file to build: the header's first 40 bytes from the fields, the
// rest of a larger header filled with 0xEE except where masks go.
struct BmpSpec {
    uint32_t headerSize = 40;
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;  // into the header at 40 (52+), or behind a 40-byte header
    std::vector<uint32_t> colors;  // 0xAARRGGBB table entries
    uint32_t offBits = 0;          // 0: right behind the table
    size_t gap = 0;                // bytes of 0xEE between the table and the bits
    std::vector<uint8_t> rows;     // as stored, padding included
};

inline void PutLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    PutLittleWord(bytes.data() + offset, value);
}
inline void PutLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    PutLittleDword(bytes.data() + offset, value);
}

inline std::vector<uint8_t> BuildBmp(const BmpSpec& spec) {
    std::vector<uint8_t> file(14 + spec.headerSize, 0xEE);
    file[0] = 'B', file[1] = 'M';
    PutLe16(file, 6, 0), PutLe16(file, 8, 0);
    PutLe32(file, 14, spec.headerSize);
    if (spec.headerSize == 12) {
        PutLe16(file, 18, (uint16_t)spec.width), PutLe16(file, 20, (uint16_t)spec.height);
        PutLe16(file, 22, 1), PutLe16(file, 24, spec.bits);
    } else {
        PutLe32(file, 18, (uint32_t)spec.width), PutLe32(file, 22, (uint32_t)spec.height);
        PutLe16(file, 26, 1), PutLe16(file, 28, spec.bits);
        PutLe32(file, 30, spec.compression);
        for (size_t at = 34; at < 54; at += 4) PutLe32(file, at, 0);
        PutLe32(file, 46, (uint32_t)spec.colors.size());
    }
    if (spec.headerSize > 40)
        for (size_t i = 0; i < spec.masks.size() && 40 + 4 * i < spec.headerSize; ++i) PutLe32(file, 54 + 4 * i, spec.masks[i]);
    if (spec.headerSize == 40)
        for (uint32_t mask : spec.masks) file.resize(file.size() + 4), PutLe32(file, file.size() - 4, mask);
    for (uint32_t color : spec.colors) {
        if (spec.headerSize == 12) {
            for (int i = 0; i < 3; ++i) file.push_back((uint8_t)(color >> (8 * i)));
        } else {
            file.resize(file.size() + 4), PutLe32(file, file.size() - 4, color);
        }
    }
    file.resize(file.size() + spec.gap, 0xEE);
    PutLe32(file, 10, spec.offBits ? spec.offBits : (uint32_t)file.size());
    if (spec.offBits > file.size()) file.resize(spec.offBits, 0xEE);
    file.insert(file.end(), spec.rows.begin(), spec.rows.end());
    PutLe32(file, 2, (uint32_t)file.size());
    return file;
}

// Little-endian words and double words for the rows.
inline void Word(std::vector<uint8_t>& rows, uint16_t value) { rows.push_back((uint8_t)value), rows.push_back((uint8_t)(value >> 8)); }
inline void Dword(std::vector<uint8_t>& rows, uint32_t value) {
    for (int i = 0; i < 4; ++i) rows.push_back((uint8_t)(value >> (8 * i)));
}

}  // namespace bmpfiles
