/*
 * Assembles GIF files byte by byte and takes finished ones apart for checking. A caller can pack
 * pixels with LiteralStream, place the stream in a GifParts and let BuildGif wrap it in headers
 * and sub-blocks. In the other direction, ImageData joins the sub-blocks of a file and WalkCodes
 * follows the code widths through the joined bytes. The functions share no state, so the root code
 * size passed to WalkCodes must match the one the stream was written with.
 */
#include "support/giffiles.h"

#include <algorithm>

namespace giftest {

namespace {

void PutWord(Bytes& bytes, uint16_t value) {
    bytes.push_back((uint8_t)value);
    bytes.push_back((uint8_t)(value >> 8));
}

}  // namespace

// Flag bytes are written as given and not derived from the tables, so a caller who supplies a
// table must also set its flag and size bits.
Bytes BuildGif(const GifParts& parts) {
    Bytes file;
    file.reserve(1024 + parts.data.size() * 2);
    for (char letter : "GIF" + parts.version) file.push_back((uint8_t)letter);
    PutWord(file, parts.screenWidth);
    PutWord(file, parts.screenHeight);
    file.push_back(parts.screenFlags);
    file.push_back(0);
    file.push_back(0);
    file.insert(file.end(), parts.globalTable.begin(), parts.globalTable.end());
    file.insert(file.end(), parts.beforeImage.begin(), parts.beforeImage.end());
    file.push_back(0x2C);
    PutWord(file, 0);
    PutWord(file, 0);
    PutWord(file, parts.width);
    PutWord(file, parts.height);
    file.push_back(parts.descriptorFlags);
    file.insert(file.end(), parts.localTable.begin(), parts.localTable.end());
    file.push_back(parts.minimumCodeSize);
    // blockLength must lie in 1 to 255, because the length is stored in one byte and zero would
    // never advance. 600 bytes at 255 give blocks of 255, 255 and 90.
    for (size_t at = 0; at < parts.data.size(); at += parts.blockLength) {
        const size_t length = std::min(parts.blockLength, parts.data.size() - at);
        file.push_back((uint8_t)length);
        file.insert(file.end(), parts.data.begin() + (long)at, parts.data.begin() + (long)(at + length));
    }
    file.push_back(0);
    file.push_back(0x3B);
    return file;
}

Bytes LiteralStream(const Bytes& pixels, int rootCodeSize, bool endCode) {
    const unsigned clear = 1u << rootCodeSize;
    const unsigned width = (unsigned)rootCodeSize + 1;
    // After a clear the first code adds no entry; the width would grow once
    // 2^root - 1 codes had followed it.
    const size_t perClear = std::max<size_t>(1, clear - 2);
    Bytes out;
    uint32_t bits = 0;
    unsigned count = 0;
    // Codes are packed low bit first. Root size 2 with pixels 1, 2, 3 gives the 3-bit codes 4, 1,
    // 2, 4, 3, 5, stored as 8C B8 02.
    auto put = [&](unsigned code) {
        bits |= code << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8) out.push_back((uint8_t)bits);
    };
    for (size_t index = 0; index < pixels.size(); ++index) {
        if (index % perClear == 0) put(clear);
        put(pixels[index]);
    }
    if (endCode) put(clear + 1);
    if (count > 0) out.push_back((uint8_t)bits);
    return out;
}

Bytes TestTable(int count) {
    Bytes table;
    // The casts wrap, so the colours repeat after 16 entries: entry 16 equals entry 0.
    for (int index = 0; index < count; ++index) {
        table.push_back((uint8_t)(0x10 * index + 1));
        table.push_back((uint8_t)(0x20 * index + 2));
        table.push_back((uint8_t)(0x30 * index + 3));
    }
    return table;
}

// Height 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
std::vector<int> InterlacedRowOrder(int height) {
    std::vector<int> order;
    for (int row = 0; row < height; row += 8) order.push_back(row);
    for (int row = 4; row < height; row += 8) order.push_back(row);
    for (int row = 2; row < height; row += 4) order.push_back(row);
    for (int row = 1; row < height; row += 2) order.push_back(row);
    return order;
}

Bytes ImageData(const Bytes& file, std::vector<size_t>* blockSizes) {
    // The low three bits of the screen flags give the table size: 0x87 means 256 colours, so 768
    // bytes are skipped.
    const size_t table = (file[10] & 0x80) ? 3u << ((file[10] & 7) + 1) : 0;
    size_t at = 13 + table + 10 + 1;
    Bytes data;
    while (at < file.size() && file[at] != 0) {
        const size_t length = file[at];
        if (blockSizes) blockSizes->push_back(length);
        data.insert(data.end(), file.begin() + (long)at + 1, file.begin() + (long)(at + 1 + length));
        at += 1 + length;
    }
    return data;
}

CodeWalk WalkCodes(const Bytes& data, int rootCodeSize) {
    CodeWalk walk;
    walk.dataBits = data.size() * 8;
    const unsigned clear = 1u << rootCodeSize;
    unsigned width = (unsigned)rootCodeSize + 1, nextFree = clear + 2;
    bool afterClear = true, first = true;
    size_t position = 0;
    while (position + width <= walk.dataBits) {
        unsigned code = 0;
        for (unsigned bit = 0; bit < width; ++bit, ++position)
            code |= (unsigned)((data[position / 8] >> (position % 8)) & 1) << bit;
        if (code == clear) {
            if (!first) walk.clearsAt.push_back(nextFree);
            first = false;
            width = (unsigned)rootCodeSize + 1;
            nextFree = clear + 2;
            afterClear = true;
            continue;
        }
        if (code == clear + 1) {
            walk.ended = true;
            walk.bitsAfterEnd = position;
            return walk;
        }
        // The first code after a clear has no predecessor to extend, so it adds no entry. With
        // root size 8, the 255th code after a clear brings nextFree from 258 to 512 and the width
        // to 10.
        if (!afterClear && nextFree < 4096) {
            ++nextFree;
            if (nextFree == (1u << width) && width < 12) ++width;
        }
        afterClear = false;
    }
    return walk;
}

}  // namespace giftest
