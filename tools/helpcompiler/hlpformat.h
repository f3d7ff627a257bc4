// Figures of the WinHelp 3.1 file that the writer and the reader share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlp {

constexpr uint32_t FILE_MAGIC = 0x00035F3F;
constexpr uint16_t BTREE_MAGIC = 0x293B;
constexpr uint16_t SYSTEM_MAGIC = 0x036C;
constexpr uint16_t SYSTEM_MINOR_31 = 21;
constexpr uint16_t SYSTEM_FLAGS_LZ77 = 4;

constexpr size_t FILE_HEADER_SIZE = 16;
constexpr size_t INTERNAL_HEADER_SIZE = 9;
constexpr size_t BTREE_HEADER_SIZE = 38;
constexpr size_t LEAF_HEADER_SIZE = 8;
constexpr size_t INDEX_HEADER_SIZE = 6;

// |TOPIC: 4 KB blocks of a 12-byte header and LZ77 data that expands into a
// 16 KB window; positions of links count in that window.
constexpr size_t TOPIC_BLOCK_SIZE = 4096;
constexpr size_t TOPIC_BLOCK_HEADER_SIZE = 12;
constexpr size_t TOPIC_DECOMPRESS_SIZE = 16384;
constexpr size_t TOPIC_LINK_HEADER_SIZE = 21;

constexpr uint8_t RECORD_TOPIC_HEADER = 0x02;
constexpr uint8_t RECORD_DISPLAY = 0x20;

// Character formatting commands of a display record.
constexpr uint8_t CMD_FONT = 0x80;
constexpr uint8_t CMD_LINE_BREAK = 0x81;
constexpr uint8_t CMD_END_PARAGRAPH = 0x82;
constexpr uint8_t CMD_END_HOTSPOT = 0x89;
constexpr uint8_t CMD_JUMP = 0xE3;  // topic jump by context-name hash
constexpr uint8_t CMD_END = 0xFF;

// Paragraph info bits.
constexpr uint16_t PARA_SPACING_ABOVE = 0x0002;
constexpr uint16_t PARA_SPACING_BELOW = 0x0004;
constexpr uint16_t PARA_LEFT_INDENT = 0x0010;
constexpr uint16_t PARA_FIRST_LINE_INDENT = 0x0040;

// Fonts of the |FONT file.
constexpr uint16_t FONT_NORMAL = 0;
constexpr uint16_t FONT_BOLD = 1;
constexpr uint16_t FONT_TITLE = 2;
constexpr uint16_t FONT_HEADING = 3;
constexpr size_t FACE_NAME_SIZE = 20;

inline uint32_t TopicPos(size_t block, size_t offset) {
    return (uint32_t)(TOPIC_BLOCK_HEADER_SIZE + block * TOPIC_DECOMPRESS_SIZE + offset);
}
inline uint32_t TopicOffset(size_t block, size_t characters) {
    return (uint32_t)(block * 0x8000 + characters);
}

// The hash of a context name that links and |CONTEXT carry; names compare
// ignoring case because letters of both cases weigh the same.
uint32_t ContextHash(std::string_view name);

// LZ77 as the engine expands it: a flag byte, then for each of its bits from
// the lowest a literal byte (0) or a 16-bit back reference (1): 12 bits of
// distance - 1, 4 bits of length - 3.
std::vector<uint8_t> ExpandLz77(const uint8_t* data, size_t size, size_t limit);

}  // namespace hlp
