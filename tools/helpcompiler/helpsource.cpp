/*
 * Turns the plain text of a help source into a HelpDocument. Parse reads line by line and gathers
 * a paragraph in the pending fields until a blank line, a directive, another paragraph or the end
 * of the text closes it; only then is its markup split into runs. Once the text is read, Check
 * goes over the finished topics, resolves the links, which may point forward, and puts a title
 * paragraph in front of each topic. The first failure writes its message and ends the parse.
 */
#include "tools/helpcompiler/helpsource.h"

#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

struct Parser {
    Parser(const std::string& name, HelpDocument* into, std::string* failure)
        : sourceName(name), document(into), error(failure) {}
    const std::string& sourceName;
    HelpDocument* document;
    std::string* error;
    int line = 0;
    HelpParagraph pending;
    std::string pendingText;
    bool hasPending = false;
    // The line where the pending paragraph began; errors in the lines joined to it are reported
    // there too.
    int pendingLine = 0;

    // Always returns false, so a caller can report and give up in one statement.
    bool Fail(int atLine, const std::string& what) {
        *error = sourceName + ":" + std::to_string(atLine) + ": " + what;
        return false;
    }

    HelpTopic* CurrentTopic() { return document->topics.empty() ? nullptr : &document->topics.back(); }

    // Splits inline markup into runs: **bold**, [[context]], [[context|text]].
    bool AddRuns(const std::string& text, HelpParagraph* paragraph) {
        bool bold = false;
        std::string plain;
        // Ends the run gathered so far with the bold state it was read in, so it must be called
        // before bold is toggled. Empty text gives no run.
        auto flush = [&]() {
            if (plain.empty()) return;
            HelpRun run;
            run.text = plain;
            run.bold = bold;
            paragraph->runs.push_back(run);
            plain.clear();
        };
        for (size_t i = 0; i < text.size();) {
            if (text.compare(i, 2, "**") == 0) {
                flush();
                bold = !bold;
                i += 2;
            } else if (text.compare(i, 2, "[[") == 0) {
                const size_t end = text.find("]]", i + 2);
                if (end == std::string::npos) return Fail(pendingLine, "a link without its closing ]]");
                flush();
                const std::string inside = text.substr(i + 2, end - i - 2);
                const size_t bar = inside.find('|');
                HelpRun run;
                run.link = inside.substr(0, bar);
                // [[albums|saving]] gives the link "albums" and the text "saving". Without a bar
                // the text stays empty until Check puts the target's title there. A link run is
                // not marked bold, even between ** marks.
                run.text = bar == std::string::npos ? std::string() : inside.substr(bar + 1);
                if (run.link.empty()) return Fail(pendingLine, "a link without a context name");
                paragraph->runs.push_back(run);
                i = end + 2;
            } else {
                plain += text[i++];
            }
        }
        if (bold) return Fail(pendingLine, "bold text without its closing **");
        flush();
        return true;
    }

    // Does nothing and succeeds when no paragraph is open, so Parse can call it before whatever
    // starts something new.
    bool FlushParagraph() {
        if (!hasPending) return true;
        hasPending = false;
        HelpTopic* topic = CurrentTopic();
        if (!topic) return Fail(pendingLine, "text before the first @topic");
        pending.line = pendingLine;
        if (!AddRuns(pendingText, &pending)) return false;
        topic->paragraphs.push_back(pending);
        return true;
    }

    // Overwrites the pending paragraph, so the caller must have flushed the one before.
    void StartParagraph(HelpParagraphKind kind, const std::string& text) {
        pending = HelpParagraph();
        pending.kind = kind;
        pendingText = text;
        pendingLine = line;
        hasPending = true;
    }

    bool Directive(const std::string& name, const std::string& value) {
        HelpTopic* topic = CurrentTopic();
        if (name == "helptitle") {
            document->title = value;
            return true;
        }
        if (name == "topic") {
            if (value.empty()) return Fail(line, "@topic without a context name");
            for (char c : value)
                if (!std::isalnum((unsigned char)c) && c != '_' && c != '.')
                    return Fail(line, "context name '" + value + "' may hold only 0-9, A-Z, a-z, _ and .");
            HelpTopic added;
            added.context = value;
            added.line = line;
            // This may move the topics and leave the pointer taken above dangling; the branch
            // returns without using it again.
            document->topics.push_back(added);
            return true;
        }
        if (!topic) return Fail(line, "@" + name + " before the first @topic");
        if (name == "title") {
            topic->title = value;
            return true;
        }
        if (name == "keywords") {
            std::istringstream stream(value);
            std::string keyword;
            // "albums; saving albums" gives two keywords. A doubled semicolon fails below, while
            // one at the very end adds no item, since getline stops there. A second @keywords line
            // adds to the first.
            while (std::getline(stream, keyword, ';')) {
                while (!keyword.empty() && keyword.front() == ' ') keyword.erase(0, 1);
                while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
                if (keyword.empty()) return Fail(line, "an empty keyword");
                topic->keywords.push_back(keyword);
            }
            return true;
        }
        return Fail(line, "unknown directive @" + name);
    }

