// Private-profile settings files of the native build: our own reader and
// writer of "[Section]" and "Key=value" lines with the platform's rules.
//
// - Sections and keys match without regard to case; blanks around section
//   names, keys and values don't count; a value in matching single or double
//   quotes is read without them. Lines starting with ';' are comments.
// - A write changes only the line it concerns: every other line, comment,
//   blank line and line ending stays byte for byte. A new key goes after the
//   last line of its section, a new section at the end of the file. A new
//   file gets CRLF line endings; an existing one keeps the ending it uses.
// - The file is rewritten through a temporary file in the same directory
//   that is renamed over it, so a failed write leaves the old file whole.
// - File names are paths; a relative one is taken from the current
//   directory (the platform would look in its own directory instead).
//
// Texts that would break the file's structure are refused: a line break in
// a section, key or value, '=' in a key, ']' in a section name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

struct Line {
    std::string text;    // without its line ending
    std::string ending;  // "\r\n", "\n", "\r" or "" for a last line without one
};

struct Document {
    std::vector<Line> lines;
    bool exists = false;
    std::string newline = "\r\n";
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

bool SameName(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ReadDocument(const char* fileName, Document& document) {
    document = Document();
    FILE* file = std::fopen(fileName, "rb");
    if (!file) return false;
    std::string content;
    char piece[10240];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) content.append(piece, got);
    std::fclose(file);
    document.exists = true;
    bool endingSeen = false;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = start;
        while (end < content.size() && content[end] != '\n' && content[end] != '\r') ++end;
        Line line{content.substr(start, end - start), ""};
        if (end < content.size()) {
            const size_t endingLength = (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ? 2 : 1;
            line.ending = content.substr(end, endingLength);
            end += endingLength;
            if (!endingSeen) {
                document.newline = line.ending;
                endingSeen = true;
            }
        }
        document.lines.push_back(line);
        start = end;
    }
    return true;
}

const char* PastByteOrderMark(const std::string& text, size_t index) {
    if (index == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) return text.c_str() + 3;
    return text.c_str();
}

// The section a header line names, or false for any other line.
bool LineSection(const Document& document, size_t index, std::string& name) {
    const char* text = PastByteOrderMark(document.lines[index].text, index);
    while (IsBlank(*text)) ++text;
    if (*text != '[') return false;
    const char* close = std::strchr(text + 1, ']');
    // Without the closing bracket the rest of the line is the name.
    name = Trim(close ? std::string(text + 1, close) : std::string(text + 1));
    return true;
}

// The key and value of a "key=value" line, or false for any other line.
bool LineKey(const Document& document, size_t index, std::string& key, std::string& value) {
    const char* text = PastByteOrderMark(document.lines[index].text, index);
    while (IsBlank(*text)) ++text;
    if (*text == ';' || *text == '[') return false;
    const char* equals = std::strchr(text, '=');
    if (!equals) return false;
    key = Trim(std::string(text, equals));
    value = Trim(std::string(equals + 1));
    return !key.empty();
}

struct SectionRange {
    size_t header;  // index of the header line
    size_t end;     // one past the section's last line
};

bool FindSection(const Document& document, const char* section, SectionRange& range) {
    std::string name;
    for (size_t i = 0; i < document.lines.size(); ++i) {
        if (!LineSection(document, i, name) || !SameName(name, section)) continue;
        range.header = i;
        range.end = i + 1;
        std::string other;
        while (range.end < document.lines.size() && !LineSection(document, range.end, other)) ++range.end;
        return true;
    }
    return false;
}

bool FindKey(const Document& document, const SectionRange& range, const char* key, size_t& index,
             std::string& storedKey, std::string& value) {
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (LineKey(document, i, storedKey, value) && SameName(storedKey, key)) {
            index = i;
            return true;
        }
    }
    return false;
}

std::string Unquoted(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

// Copies text into the caller's buffer: at most size - 1 characters and the
// terminator. Returns the count copied.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    const size_t count = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), count);
    buffer[count] = 0;
    return static_cast<DWORD>(count);
}

