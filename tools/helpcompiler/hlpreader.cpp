/*
 * Reads a compiled help file held in memory back into topics, fonts, context hashes and keywords,
 * checking its structure on the way. Directory runs first and records where the internal files
 * lie; the later steps find theirs through Internal. System must precede Topics, which looks at
 * the flags it stored. Bytes are read through Cursor, which notes an overrun for the caller to
 * test, and WalkTree serves the directory, |CONTEXT and |KWBTREE alike. The first step that fails
 * leaves its message in *error and stops the rest.
 */
#include "tools/helpcompiler/hlpreader.h"

#include "tools/helpcompiler/hlpformat.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A view into bytes owned elsewhere. Once a read would pass the end, ok stays false and further
// reads take no bytes, so callers may read several fields and test ok afterwards.
struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool ok = true;

    bool Has(size_t n) {
        if (at + n > size || at + n < at) ok = false;
        return ok;
    }
    unsigned U8() { return Has(1) ? data[at++] : 0; }
    unsigned U16() {
        if (!Has(2)) return 0;
        at += 2;
        return data[at - 2] | (data[at - 1] << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | ((uint32_t)U16() << 16);
    }
    std::string Z() {
        std::string s;
        while (ok && Has(1) && data[at]) s += (char)data[at++];
        U8();
        return s;
    }
    // Moves on by the full n even when a zero ends the text sooner, so it also serves to skip
    // bytes.
    std::string Fixed(size_t n) {
        std::string s;
        if (!Has(n)) return s;
        for (size_t i = 0; i < n && data[at + i]; ++i) s += (char)data[at + i];
        at += n;
        return s;
    }
    unsigned CompressedUnsignedShort() {
        const unsigned b = U8();
        // The low bit tells the length: 0x0A is one byte and gives 5, while 0x91 0x02 is two bytes
        // and gives 72 + 256 = 328.
        return b & 1 ? (b >> 1) + 128 * U8() : b >> 1;
    }
    int CompressedSignedShort() {
        const unsigned b = U8();
        // The same packing, shifted to allow negative values: the single byte 0x80 gives 64 - 64 =
        // 0, and 0x7E gives -1.
        return b & 1 ? (int)((b >> 1) + 128 * U8()) - 0x4000 : (int)(b >> 1) - 0x40;
    }
    long CompressedSignedLong() {
        const unsigned w = U16();
        // The same again with words in place of bytes: 0x8000 alone gives 0, and 0x800A gives 5.
        return w & 1 ? (long)((w >> 1) + 32768UL * U16()) - 0x4000000L : (long)(w >> 1) - 0x4000;
    }
};

struct Reader {
    const Bytes& file;
    ReadHelpFile* help;
    std::string* error;

    bool Fail(const std::string& what) {
        *error = what;
        return false;
    }

    // The bytes of an internal file, after its header.
    bool Internal(const std::string& name, Cursor* out) {
        // Directory has checked the offset and size, and they already leave out the 9-byte header,
        // so no bounds are tested again.
        auto found = help->directory.find(name);
        if (found == help->directory.end()) return Fail("no " + name);
        *out = Cursor{file.data() + found->second.first, found->second.second};
        return true;
    }

    // Calls `leaf(cursor)` for every entry of the B+ tree in `tree`, in order.
    template <typename Leaf>
    bool WalkTree(Cursor tree, const char* name, Leaf leaf) {
        if (tree.U16() != hlp::BTREE_MAGIC) return Fail(std::string(name) + ": not a B+ tree");
        tree.U16();
        const unsigned pageSize = tree.U16();
        tree.Fixed(16);
        tree.U16();
        tree.U16();
        int page = (int)tree.U16();
        tree.U16();
        const unsigned totalPages = tree.U16();
        const unsigned levels = tree.U16();
        const uint32_t total = tree.U32();
        // Once this holds, a page number below totalPages lies inside the data, which is why pages
        // are tested only by number from here on.
        if (!tree.ok || pageSize < 16 || tree.size - tree.at < (size_t)totalPages * pageSize)
            return Fail(std::string(name) + ": pages beyond the file");
        const size_t pagesAt = tree.at;
        // Goes down by the page named in the index header on each level to reach the first leaf;
        // the leaves are then followed by their own links.
        for (unsigned level = 1; level < levels; ++level) {
            if (page < 0 || (unsigned)page >= totalPages) return Fail(std::string(name) + ": bad index page");
            Cursor index{tree.data + pagesAt + (size_t)page * pageSize, pageSize};
            index.U16();
            index.U16();
            page = (int16_t)index.U16();
        }
        uint32_t seen = 0;
        // The guard ends the walk when leaves link in a circle.
        for (unsigned guard = 0; page != -1; ++guard) {
            if (page < 0 || (unsigned)page >= totalPages || guard > totalPages)
                return Fail(std::string(name) + ": bad leaf page");
            Cursor c{tree.data + pagesAt + (size_t)page * pageSize, pageSize};
            c.U16();
            const unsigned entries = c.U16();
            c.U16();
            // The cast turns 0xFFFF into -1, which ends the loop. After this last header field the
            // cursor stands on the first entry.
            page = (int16_t)c.U16();
            for (unsigned i = 0; i < entries; ++i) {
                // The callback must read one whole entry, because the next one starts where it
                // stops.
                if (!leaf(c) || !c.ok) return Fail(std::string(name) + ": bad leaf entry");
                ++seen;
            }
        }
        if (seen != total) return Fail(std::string(name) + ": entry count differs from its header");
        return true;
    }