    bool Check() {
        std::set<std::string> contexts;
        for (const HelpTopic& topic : document->topics) {
            // Upper-casing makes Albums and albums clash, since ContextHash gives both the same
            // value. The link search below is stricter and compares the case too.
            std::string folded;
            for (char c : topic.context) folded += (char)std::toupper((unsigned char)c);
            if (!contexts.insert(folded).second)
                return Fail(topic.line, "context name '" + topic.context + "' used twice");
            if (topic.title.empty()) return Fail(topic.line, "topic '" + topic.context + "' has no @title");
        }
        if (document->topics.empty()) return Fail(line, "no topics");
        if (document->title.empty()) return Fail(document->topics[0].line, "no @helptitle before the first topic");
        for (HelpTopic& topic : document->topics) {
            for (HelpParagraph& paragraph : topic.paragraphs)
                for (HelpRun& run : paragraph.runs) {
                    if (run.link.empty()) continue;
                    const HelpTopic* target = nullptr;
                    for (const HelpTopic& other : document->topics)
                        if (other.context == run.link) target = &other;
                    if (!target) return Fail(paragraph.line, "link to unknown context name '" + run.link + "'");
                    if (run.text.empty()) run.text = target->title;
                }
            HelpParagraph title;
            title.kind = HelpParagraphKind::Title;
            title.line = topic.line;
            HelpRun run;
            run.text = topic.title;
            title.runs.push_back(run);
            // Inserting shifts the paragraphs, so it waits until the loop holding references into
            // them is done.
            topic.paragraphs.insert(topic.paragraphs.begin(), title);
        }
        return true;
    }

    bool Parse(const std::string& text) {
        std::istringstream stream(text);
        std::string raw;
        while (std::getline(stream, raw)) {
            ++line;
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            // A comment line is skipped without closing the open paragraph, so text goes on across
            // it. A "##" not followed by a space is a comment as well.
            if (!raw.empty() && raw[0] == '#' && raw.compare(0, 3, "## ") != 0) continue;
            // Leading blanks are kept, so the marks @, ## and - count only in the first column.
            std::string trimmed = raw;
            while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
            if (trimmed.empty()) {
                if (!FlushParagraph()) return false;
                continue;
            }
            if (trimmed[0] == '@') {
                if (!FlushParagraph()) return false;
                const size_t space = trimmed.find(' ');
                const std::string name = trimmed.substr(1, space == std::string::npos ? std::string::npos : space - 1);
                std::string value = space == std::string::npos ? std::string() : trimmed.substr(space + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                if (!Directive(name, value)) return false;
            } else if (trimmed.compare(0, 3, "## ") == 0) {
                if (!FlushParagraph()) return false;
                StartParagraph(HelpParagraphKind::Heading, trimmed.substr(3));
            } else if (trimmed.compare(0, 2, "- ") == 0) {
                if (!FlushParagraph()) return false;
                StartParagraph(HelpParagraphKind::Bullet, trimmed.substr(2));
            } else if (hasPending && (pending.kind == HelpParagraphKind::Text ||
                                      (pending.kind == HelpParagraphKind::Bullet && raw.compare(0, 2, "  ") == 0))) {
                // A text paragraph takes any further plain line, a bullet only one indented by two
                // spaces, and a heading none. The indent gives way to a single space.
                size_t start = 0;
                while (start < trimmed.size() && trimmed[start] == ' ') ++start;
                pendingText += " " + trimmed.substr(start);
            } else {
                if (!FlushParagraph()) return false;
                StartParagraph(HelpParagraphKind::Text, trimmed);
            }
        }
        if (!FlushParagraph()) return false;
        return Check();
    }
};

}  // namespace

// The document is cleared first and keeps the topics read so far after a failure, so use it only
// when the result is true. *error is written only on failure.
bool ParseHelpSource(const std::string& text, const std::string& sourceName, HelpDocument* document,
                     std::string* error) {
    *document = HelpDocument();
    Parser parser(sourceName, document, error);
    return parser.Parse(text);
}