// Copies a list of names, each with its terminator and one more at the end.
// When they don't fit, as many characters as fit and two terminators.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    std::string joined;
    for (const std::string& name : names) {
        joined += name;
        joined += '\0';
    }
    if (joined.size() + 1 <= size) {
        std::memcpy(buffer, joined.data(), joined.size());
        buffer[joined.size()] = 0;
        return static_cast<DWORD>(joined.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, joined.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteDocument(const char* fileName, const Document& document) {
    std::string content;
    for (const Line& line : document.lines) content += line.text + line.ending;
    std::string pattern = DirectoryOf(fileName) + "/.profile-XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back(0);
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return false;
    // The new file gets the old one's permissions, or the usual ones.
    struct stat old = {};
    if (stat(fileName, &old) == 0) {
        fchmod(descriptor, old.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
    }
    bool written = true;
    for (size_t offset = 0; offset < content.size() && written;) {
        const ssize_t count = write(descriptor, content.data() + offset, content.size() - offset);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) written = false;
        else offset += static_cast<size_t>(count);
    }
    if (written && fsync(descriptor) != 0) written = false;
    if (close(descriptor) != 0) written = false;
    if (!written || std::rename(temporary.data(), fileName) != 0) {
        std::remove(temporary.data());
        return false;
    }
    return true;
}

// Gives the last line a line ending before lines are added after it.
void EndLastLine(Document& document) {
    if (!document.lines.empty() && document.lines.back().ending.empty())
        document.lines.back().ending = document.newline;
}

bool IsBlankLine(const Line& line) { return Trim(line.text).empty(); }

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    if (!fileName) return 0;
    Document document;
    const bool found = ReadDocument(fileName, document);
    if (!section) {
        std::vector<std::string> names;
        std::string name;
        for (size_t i = 0; found && i < document.lines.size(); ++i)
            if (LineSection(document, i, name)) names.push_back(name);
        return CopyList(names, buffer, size);
    }
    SectionRange range = {};
    const std::string sectionName = Trim(section);
    const bool sectionFound = found && FindSection(document, sectionName.c_str(), range);
    if (!key) {
        std::vector<std::string> keys;
        std::string storedKey, value;
        for (size_t i = range.header + 1; sectionFound && i < range.end; ++i)
            if (LineKey(document, i, storedKey, value)) keys.push_back(storedKey);
        return CopyList(keys, buffer, size);
    }
    std::string storedKey, value;
    size_t index = 0;
    if (sectionFound && FindKey(document, range, Trim(key).c_str(), index, storedKey, value))
        return CopyOut(Unquoted(value), buffer, size);
    // The default loses its trailing blanks, as on the platform.
    std::string fallback = defaultText ? defaultText : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
    return CopyOut(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key) return static_cast<UINT>(defaultValue);
    char text[64];
    // Long values only need their leading digits.
    if (GetPrivateProfileStringA(section, key, "", text, sizeof text, fileName) == 0)
        return static_cast<UINT>(defaultValue);
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    return negative ? 0u - value : value;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!fileName || !fileName[0]) return FALSE;
    // All three null asks to flush a cache; there is none.
    if (!section && !key && !value) return TRUE;
    if (!section || !section[0]) return FALSE;
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || std::strchr(section, ']') ||
        (key && std::strchr(key, '=')))
        return FALSE;
    if (key && Trim(key).empty()) return FALSE;
    const std::string sectionName = Trim(section);
    const std::string keyName = key ? Trim(key) : std::string();

    Document document;
    ReadDocument(fileName, document);
    SectionRange range = {};
    const bool sectionFound = FindSection(document, sectionName.c_str(), range);

    if (!key) {
        if (!sectionFound) return TRUE;
        document.lines.erase(document.lines.begin() + static_cast<long>(range.header),
                             document.lines.begin() + static_cast<long>(range.end));
        return WriteDocument(fileName, document);
    }
    std::string storedKey, storedValue;
    size_t index = 0;
    const bool keyFound = sectionFound && FindKey(document, range, keyName.c_str(), index, storedKey, storedValue);
    if (!value) {
        if (!keyFound) return TRUE;
        document.lines.erase(document.lines.begin() + static_cast<long>(index));
        return WriteDocument(fileName, document);
    }
    if (keyFound) {
        const std::string replacement = storedKey + "=" + value;
        if (document.lines[index].text == replacement) return TRUE;
        // Keep a byte-order mark that starts the file.
        const std::string mark = index == 0 && document.lines[0].text.compare(0, 3, "\xEF\xBB\xBF") == 0
                                     ? std::string("\xEF\xBB\xBF")
                                     : std::string();
        document.lines[index].text = mark + replacement;
        return WriteDocument(fileName, document);
    }
    const Line keyLine{keyName + "=" + value, document.newline};
    if (sectionFound) {
        // After the section's last line that isn't blank, so blank lines
        // before the next section stay where they are.
        size_t insertAt = range.end;
        while (insertAt > range.header + 1 && IsBlankLine(document.lines[insertAt - 1])) --insertAt;
        if (insertAt == document.lines.size()) EndLastLine(document);
        document.lines.insert(document.lines.begin() + static_cast<long>(insertAt), keyLine);
        return WriteDocument(fileName, document);
    }
    EndLastLine(document);
    if (!document.lines.empty() && !IsBlankLine(document.lines.back()))
        document.lines.push_back(Line{"", document.newline});
    document.lines.push_back(Line{"[" + sectionName + "]", document.newline});
    document.lines.push_back(keyLine);
    return WriteDocument(fileName, document);
}
