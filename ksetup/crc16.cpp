/*
 * Computes the CRC a byte at a time from a table built on the first call.
 */
#include "ksetup/crc16.h"

namespace {

struct Crc16Table {
    uint16_t entries[256];
    Crc16Table() {
        for (unsigned index = 0; index < 256; ++index) {
            unsigned value = index;
            // For index 0x80, seven shifts leave 1 and the eighth gives 0xA001.
            for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
            entries[index] = (uint16_t)value;
        }
    }
};

const Crc16Table& Table() {
    static const Crc16Table table;
    return table;
}

}  // namespace

uint16_t UpdateCrc16(uint16_t crc, const uint8_t* bytes, size_t size) {
    const uint16_t* entries = Table().entries;
    // An empty piece leaves crc unchanged.
    for (size_t index = 0; index < size; ++index) crc = (uint16_t)((crc >> 8) ^ entries[(crc ^ bytes[index]) & 0xFF]);
    return crc;
}
