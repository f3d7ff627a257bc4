// Reads back the WinHelp files our compiler writes, to check them without
// the engine: the directory, |SYSTEM, the topics with their text and links,
// |CONTEXT, the keywords and |FONT. Every count and offset is checked against
// the bytes it points into.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ReadHelpTopic {
    std::string title;
    uint32_t offset = 0;                 // its topic offset, as contexts and keywords hold it
    std::vector<std::string> paragraphs;  // **bold** and [[#hash|text]] marked as in the source
    std::vector<uint32_t> linkHashes;
};

struct ReadHelpFile {
    std::map<std::string, std::pair<uint32_t, uint32_t>> directory;  // name: offset, size
    uint16_t minor = 0, flags = 0;
    std::string title;
    uint32_t contentsOffset = 0;
    std::string windowName, windowCaption;
    std::vector<ReadHelpTopic> topics;
    std::map<uint32_t, uint32_t> contexts;                // hash: topic offset
    std::map<std::string, std::vector<uint32_t>> keywords;  // keyword: topic offsets
    std::vector<std::string> faces;
    size_t fontCount = 0;
};

// Returns false with *error on the first fault found.
bool ReadHelp(const std::vector<uint8_t>& file, ReadHelpFile* help, std::string* error);