    bool Directory() {
        Cursor c{file.data(), file.size()};
        if (c.U32() != hlp::FILE_MAGIC) return Fail("not a help file");
        const uint32_t directoryStart = c.U32();
        c.U32();
        if (c.U32() != file.size()) return Fail("file size differs from the header");
        auto internal = [&](uint32_t at, Cursor* out) {
            Cursor h{file.data(), file.size(), at};
            const uint32_t reserved = h.U32();
            const uint32_t used = h.U32();
            h.U8();
            // The test of ok comes first: it proves that h.at is within the file, so the
            // subtraction cannot wrap. The result covers the used bytes, not the reserved ones.
            if (!h.ok || used + hlp::INTERNAL_HEADER_SIZE > reserved || file.size() - h.at < used) return false;
            *out = Cursor{file.data() + h.at, used};
            return true;
        };
        Cursor directory{nullptr, 0};
        if (!internal(directoryStart, &directory)) return Fail("bad directory header");
        return WalkTree(directory, "directory", [&](Cursor& e) {
            const std::string name = e.Z();
            const uint32_t at = e.U32();
            Cursor content{nullptr, 0};
            if (!e.ok || !internal(at, &content)) return false;
            help->directory[name] = {(uint32_t)(content.data - file.data()), (uint32_t)content.size};
            return true;
        });
    }

    bool System() {
        Cursor c{nullptr, 0};
        if (!Internal("|SYSTEM", &c)) return false;
        if (c.U16() != hlp::SYSTEM_MAGIC) return Fail("|SYSTEM: bad magic");
        help->minor = (uint16_t)c.U16();
        c.U16();
        c.U32();
        help->flags = (uint16_t)c.U16();
        while (c.ok && c.at < c.size) {
            const unsigned type = c.U16();
            const unsigned size = c.U16();
            if (!c.Has(size)) break;
            // The record gets a cursor of its own, so an unknown type or one read in part does not
            // disturb where the next record starts.
            Cursor r{c.data + c.at, size};
            c.at += size;
            if (type == 1) help->title = r.Z();
            if (type == 3) help->contentsOffset = r.U32();
            if (type == 6) {
                r.U16();
                r.Fixed(10);
                help->windowName = r.Fixed(9);
                help->windowCaption = r.Fixed(51);
            }
        }
        return c.ok ? true : Fail("|SYSTEM: a record beyond the file");
    }

    bool Fonts() {
        Cursor c{nullptr, 0};
        if (!Internal("|FONT", &c)) return false;
        const unsigned faces = c.U16();
        const unsigned descriptors = c.U16();
        const unsigned facesAt = c.U16();
        const unsigned descriptorsAt = c.U16();
        if (!c.ok || faces == 0 || descriptorsAt < facesAt || descriptorsAt + descriptors * 11 > c.size)
            return Fail("|FONT: bad header");
        // The size of a name is worked out from the gap between the tables: offsets 8 and 48 with
        // 2 faces give 20. A face count of zero was refused above, before this division.
        const unsigned faceSize = (descriptorsAt - facesAt) / faces;
        for (unsigned i = 0; i < faces; ++i) {
            Cursor f{c.data + facesAt + i * faceSize, faceSize};
            help->faces.push_back(f.Fixed(faceSize));
        }
        help->fontCount = descriptors;
        return true;
    }

