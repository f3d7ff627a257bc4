// GIF files for the tests, built byte by byte from the published layout
// (independently of the program's writer), and a walk over the LZW codes of a
// file that checks where its clear and end codes sit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

typedef std::vector<uint8_t> Bytes;

struct GifParts {
    std::string version = "89a";
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint8_t screenFlags = 0;  // a global table follows when bit 7 is set
    Bytes globalTable;
    Bytes beforeImage;  // extensions (or anything) between the screen and the image
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t descriptorFlags = 0;
    Bytes localTable;
    uint8_t minimumCodeSize = 8;
    Bytes data;              // the LZW stream
    size_t blockLength = 255;  // of the data sub-blocks
};

// The whole file: screen, tables, image, the stream in sub-blocks, the zero
// block and the trailer.
Bytes BuildGif(const GifParts& parts);

// A stream that holds every pixel as its own code, with clear codes often
// enough that the code width never grows; `endCode` false leaves the end code
// out.
Bytes LiteralStream(const Bytes& pixels, int rootCodeSize, bool endCode = true);

// `count` colours as red, green, blue triples: 0x10 * i + 1, 0x20 * i + 2, ...
Bytes TestTable(int count);

// The picture rows, counted from the top, in the order an interlaced file
// stores them.
std::vector<int> InterlacedRowOrder(int height);

// The image data of a file our writer made (one image, no extensions), joined
// from its sub-blocks; sizes of the sub-blocks in `blockSizes`.
Bytes ImageData(const Bytes& file, std::vector<size_t>* blockSizes = nullptr);

struct CodeWalk {
    bool ended = false;             // an end code was found
    size_t bitsAfterEnd = 0;        // the bit position right behind the end code
    size_t dataBits = 0;            // bits in the stream
    std::vector<unsigned> clearsAt;  // the decoder's next free code at each clear but the first
};
// Reads the codes of a stream as a decoder does (GIF widths).
CodeWalk WalkCodes(const Bytes& data, int rootCodeSize);

}  // namespace giftest
