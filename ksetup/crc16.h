// The 16-bit CRC of the archives: the reflected form with polynomial 0xA001,
// register starting at 0 (the CRC that LHA archives carry).
#pragma once

#include <cstddef>
#include <cstdint>

// Returns the register after `size` more bytes; start a file with crc 0.
uint16_t UpdateCrc16(uint16_t crc, const uint8_t* bytes, size_t size);