    // The display record's text, marked up as in the source.
    bool Display(Cursor d1, const Bytes& text, ReadHelpTopic* topic) {
        // Pairs the strings in the text with the commands in d1: one string, then one command,
        // until CMD_END. The paragraph settings that come before the commands have to be read in
        // full and in file order, as a missed field would shift the commands.
        d1.CompressedSignedLong();
        const unsigned length = d1.CompressedUnsignedShort();
        if (length != text.size()) return Fail("display record: its length differs from its text");
        d1.U8();
        d1.U8();
        d1.U16();
        const unsigned bits = d1.U16();
        if (bits & 0x0001) d1.CompressedSignedLong();
        for (unsigned bit = 0x0002; bit <= 0x0040; bit <<= 1)
            if (bits & bit) d1.CompressedSignedShort();
        if (bits & 0x0100) {
            d1.U8();
            d1.U16();
        }
        if (bits & 0x0200) {
            const int stops = d1.CompressedSignedShort();
            // A stop with 0x4000 set is followed by one more value.
            for (int i = 0; i < stops && d1.ok; ++i)
                if (d1.CompressedUnsignedShort() & 0x4000) d1.CompressedUnsignedShort();
        }
        std::string paragraph;
        size_t t = 0;
        bool bold = false, inLink = false;
        auto nextString = [&]() {
            std::string s;
            while (t < text.size() && text[t]) s += (char)text[t++];
            ++t;
            return s;
        };
        for (;;) {
            paragraph += nextString();
            const unsigned command = d1.U8();
            if (!d1.ok) return Fail("display record: commands run past LinkData1");
            if (command == hlp::CMD_END) break;
            if (command == hlp::CMD_FONT) {
                const unsigned font = d1.U16();
                // Fonts other than FONT_BOLD count as plain, so title and heading text comes back
                // without asterisks.
                const bool nowBold = font == hlp::FONT_BOLD;
                if (nowBold != bold) paragraph += "**";
                bold = nowBold;
            } else if (command == hlp::CMD_END_PARAGRAPH || command == hlp::CMD_LINE_BREAK) {
                // Closes the bold marks so that they balance within the paragraph.
                if (bold) paragraph += "**";
                bold = false;
                topic->paragraphs.push_back(paragraph);
                paragraph.clear();
            } else if (command == hlp::CMD_JUMP) {
                const uint32_t hash = d1.U32();
                topic->linkHashes.push_back(hash);
                // The command carries the hash and not the context name, so the hash stands in for
                // it, as in [[#732|text]].
                paragraph += "[[#" + std::to_string(hash) + "|";
                inLink = true;
            } else if (command == hlp::CMD_END_HOTSPOT && inLink) {
                paragraph += "]]";
                inLink = false;
            } else {
                return Fail("display record: unknown command " + std::to_string(command));
            }
        }
        // nextString moves t on even when the text is used up, which shows here: for 2 bytes, t
        // may reach 3 (one empty string more, or a missing final zero) but not 4.
        if (t > text.size() + 1) return Fail("display record: more strings than its text holds");
        if (!paragraph.empty()) topic->paragraphs.push_back(paragraph);
        return true;
    }

