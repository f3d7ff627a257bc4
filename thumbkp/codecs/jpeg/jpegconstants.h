// What the JPEG decoder and encoder both know: the marker codes (the byte after
// 0xFF) and the zig-zag order in which a block's 64 coefficients are stored.
#pragma once

#include <cstdint>

namespace jpeg {

enum Marker : uint8_t {
    MARKER_SOF0 = 0xC0,  // baseline DCT
    MARKER_SOF1 = 0xC1,  // extended sequential DCT, Huffman
    MARKER_SOF2 = 0xC2,  // progressive DCT, Huffman
    MARKER_SOF3 = 0xC3,  // lossless, Huffman
    MARKER_DHT = 0xC4,
    MARKER_SOF5 = 0xC5,
    MARKER_SOF6 = 0xC6,
    MARKER_SOF7 = 0xC7,
    MARKER_JPG = 0xC8,
    MARKER_SOF9 = 0xC9,  // extended sequential DCT, arithmetic
    MARKER_SOF10 = 0xCA,
    MARKER_SOF11 = 0xCB,
    MARKER_DAC = 0xCC,
    MARKER_SOF13 = 0xCD,
    MARKER_SOF14 = 0xCE,
    MARKER_SOF15 = 0xCF,
    MARKER_RST0 = 0xD0,  // RST0 to RST7: 0xD0 to 0xD7
    MARKER_RST7 = 0xD7,
    MARKER_SOI = 0xD8,
    MARKER_EOI = 0xD9,
    MARKER_SOS = 0xDA,
    MARKER_DQT = 0xDB,
    MARKER_DNL = 0xDC,
    MARKER_DRI = 0xDD,
    MARKER_DHP = 0xDE,
    MARKER_EXP = 0xDF,
    MARKER_APP0 = 0xE0,  // APP0 to APP15: 0xE0 to 0xEF
    MARKER_APP1 = 0xE1,  // Exif
    MARKER_APP15 = 0xEF,
    MARKER_COM = 0xFE,
    MARKER_TEM = 0x01,
};

constexpr int BLOCK_SIZE = 64;

// ZIGZAG_TO_NATURAL[k]: the row-major position (row * 8 + column) of the k-th
// coefficient as the file stores them.
constexpr uint8_t ZIGZAG_TO_NATURAL[BLOCK_SIZE + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    // A corrupt run may step past 63: those positions land on the last
    // coefficient instead of beyond the block.
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
};

}  // namespace jpeg
