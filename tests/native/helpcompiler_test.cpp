// The help compiler: the user's guide and generated sources written and read
// back with our reader (directory, |SYSTEM, topics with their text and links,
// contexts, keywords, fonts), and faults in a source reported with their line.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tools/helpcompiler/helpsource.h"
#include "tools/helpcompiler/hlpformat.h"
#include "tools/helpcompiler/hlpreader.h"
#include "tools/helpcompiler/hlpwriter.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A source paragraph as the reader marks up what it reads.
std::string Marked(const HelpParagraph& paragraph) {
    std::string out = paragraph.kind == HelpParagraphKind::Bullet ? "\x95 " : "";
    for (const HelpRun& run : paragraph.runs) {
        if (!run.link.empty())
            out += "[[#" + std::to_string(hlp::ContextHash(run.link)) + "|" + run.text + "]]";
        else if (run.bold)
            out += "**" + run.text + "**";
        else
            out += run.text;
    }
    return out;
}

struct Compiled {
    HelpDocument document;
    std::vector<uint8_t> file;
    ReadHelpFile help;
};

void Compile(const std::string& source, Compiled* out) {
    std::string error;
    ASSERT_TRUE(ParseHelpSource(source, "source.txt", &out->document, &error)) << error;
    ASSERT_TRUE(WriteHelpFile(out->document, &out->file, &error)) << error;
    ASSERT_TRUE(ReadHelp(out->file, &out->help, &error)) << error;
}

// Everything the source says is in the file: titles and text of every topic
// in order, each context name resolving to its topic, each link to a known
// context, each keyword listing its topics.
void ExpectFileHoldsSource(const Compiled& c) {
    const HelpDocument& doc = c.document;
    const ReadHelpFile& help = c.help;
    ASSERT_EQ(help.topics.size(), doc.topics.size());
    EXPECT_EQ(help.contentsOffset, help.topics[0].offset);
    std::map<std::string, std::set<uint32_t>> keywords;
    for (size_t t = 0; t < doc.topics.size(); ++t) {
        const HelpTopic& topic = doc.topics[t];
        const ReadHelpTopic& read = help.topics[t];
        SCOPED_TRACE(topic.context);
        EXPECT_EQ(read.title, topic.title);
        ASSERT_EQ(read.paragraphs.size(), topic.paragraphs.size());
        for (size_t p = 0; p < topic.paragraphs.size(); ++p) EXPECT_EQ(read.paragraphs[p], Marked(topic.paragraphs[p]));
        auto context = help.contexts.find(hlp::ContextHash(topic.context));
        ASSERT_NE(context, help.contexts.end());
        EXPECT_EQ(context->second, read.offset);
        for (uint32_t hash : read.linkHashes) EXPECT_TRUE(help.contexts.count(hash)) << hash;
        for (const std::string& keyword : topic.keywords) keywords[keyword].insert(read.offset);
    }
    ASSERT_EQ(help.keywords.size(), keywords.size());
    for (const auto& [keyword, offsets] : keywords) {
        auto found = help.keywords.find(keyword);
        ASSERT_NE(found, help.keywords.end()) << keyword;
        EXPECT_EQ(std::set<uint32_t>(found->second.begin(), found->second.end()), offsets) << keyword;
        EXPECT_EQ(found->second.size(), offsets.size()) << keyword;
    }
}

}  // namespace

TEST(HelpCompiler, UsersGuideReadsBackWhole) {
    Compiled c;
    Compile(ReadText(THUMBKP_SOURCE_DIR "/help/thumbkp.txt"), &c);
    ExpectFileHoldsSource(c);
    const ReadHelpFile& help = c.help;
    EXPECT_EQ(help.minor, hlp::SYSTEM_MINOR_31);
    EXPECT_EQ(help.flags, hlp::SYSTEM_FLAGS_LZ77);
    EXPECT_EQ(help.title, "Thumbkeep Help");
    // The engine captions its window from the window named "main".
    EXPECT_EQ(help.windowName, "main");
    EXPECT_EQ(help.windowCaption, "Thumbkeep Help");
    for (const char* name : {"|SYSTEM", "|TOPIC", "|FONT", "|CONTEXT", "|KWBTREE", "|KWDATA", "|KWMAP"})
        EXPECT_TRUE(help.directory.count(name)) << name;
    EXPECT_EQ(help.faces, std::vector<std::string>{"Arial"});
    EXPECT_EQ(help.fontCount, 4u);
    EXPECT_EQ(help.topics[0].title, "Thumbkeep Help Contents");
    // The engine lists a keyword of several topics poorly: the guide gives
    // every keyword one topic.
    for (const auto& [keyword, offsets] : help.keywords) EXPECT_EQ(offsets.size(), 1u) << keyword;
    // The contents topic links to every other topic.
    std::set<uint32_t> linked(help.topics[0].linkHashes.begin(), help.topics[0].linkHashes.end());
    for (size_t t = 1; t < c.document.topics.size(); ++t)
        EXPECT_TRUE(linked.count(hlp::ContextHash(c.document.topics[t].context))) << c.document.topics[t].context;
}

TEST(HelpCompiler, BuildWritesTheSameFileBesideThePrograms) {
    Compiled c;
    Compile(ReadText(THUMBKP_SOURCE_DIR "/help/thumbkp.txt"), &c);
    const std::string built = ReadText(THUMBKP_BINARY_DIR "/bin/thumbkp.hlp");
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == std::string(c.file.begin(), c.file.end()));
}