    bool Topics() {
        Cursor c{nullptr, 0};
        if (!Internal("|TOPIC", &c)) return false;
        if (help->flags != hlp::SYSTEM_FLAGS_LZ77) return Fail("|TOPIC: only LZ77 blocks are read");
        // Expand every block into its 16 KB window.
        Bytes window;
        std::vector<uint32_t> firstLinks;
        for (size_t at = 0; at < c.size; at += hlp::TOPIC_BLOCK_SIZE) {
            Cursor header{c.data + at, c.size - at};
            header.U32();
            firstLinks.push_back(header.U32());
            header.U32();
            if (!header.ok) return Fail("|TOPIC: a short block header");
            // The header was read, so at least 12 bytes remain and the subtraction cannot wrap.
            // The last block may be shorter than 4096.
            const size_t size = std::min(c.size - at, hlp::TOPIC_BLOCK_SIZE) - hlp::TOPIC_BLOCK_HEADER_SIZE;
            Bytes block = hlp::ExpandLz77(c.data + at + hlp::TOPIC_BLOCK_HEADER_SIZE, size, hlp::TOPIC_DECOMPRESS_SIZE);
            // Padding to the full window keeps block n at n * 16384, which the link positions
            // count on.
            block.resize(hlp::TOPIC_DECOMPRESS_SIZE, 0);
            window.insert(window.end(), block.begin(), block.end());
        }
        if (firstLinks.empty() || firstLinks[0] != hlp::TopicPos(0, 0)) return Fail("|TOPIC: no first link");
        uint32_t pos = firstLinks[0];
        uint32_t previous = 0xFFFFFFFF;
        ReadHelpTopic* topic = nullptr;
        uint32_t expectedNextTopic = hlp::TopicPos(0, 0);
        std::vector<size_t> characters(firstLinks.size(), 0);
        for (size_t guard = 0; pos != 0xFFFFFFFF && pos != 0; ++guard) {
            if (pos < hlp::TOPIC_BLOCK_HEADER_SIZE || guard > window.size()) return Fail("|TOPIC: bad link position");
            // Positions start at 12: position 12 is the first byte of the window, and 16396 is
            // offset 16384, the start of block 1.
            const size_t relative = pos - hlp::TOPIC_BLOCK_HEADER_SIZE;
            const size_t block = relative / hlp::TOPIC_DECOMPRESS_SIZE;
            if (relative + hlp::TOPIC_LINK_HEADER_SIZE > window.size()) return Fail("|TOPIC: link beyond the blocks");
            Cursor link{window.data() + relative, window.size() - relative};
            const uint32_t blockSize = link.U32();
            const uint32_t dataLen2 = link.U32();
            const uint32_t prev = link.U32();
            const uint32_t next = link.U32();
            const uint32_t dataLen1 = link.U32();
            const unsigned type = link.U8();
            if (prev != previous) return Fail("|TOPIC: a link's PrevBlock does not name the link before it");
            // The order matters: blockSize is known to be at least dataLen1 before the
            // subtraction. After this test, d1 and d2 lie inside the window of one block.
            if (dataLen1 < hlp::TOPIC_LINK_HEADER_SIZE || blockSize < dataLen1 || blockSize - dataLen1 != dataLen2 ||
                relative % hlp::TOPIC_DECOMPRESS_SIZE + blockSize > hlp::TOPIC_DECOMPRESS_SIZE)
                return Fail("|TOPIC: link sizes do not add up");
            Cursor d1{window.data() + relative + hlp::TOPIC_LINK_HEADER_SIZE, dataLen1 - hlp::TOPIC_LINK_HEADER_SIZE};
            const Bytes d2(window.begin() + relative + dataLen1, window.begin() + relative + blockSize);
            const bool last = next == 0xFFFFFFFF || next == 0;
            // A topic header that ends the chain is a closing mark and adds no topic.
            if (type == hlp::RECORD_TOPIC_HEADER && !last) {
                if (pos != expectedNextTopic) return Fail("|TOPIC: a topic header that the one before does not name");
                d1.U32();
                d1.U32();
                d1.U32();
                d1.U32();
                d1.U32();
                const uint32_t scroll = d1.U32();
                expectedNextTopic = d1.U32();
                if (scroll != next) return Fail("|TOPIC: the scrolling region does not start after the header");
                ReadHelpTopic added;
                Cursor title{d2.data(), d2.size()};
                added.title = title.Z();
                // The offset counts the display text met so far in the block, not window bytes:
                // block 1 after 100 characters gives 32768 + 100 = 32868.
                added.offset = hlp::TopicOffset(block, characters[block]);
                help->topics.push_back(added);
                topic = &help->topics.back();
            } else if (type == hlp::RECORD_DISPLAY) {
                if (!topic) return Fail("|TOPIC: text before the first topic header");
                if (!Display(d1, d2, topic)) return false;
                characters[block] += dataLen2;
            } else if (!last) {
                return Fail("|TOPIC: unknown record type " + std::to_string(type));
            }
            previous = pos;
            pos = next;
        }
        if (expectedNextTopic != 0xFFFFFFFF) return Fail("|TOPIC: the last topic names a next one");
        return true;
    }

    bool Contexts() {
        Cursor c{nullptr, 0};
        if (!Internal("|CONTEXT", &c)) return false;
        bool sorted = true, first = true;
        int32_t last = 0;
        if (!WalkTree(c, "|CONTEXT", [&](Cursor& e) {
                const uint32_t hash = e.U32();
                // Hashes are ordered as signed numbers, and an equal one fails too. The outcome is
                // kept in sorted so that the failure gets a message of its own and not the one
                // from WalkTree.
                if (!first && (int32_t)hash <= last) sorted = false;
                first = false;
                last = (int32_t)hash;
                help->contexts[hash] = e.U32();
                return true;
            }))
            return false;
        return sorted ? true : Fail("|CONTEXT: hashes out of order");
    }

    bool Keywords() {
        Cursor tree{nullptr, 0}, data{nullptr, 0};
        if (!Internal("|KWBTREE", &tree) || !Internal("|KWDATA", &data)) return false;
        return WalkTree(tree, "|KWBTREE", [&](Cursor& e) {
            const std::string keyword = e.Z();
            const unsigned count = e.U16();
            const uint32_t at = e.U32();
            // The start is tested first so that the subtraction cannot wrap; then the remaining
            // bytes, at 4 for an offset, must hold count of them.
            if (at > data.size || (data.size - at) / 4 < count) return false;
            Cursor offsets{data.data + at, (size_t)count * 4};
            for (unsigned i = 0; i < count; ++i) help->keywords[keyword].push_back(offsets.U32());
            return true;
        });
    }
};

}  // namespace

// Clears *help first. After a failure it holds whatever had been read until then, so use it only
// when the result is true.
bool ReadHelp(const std::vector<uint8_t>& file, ReadHelpFile* help, std::string* error) {
    *help = ReadHelpFile();
    Reader reader{file, help, error};
    return reader.Directory() && reader.System() && reader.Fonts() && reader.Topics() && reader.Contexts() &&
           reader.Keywords();
}
