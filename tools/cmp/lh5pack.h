// Our -lh5- compressor: LZ77 with hash chains over the 8192-byte window,
// blocks of at most 65535 codes with canonical Huffman codes of at most 16
// bits, written as the installer's decoder reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The compressed stream of `size` bytes (empty for no bytes).
std::vector<uint8_t> CompressLh5(const uint8_t* data, size_t size);