// Enough topics, text and keywords for many topic blocks and for B+ trees
// of more than one page (index pages above the leaves).
TEST(HelpCompiler, LargeSourceSpansBlocksAndTreePages) {
    std::string source = "@helptitle Big Help\n";
    const int topics = 400;
    for (int t = 0; t < topics; ++t) {
        source += "@topic topic_" + std::to_string(t) + "\n@title Topic number " + std::to_string(t) + "\n";
        source += "@keywords keyword " + std::to_string(t) + " of the big help file; second keyword " +
                  std::to_string(t) + "\n";
        source += "Text of **topic " + std::to_string(t) + "** with a link to [[topic_" +
                  std::to_string((t + 1) % topics) + "]] and [[topic_0|the first one]].\n\n";
        source += "- a bulleted item that is long enough to fill some bytes of the topic block, more than once\n\n";
        source += "## A heading\nA last paragraph.\n\n";
    }
    // A keyword on two topics lists both.
    source += "@topic shared\n@title Shared\n@keywords keyword 7 of the big help file\nShared text.\n";
    Compiled c;
    Compile(source, &c);
    ExpectFileHoldsSource(c);
    EXPECT_GT(c.help.directory.at("|TOPIC").second, 40u * hlp::TOPIC_BLOCK_SIZE);
    EXPECT_GT(c.help.directory.at("|CONTEXT").second, hlp::BTREE_HEADER_SIZE + 2u * 0x800);
    EXPECT_GT(c.help.directory.at("|KWBTREE").second, hlp::BTREE_HEADER_SIZE + 2u * 0x800);
    EXPECT_EQ(c.help.keywords.at("keyword 7 of the big help file").size(), 2u);
}

TEST(HelpCompiler, SourceFaultsNameTheirLine) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"@helptitle H\n@topic a\n@title A\nSee [[nowhere]].\n", "source.txt:4: link to unknown context name 'nowhere'"},
        {"@topic a\n@title A\nText.\n", "source.txt:1: no @helptitle before the first topic"},
        {"@topic a\n@title A\n\n@topic b\nText.\n", "source.txt:4: topic 'b' has no @title"},
        {"@topic a\n@title A\n@topic A\n@title B\n", "source.txt:3: context name 'A' used twice"},
        {"Text first.\n@topic a\n@title A\n", "source.txt:1: text before the first @topic"},
        {"@topic a\n@title A\nSome **bold\n", "source.txt:3: bold text without its closing **"},
        {"@topic a\n@title A\n\nA [[link\n", "source.txt:4: a link without its closing ]]"},
        {"@topic a-b\n", "source.txt:1: context name 'a-b' may hold only"},
        {"@topic a\n@title A\n@colour red\n", "source.txt:3: unknown directive @colour"},
        {"@topic a\n@title A\n@keywords one;; two\n", "source.txt:3: an empty keyword"},
        {"# nothing but a comment\n", "no topics"},
    };
    for (const auto& c : cases) {
        HelpDocument document;
        std::string error;
        EXPECT_FALSE(ParseHelpSource(c.source, "source.txt", &document, &error)) << c.source;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.source << " gave: " << error;
    }
}

TEST(HelpCompiler, ParagraphLargerThanABlockIsRefused) {
    std::string source = "@helptitle H\n@topic a\n@title A\n";
    source += std::string(5000, 'x') + "\n";
    HelpDocument document;
    std::string error;
    ASSERT_TRUE(ParseHelpSource(source, "source.txt", &document, &error)) << error;
    std::vector<uint8_t> file;
    EXPECT_FALSE(WriteHelpFile(document, &file, &error));
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;
}

TEST(HelpCompiler, ContextNamesHashIgnoringCase) {
    EXPECT_EQ(hlp::ContextHash("Albums"), hlp::ContextHash("albums"));
    EXPECT_NE(hlp::ContextHash("albums"), hlp::ContextHash("album"));
    EXPECT_EQ(hlp::ContextHash(""), 1u);
}

// The reader's LZ77 expansion: literals and back references that overlap
// what they copy, and a reference before the start refused.
TEST(HelpCompiler, Lz77ExpandsBackReferences) {
    // Flags 0b100: 'a', 'b', then distance 2, length 6 -> "abababab".
    const uint8_t stream[] = {0x04, 'a', 'b', 0x01, 0x30};
    const std::vector<uint8_t> out = hlp::ExpandLz77(stream, sizeof stream, 100);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abababab");
    const uint8_t before[] = {0x01, 0x05, 0x00};
    EXPECT_TRUE(hlp::ExpandLz77(before, sizeof before, 100).empty());
}

// The reader checks what it reads: cut or damaged files are refused, not
// read past their end.
TEST(HelpCompiler, ReaderRefusesDamagedFiles) {
    Compiled c;
    Compile(ReadText(THUMBKP_SOURCE_DIR "/help/thumbkp.txt"), &c);
    const std::vector<uint8_t>& whole = c.file;
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t size : {size_t(0), size_t(15), size_t(16), whole.size() / 2, whole.size() - 1})
        damaged.emplace_back(whole.begin(), whole.begin() + size);
    std::vector<uint8_t> badDirectory = whole;
    badDirectory[4] = badDirectory[5] = badDirectory[6] = 0xFF;  // directory beyond the file
    damaged.push_back(badDirectory);
    std::vector<uint8_t> badMagic = whole;
    badMagic[0] ^= 0xFF;
    damaged.push_back(badMagic);
    for (size_t i = 0; i < damaged.size(); ++i) {
        ReadHelpFile help;
        std::string error;
        EXPECT_FALSE(ReadHelp(damaged[i], &help, &error)) << "case " << i;
        EXPECT_FALSE(error.empty()) << "case " << i;
    }
}
