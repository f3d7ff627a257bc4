/*
 * Turns a parsed help document into the bytes of a WinHelp file. The topics are laid out first, as
 * a chain of links spread over fixed-size blocks, because contexts, keywords and the contents
 * entry refer to topics by offsets known only once the links are placed. Links are written with
 * blank forward references, which are patched when their targets exist. The lookup trees are then
 * built from the collected offsets, the internal files are appended one after another, and the
 * file header is filled in last.
 */
#include "tools/helpcompiler/hlpwriter.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "tools/helpcompiler/hlpbytes.h"
#include "tools/helpcompiler/hlpformat.h"
#include "tools/helpcompiler/hlptree.h"

namespace {

using namespace hlp;

// The packed integers of display records: one byte (or one word) when the
// value is small, the low bit telling that a second one follows.
void PutCompressedUnsignedShort(Bytes* b, unsigned v) {
    // Holds values up to 0x7FFF. For example, 200 is 1 * 128 + 72, so it becomes 72 * 2 + 1 =
    // 0x91, then 0x01.
    if (v < 0x80) {
        Put8(b, v * 2);
    } else {
        Put8(b, ((v % 0x80) * 2) | 1);
        Put8(b, v / 0x80);
    }
}
void PutCompressedSignedShort(Bytes* b, int v) {
    // The bias makes the stored number non-negative: 0x40 in the short form, 0x4000 in the long
    // one. So -12 becomes (-12 + 64) * 2 = 0x68, while 100 needs two bytes, 0xC9 0x80. The range
    // is -0x4000 to 0x3FFF.
    if (v >= -0x40 && v < 0x40) {
        Put8(b, (unsigned)(v + 0x40) * 2);
    } else {
        const unsigned u = (unsigned)(v + 0x4000);
        Put8(b, ((u % 0x80) * 2) | 1);
        Put8(b, u / 0x80);
    }
}
void PutCompressedSignedLong(Bytes* b, long v) {
    // The same scheme in words: 100 becomes (100 + 0x4000) * 2 = 0x80C8, and 20000 becomes 0x9C41
    // followed by 0x0800.
    if (v >= -0x4000 && v < 0x4000) {
        Put16(b, (unsigned)(v + 0x4000) * 2);
    } else {
        const unsigned long u = (unsigned long)(v + 0x4000000L);
        Put16(b, (unsigned)(((u % 0x8000) * 2) | 1));
        Put16(b, (unsigned)(u / 0x8000));
    }
}

std::string Folded(const std::string& s) {
    std::string folded;
    // The cast matters: toupper is undefined for negative values, which a signed char above 0x7F
    // would give.
    for (char c : s) folded += (char)std::toupper((unsigned char)c);
    return folded;
}

// ---- |TOPIC ----------------------------------------------------------------

// The raw bytes one block holds: the writer stores them as LZ77 literals (a
// flag byte before every eight), which must fit the block after its header.
constexpr size_t BLOCK_RAW_CAPACITY =
    (hlp::TOPIC_BLOCK_SIZE - hlp::TOPIC_BLOCK_HEADER_SIZE) / 9 * 8 +
    ((hlp::TOPIC_BLOCK_SIZE - hlp::TOPIC_BLOCK_HEADER_SIZE) % 9 ? (hlp::TOPIC_BLOCK_SIZE - hlp::TOPIC_BLOCK_HEADER_SIZE) % 9 - 1 : 0);

// One link before it is placed. Its link header is not stored here, since the positions in it are
// known only when TopicFile::Add writes it, but Size() counts it.
struct Record {
    uint8_t type;
    Bytes data1;
    Bytes data2;
    size_t characters;  // what the record adds to topic offsets
    size_t Size() const { return hlp::TOPIC_LINK_HEADER_SIZE + data1.size() + data2.size(); }
};

// Collects the links of |TOPIC in uncompressed blocks and keeps them doubly linked across block
// borders. Positions it hands out stay valid, because links are only appended and Patch overwrites
// bytes without moving any.
class TopicFile {
public:
    // Adds a link; a link stays whole in one block, and `keepWith` bytes of
    // the next link must fit beside it. Returns its position.
    uint32_t Add(const Record& record, size_t keepWith, uint32_t* topicOffset) {
        // If the record and `keepWith` together exceed even an empty block, the record still goes
        // into the new block, and the next link then opens another.
        if (blocks_.empty() || blocks_.back().data.size() + record.Size() + keepWith > BLOCK_RAW_CAPACITY) Open();
        Block& block = blocks_.back();
        const size_t blockNumber = blocks_.size() - 1;
        const size_t offset = block.data.size();
        const uint32_t pos = hlp::TopicPos(blockNumber, offset);
        // Taken before this record's characters are added, so it marks where the record begins. A
        // topic header adds none, so its offset is also that of the first paragraph when that
        // shares the block.
        if (topicOffset) *topicOffset = hlp::TopicOffset(blockNumber, block.characters);
        Bytes& d = block.data;
        Put32(&d, (uint32_t)record.Size());
        Put32(&d, (uint32_t)record.data2.size());
        Put32(&d, havePrevious_ ? previous_ : 0xFFFFFFFF);
        Put32(&d, 0xFFFFFFFF);  // the next link fills it in
        Put32(&d, (uint32_t)(hlp::TOPIC_LINK_HEADER_SIZE + record.data1.size()));
        Put8(&d, record.type);
        d.insert(d.end(), record.data1.begin(), record.data1.end());
        d.insert(d.end(), record.data2.begin(), record.data2.end());
        block.characters += record.characters;
        if (block.firstLink == 0xFFFFFFFF) block.firstLink = pos;
        block.lastLink = pos;
        // The next-link field lies at byte 12, after the link size, the LinkData2 size and the
        // previous link. The earlier link may be in another block; Patch finds it from its
        // position.
        if (havePrevious_) Patch(previous_, 12, pos);
        havePrevious_ = true;
        previous_ = pos;
        // Set after Open() has taken its copy, so a header that starts a block is not recorded as
        // the one before that block.
        if (record.type == hlp::RECORD_TOPIC_HEADER) lastTopicHeader_ = pos;
        return pos;
    }

