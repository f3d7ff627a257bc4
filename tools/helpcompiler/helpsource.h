// The plain-text source of a help file: topics with a context name, a title
// and keywords, and paragraphs of runs (plain, bold, links by context name).
//
//   # a comment line
//   @helptitle Thumbkeep Help        (before the first topic)
//   @topic albums                    starts a topic; its context name
//   @title Albums                    the topic's title (required)
//   @keywords albums; saving albums  keywords for the Search list
//   ## A heading                     a bold heading paragraph
//   - a bulleted item                (lines starting "  " continue it)
//   Plain lines join into one paragraph up to a blank line. Inline: **bold**,
//   [[context]] (shows the topic's title) and [[context|shown text]].
#pragma once

#include <string>
#include <vector>

struct HelpRun {
    std::string text;
    std::string link;          // context name of the target topic, or empty
    bool bold = false;
};

enum class HelpParagraphKind { Title, Text, Heading, Bullet };

struct HelpParagraph {
    HelpParagraphKind kind = HelpParagraphKind::Text;
    std::vector<HelpRun> runs;
    int line = 0;
};

struct HelpTopic {
    std::string context;
    std::string title;
    std::vector<std::string> keywords;
    std::vector<HelpParagraph> paragraphs;  // the first is the title
    int line = 0;
};

struct HelpDocument {
    std::string title;
    std::vector<HelpTopic> topics;  // the first is the contents topic
};

// Parses the source and checks it (every link names a topic, every topic has
// a title, context names are unique and of the characters 0-9 A-Z a-z _ .).
// On failure returns false with "NAME:LINE: what" in *error.
bool ParseHelpSource(const std::string& text, const std::string& sourceName, HelpDocument* document,
                     std::string* error);
