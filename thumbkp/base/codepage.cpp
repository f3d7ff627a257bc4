/*
 * Converts text between Windows-1252 and UTF-8 one character at a time, with a Unicode code point
 * in the middle. Towards the code page, NextCharacter decodes and ByteOf finds the byte, and
 * either can refuse the text; the way back through CharacterOf and AppendUtf8 has no failure. The
 * system-text functions come in two builds: Windows passes paths through wide strings and the ANSI
 * code page, the other uses these converters or takes the bytes as they are.
 */
#include "thumbkp/base/codepage.h"

#include "platform/platform.h"

namespace {

// The characters of bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
const char16_t HIGH_CONTROLS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char32_t CharacterOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return HIGH_CONTROLS[byte - 0x80];
    return byte;
}

// The byte of a character, or -1 when the code page has none.
int ByteOf(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return (int)character;
    // An undefined byte stands in the table as itself, so U+0081 gives 0x81, while U+0080 is not
    // in it and gives -1.
    for (int index = 0; index < 32; ++index)
        if (HIGH_CONTROLS[index] == character) return 0x80 + index;
    return -1;
}

// The next character of UTF-8 text at `at`, moving `at` past it; false for a
// malformed, overlong or surrogate sequence.
bool NextCharacter(std::string_view text, size_t& at, char32_t* character) {
    const unsigned char lead = (unsigned char)text[at];
    int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return false;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2 to 4. The bytes E2
    // 82 AC give 2, then 0x82, then 0x20AC, the euro sign.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int index = 1; index < length; ++index) {
        const unsigned char next = (unsigned char)text[at + index];
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    // The smallest value that needs each length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    static const char32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < SMALLEST[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    at += length;
    *character = value;
    return true;
}

void AppendUtf8(char32_t character, std::string& out) {
    if (character < 0x80) {
        out += (char)character;
    } else if (character < 0x800) {
        out += (char)(0xC0 | (character >> 6));
        out += (char)(0x80 | (character & 0x3F));
    } else {
        // Three bytes are enough, since no character from CharacterOf lies above U+FFFF.
        out += (char)(0xE0 | (character >> 12));
        out += (char)(0x80 | ((character >> 6) & 0x3F));
        out += (char)(0x80 | (character & 0x3F));
    }
}

}  // namespace

bool Utf8ToWindows1252(std::string_view utf8, std::string* out) {
    // Cleared before the input is read, so `utf8` must not view the string in `out`.
    out->clear();
    std::string text;
    text.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        char32_t character = 0;
        if (!NextCharacter(utf8, at, &character)) return false;
        const int byte = ByteOf(character);
        if (byte < 0) return false;
        text += (char)byte;
    }
    *out = std::move(text);
    return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text) AppendUtf8(CharacterOf((unsigned char)byte), out);
    return out;
}

#ifdef _WIN32

bool AlbumTextFromSystem(std::string_view text, std::string* out) {
    *out = std::string(text);
    return true;
}

std::string SystemTextFromAlbum(std::string_view text) { return std::string(text); }

std::filesystem::path PathFromSystemText(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::filesystem::path();
    std::wstring wide((size_t)length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    // The length counted the terminating null because -1 was passed; the path must not contain it.
    wide.resize((size_t)length - 1);
    return std::filesystem::path(wide);
}

bool SystemTextOfPath(const std::filesystem::path& path, std::string* out) {
    out->clear();
    const std::wstring& wide = path.native();
    // For an empty text the conversion returns 0, which the test below would take for a failure.
    if (wide.empty()) return true;
    BOOL lost = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a character could be swapped for a similar one without setting
    // `lost`, and the name would then mean another file.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), (int)wide.size(), nullptr, 0,
                                           nullptr, &lost);
    if (length <= 0 || lost) return false;
    std::string text((size_t)length, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), (int)wide.size(), text.data(), length, nullptr,
                        &lost);
    if (lost) return false;
    *out = std::move(text);
    return true;
}

#else

bool AlbumTextFromSystem(std::string_view text, std::string* out) { return Utf8ToWindows1252(text, out); }

std::string SystemTextFromAlbum(std::string_view text) { return Windows1252ToUtf8(text); }

std::filesystem::path PathFromSystemText(const char* text) { return std::filesystem::path(text); }

bool SystemTextOfPath(const std::filesystem::path& path, std::string* out) {
    *out = path.string();
    return true;
}

#endif