    // Overwrites four bytes of the link at `pos`, `at` bytes into it.
    void Patch(uint32_t pos, size_t at, uint32_t value) {
        // Undoes hlp::TopicPos: the quotient is the block number and the remainder the offset in
        // its raw data. The value must lie inside a link already added.
        const size_t relative = pos - hlp::TOPIC_BLOCK_HEADER_SIZE;
        Block& block = blocks_[relative / hlp::TOPIC_DECOMPRESS_SIZE];
        Set32(&block.data, relative % hlp::TOPIC_DECOMPRESS_SIZE + at, value);
    }

    // Call it after the last Patch, since it copies the bytes out. A flag byte goes before each
    // group of up to eight, so 20 raw bytes take 23.
    Bytes Finish() const {
        Bytes out;
        uint32_t lastLinkBefore = 0xFFFFFFFF;
        for (size_t i = 0; i < blocks_.size(); ++i) {
            const Block& block = blocks_[i];
            Put32(&out, lastLinkBefore);
            Put32(&out, block.firstLink);
            Put32(&out, block.lastTopicHeaderBefore);
            const size_t start = out.size();
            for (size_t k = 0; k < block.data.size(); k += 8) {
                Put8(&out, 0);  // eight literals
                for (size_t j = k; j < k + 8 && j < block.data.size(); ++j) Put8(&out, block.data[j]);
            }
            // Every block but the last is whole; zeros fill it, as the engine
            // expands them into bytes that no link points to.
            if (i + 1 < blocks_.size()) out.resize(start + hlp::TOPIC_BLOCK_SIZE - hlp::TOPIC_BLOCK_HEADER_SIZE, 0);
            lastLinkBefore = block.lastLink;
        }
        return out;
    }

private:
    // A block's raw bytes and the positions its header needs. 0xFFFFFFFF stands for no such link.
    struct Block {
        Bytes data;
        size_t characters = 0;
        uint32_t firstLink = 0xFFFFFFFF;
        uint32_t lastLink = 0xFFFFFFFF;
        uint32_t lastTopicHeaderBefore = 0xFFFFFFFF;
    };
    void Open() {
        Block block;
        block.lastTopicHeaderBefore = lastTopicHeader_;
        blocks_.push_back(block);
    }
    std::vector<Block> blocks_;
    bool havePrevious_ = false;
    uint32_t previous_ = 0;
    uint32_t lastTopicHeader_ = 0xFFFFFFFF;
};

// A display record of one paragraph: its layout, then text strings in
// LinkData2, each followed by one formatting command in LinkData1.
Record DisplayRecord(const HelpParagraph& paragraph) {
    // Layout values carry no tags: a reader knows which are present from `bits`, so each case must
    // append exactly the values for the bits it sets, in the format's order.
    uint16_t font = hlp::FONT_NORMAL;
    uint16_t bits = 0;
    Bytes layout;
    std::string prefix;
    switch (paragraph.kind) {
    case HelpParagraphKind::Title:
        font = hlp::FONT_TITLE;
        bits = hlp::PARA_SPACING_BELOW;
        PutCompressedSignedShort(&layout, 8);
        break;
    case HelpParagraphKind::Heading:
        font = hlp::FONT_HEADING;
        bits = hlp::PARA_SPACING_ABOVE;
        PutCompressedSignedShort(&layout, 24);
        break;
    case HelpParagraphKind::Text:
        bits = hlp::PARA_SPACING_ABOVE;
        PutCompressedSignedShort(&layout, 16);
        break;
    case HelpParagraphKind::Bullet:
        bits = hlp::PARA_SPACING_ABOVE | hlp::PARA_LEFT_INDENT | hlp::PARA_FIRST_LINE_INDENT;
        PutCompressedSignedShort(&layout, 6);
        PutCompressedSignedShort(&layout, 24);
        // Relative to the left indent of 24: the first line starts at 12, which leaves the bullet
        // hanging before the text.
        PutCompressedSignedShort(&layout, -12);
        prefix = "\x95 ";  // a bullet in the Windows code page
        break;
    }
    Bytes commands;
    Bytes text;
    std::string pending;
    // Keeps strings and commands paired: the text gathered so far is closed with a zero before the
    // command is added. A normal paragraph of "See " and a bold "x" gives the strings "", "See ",
    // "x", "" and the commands font, font, end of paragraph, end.
    auto emit = [&](std::initializer_list<uint8_t> command) {
        PutText(&text, pending);
        Put8(&text, 0);
        pending.clear();
        commands.insert(commands.end(), command);
    };
    auto emitFont = [&](uint16_t number) { emit({hlp::CMD_FONT, (uint8_t)(number & 0xFF), (uint8_t)(number >> 8)}); };
    // Sent while `pending` is empty, so the font applies before the first character; the bullet
    // prefix must be set after it.
    emitFont(font);
    pending = prefix;
    uint16_t current = font;
    for (const HelpRun& run : paragraph.runs) {
        // Bold only has an effect in the normal font; titles and headings keep their own font
        // throughout.
        const uint16_t wanted = run.bold && font == hlp::FONT_NORMAL ? hlp::FONT_BOLD : font;
        // A link run does not switch fonts. It is shown in whichever font is current, and
        // `current` stays correct for the run after it.
        if (wanted != current && run.link.empty()) {
            emitFont(wanted);
            current = wanted;
        }
        if (!run.link.empty()) {
            const uint32_t hash = hlp::ContextHash(run.link);
            emit({hlp::CMD_JUMP, (uint8_t)hash, (uint8_t)(hash >> 8), (uint8_t)(hash >> 16), (uint8_t)(hash >> 24)});
            // The jump command has already flushed the text before the link, so this string holds
            // the link text alone, between the jump and the end of the hotspot.
            pending = run.text;
            emit({hlp::CMD_END_HOTSPOT});
        } else {
            pending += run.text;
        }
    }
    emit({hlp::CMD_END_PARAGRAPH});
    emit({hlp::CMD_END});  // an empty last string for readers that take one before the end

    Record record;
    record.type = hlp::RECORD_DISPLAY;
    PutCompressedSignedLong(&record.data1, (long)text.size());  // topic size
    PutCompressedUnsignedShort(&record.data1, (unsigned)text.size());  // topic length
    Put8(&record.data1, 0);
    Put8(&record.data1, 0x80);
    Put16(&record.data1, 0);  // id
    Put16(&record.data1, bits);
    record.data1.insert(record.data1.end(), layout.begin(), layout.end());
    record.data1.insert(record.data1.end(), commands.begin(), commands.end());
    record.data2 = text;
    // The zero that ends each string counts too, so topic offsets advance by the whole of
    // LinkData2.
    record.characters = text.size();
    return record;
}

// The fields marked as filled in are patched by WriteHelpFile once the later links have positions.
// Those without a target, such as the next topic of the last topic, keep 0xFFFFFFFF.
Record TopicHeaderRecord(const std::string& title, uint32_t topicNumber) {
    Record record;
    record.type = hlp::RECORD_TOPIC_HEADER;
    Put32(&record.data1, 0);           // size of the topic, filled in
    Put32(&record.data1, 0xFFFFFFFF);  // no browse sequence
    Put32(&record.data1, 0xFFFFFFFF);
    Put32(&record.data1, topicNumber);
    Put32(&record.data1, 0xFFFFFFFF);  // no non-scrolling region
    Put32(&record.data1, 0xFFFFFFFF);  // scrolling region, filled in
    Put32(&record.data1, 0xFFFFFFFF);  // next topic, filled in
    PutText(&record.data2, title);
    Put8(&record.data2, 0);
    record.characters = 0;
    return record;
}

// Offsets of the topic header's fields within its link.
constexpr size_t HEADER_BLOCK_SIZE_AT = hlp::TOPIC_LINK_HEADER_SIZE + 0;
// Five four-byte fields come before this one in TopicHeaderRecord; a change to the field order
// there must be repeated here.
constexpr size_t HEADER_SCROLL_AT = hlp::TOPIC_LINK_HEADER_SIZE + 20;
constexpr size_t HEADER_NEXT_TOPIC_AT = hlp::TOPIC_LINK_HEADER_SIZE + 24;

// ---- the other internal files ------------------------------------------------

Bytes SystemFile(const HelpDocument& document, uint32_t contentsOffset) {
    Bytes b;
    Put16(&b, hlp::SYSTEM_MAGIC);
    Put16(&b, hlp::SYSTEM_MINOR_31);
    Put16(&b, 1);
    Put32(&b, 0);  // no date: the same source gives the same file
    Put16(&b, hlp::SYSTEM_FLAGS_LZ77);
    // Records follow one another as type, data size and data, so a reader can step over types it
    // does not know.
    auto record = [&](unsigned type, const Bytes& data) {
        Put16(&b, type);
        Put16(&b, (unsigned)data.size());
        b.insert(b.end(), data.begin(), data.end());
    };
    Bytes title;
    PutText(&title, document.title);
    Put8(&title, 0);
    record(1, title);
    Bytes contents;
    Put32(&contents, contentsOffset);
    record(3, contents);
    // The main window: the engine takes its caption from here.
    Bytes window;
    // The fields not flagged here are still written, as the record has a fixed layout: 2 + 10 + 9
    // + 51 + 10 + 8 = 90 bytes.
    Put16(&window, 0x0002 | 0x0004);  // name and caption are valid
    PutFixed(&window, "", 10);
    PutFixed(&window, "main", 9);
    PutFixed(&window, document.title, 51);
    for (int i = 0; i < 5; ++i) Put16(&window, 0);
    Put32(&window, 0x00FFFFFF);
    Put32(&window, 0x00FFFFFF);
    record(6, window);
    return b;
}

Bytes FontFile() {
    struct Font {
        uint8_t attributes, halfPoints;
        uint8_t red, green, blue;
    };
    // Indexed by hlp::FONT_*.
    const Font fonts[] = {{0, 20, 0, 0, 0}, {1, 20, 0, 0, 0}, {1, 28, 0, 0, 0x80}, {1, 22, 0, 0, 0}};
    const char* faces[] = {"Arial"};
    const size_t faceCount = sizeof faces / sizeof faces[0];
    const size_t fontCount = sizeof fonts / sizeof fonts[0];
    Bytes b;
    Put16(&b, (unsigned)faceCount);
    Put16(&b, (unsigned)fontCount);
    Put16(&b, 8);
    // Where the font descriptors start: the four words of this header take 8 bytes, and the face
    // names follow them.
    Put16(&b, (unsigned)(8 + faceCount * hlp::FACE_NAME_SIZE));
    for (const char* face : faces) PutFixed(&b, face, hlp::FACE_NAME_SIZE);
    // Each descriptor takes 11 bytes. Sizes are in half points, so 20 means 10 points. Font
    // commands in the topics select a descriptor by its place in this array.
    for (const Font& font : fonts) {
        Put8(&b, font.attributes);
        Put8(&b, font.halfPoints);
        Put8(&b, 3);  // swiss
        Put16(&b, 0);
        Put8(&b, font.red);
        Put8(&b, font.green);
        Put8(&b, font.blue);
        Put8(&b, 0xFF);
        Put8(&b, 0xFF);
        Put8(&b, 0xFF);
    }
    return b;
}

}  // namespace

// The document must have at least one topic, because the first becomes the contents topic. On
// failure `file` is left empty, as output starts only after the last check.
bool WriteHelpFile(const HelpDocument& document, std::vector<uint8_t>* file, std::string* error) {
    file->clear();
    TopicFile topic;
    std::vector<uint32_t> topicOffsets;
    bool haveHeader = false;
    uint32_t previousHeader = 0;
    for (size_t t = 0; t < document.topics.size(); ++t) {
        const HelpTopic& source = document.topics[t];
        std::vector<Record> records;
        for (const HelpParagraph& paragraph : source.paragraphs) {
            records.push_back(DisplayRecord(paragraph));
            // A link cannot be split between blocks, so a larger paragraph has no place to go.
            if (records.back().Size() > BLOCK_RAW_CAPACITY) {
                *error = "line " + std::to_string(paragraph.line) + ": paragraph too long for one topic block";
                return false;
            }
        }
        const Record header = TopicHeaderRecord(source.title, (uint32_t)t);
        uint32_t offset = 0;
        // Passing the first paragraph's size keeps the header from being left alone at the end of
        // a block when both fit in one.
        const uint32_t headerPos = topic.Add(header, records.empty() ? 0 : records[0].Size(), &offset);
        topicOffsets.push_back(offset);
        // Chains the header of the previous topic to this one. The closing empty header added
        // after the loop is not chained this way, so the last real topic ends the chain.
        if (haveHeader) topic.Patch(previousHeader, HEADER_NEXT_TOPIC_AT, headerPos);
        haveHeader = true;
        previousHeader = headerPos;
        uint32_t size = (uint32_t)header.Size();
        for (size_t i = 0; i < records.size(); ++i) {
            const uint32_t pos = topic.Add(records[i], 0, nullptr);
            if (i == 0) topic.Patch(headerPos, HEADER_SCROLL_AT, pos);
            size += (uint32_t)records[i].Size();
        }
        topic.Patch(headerPos, HEADER_BLOCK_SIZE_AT, size);
    }
    // The last link holds nothing the engine shows: an empty topic header.
    topic.Add(TopicHeaderRecord("", 0xFFFFFFFF), 0, nullptr);

    std::vector<TreeEntry> contexts;
    for (size_t t = 0; t < document.topics.size(); ++t) {
        TreeEntry entry;
        Put32(&entry.key, hlp::ContextHash(document.topics[t].context));
        Put32(&entry.data, topicOffsets[t]);
        contexts.push_back(entry);
    }
    // Rebuilds the hash from its little-endian key bytes. The tree is ordered by signed value, so
    // 0xFFFFFFFF (-1) comes before 0.
    auto signedKey = [](const TreeEntry& e) {
        return (int32_t)(e.key[0] | (e.key[1] << 8) | (e.key[2] << 16) | ((uint32_t)e.key[3] << 24));
    };
    std::sort(contexts.begin(), contexts.end(),
              [&](const TreeEntry& a, const TreeEntry& b) { return signedKey(a) < signedKey(b); });
    // After sorting, equal hashes are neighbours, so comparing adjacent entries finds them all.
    // Two topics with the same context name are caught here as well.
    for (size_t i = 1; i < contexts.size(); ++i)
        if (signedKey(contexts[i]) == signedKey(contexts[i - 1])) {
            *error = "two context names share one hash; rename one";
            return false;
        }

    // Keywords in the engine's alphabetical order, each with its topics.
    std::map<std::string, std::pair<std::string, std::vector<uint32_t>>> keywords;
    for (size_t t = 0; t < document.topics.size(); ++t)
        for (const std::string& keyword : document.topics[t].keywords) {
            // Spellings that differ only in case share one slot, and the first one met is the one
            // written. The search below keeps a topic from being listed twice under it.
            auto& slot = keywords[Folded(keyword)];
            if (slot.first.empty()) slot.first = keyword;
            if (std::find(slot.second.begin(), slot.second.end(), topicOffsets[t]) == slot.second.end())
                slot.second.push_back(topicOffsets[t]);
        }
    std::vector<TreeEntry> keywordEntries;
    Bytes keywordData;
    for (const auto& [folded, slot] : keywords) {
        TreeEntry entry;
        PutText(&entry.key, slot.first);
        Put8(&entry.key, 0);
        Put16(&entry.data, (unsigned)slot.second.size());
        // The byte offset of this keyword's list in |KWDATA, so it must be read before the list is
        // appended. If the first keyword has two topics, it gets count 2 and offset 0, and the
        // second starts at 8.
        Put32(&entry.data, (uint32_t)keywordData.size());
        for (uint32_t offset : slot.second) Put32(&keywordData, offset);
        keywordEntries.push_back(entry);
    }
    const Tree keywordTree = BuildTree(keywordEntries, 0x0800, 0x0002, "F24");
    Bytes keywordMap;
    Put16(&keywordMap, (unsigned)keywordTree.leafFirst.size());
    for (size_t i = 0; i < keywordTree.leafFirst.size(); ++i) {
        Put32(&keywordMap, keywordTree.leafFirst[i]);
        // BuildTree creates the leaves before any index page, so the i-th leaf is also page i.
        Put16(&keywordMap, (unsigned)i);
    }

    std::map<std::string, Bytes> files;  // the directory's byte order
    files["|SYSTEM"] = SystemFile(document, topicOffsets[0]);
    files["|FONT"] = FontFile();
    files["|TOPIC"] = topic.Finish();
    files["|CONTEXT"] = BuildTree(contexts, 0x0800, 0x0002, "L4").bytes;
    files["|KWBTREE"] = keywordTree.bytes;
    files["|KWDATA"] = keywordData;
    files["|KWMAP"] = keywordMap;

    // `file` was cleared on entry, so the resize gives a zeroed header and out.size() is from here
    // on a true file offset.
    Bytes& out = *file;
    out.resize(hlp::FILE_HEADER_SIZE, 0);
    std::vector<TreeEntry> directory;
    auto putInternal = [&](const Bytes& content) {
        Put32(&out, (uint32_t)(content.size() + hlp::INTERNAL_HEADER_SIZE));
        Put32(&out, (uint32_t)content.size());
        Put8(&out, 4);
        out.insert(out.end(), content.begin(), content.end());
    };
    for (const auto& [name, content] : files) {
        TreeEntry entry;
        PutText(&entry.key, name);
        Put8(&entry.key, 0);
        // Read before putInternal appends, so it points at the internal header and not at the
        // content.
        Put32(&entry.data, (uint32_t)out.size());
        directory.push_back(entry);
        putInternal(content);
    }
    // The directory goes last because it needs the offsets of the other internal files. It has no
    // entry in itself; the file header points to it.
    const uint32_t directoryStart = (uint32_t)out.size();
    putInternal(BuildTree(directory, 0x0400, 0x0402, "z4").bytes);
    // Filled in at the end, when the directory's start and the total size are known.
    Set32(&out, 0, hlp::FILE_MAGIC);
    Set32(&out, 4, directoryStart);
    Set32(&out, 8, 0xFFFFFFFF);
    Set32(&out, 12, (uint32_t)out.size());
    return true;
}
