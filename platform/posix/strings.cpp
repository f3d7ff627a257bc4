// ANSI string calls of the native build, with the Windows-1252 character set.
//
// lstrcmp and lstrcmpi compare the way the platform's user-default locale
// does for this character set, not byte by byte: symbols sort before digits
// and digits before letters; an accented letter sorts with its base letter
// and only then after it (e < é < f); hyphen and apostrophe count only when
// the strings are otherwise equal; case counts last, and lstrcmpi not at all.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace {

// ---- case -------------------------------------------------------------------

unsigned char LowerOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return c;
    }
}

unsigned char UpperOf(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;  // sharp s and micro have no single upper-case letter here
    }
}

bool IsUpperLetter(unsigned char c) { return LowerOf(c) != c; }

// ---- collation --------------------------------------------------------------

// Primary weights: 0 ignorable, then symbols (by code), digits, letters.
constexpr int symbolBase = 0x100;
constexpr int digitBase = 0x300;
constexpr int letterBase = 0x400;

// Base letter and accent of each Latin-1 letter from 0xC0 (lower-case forms
// are folded before the lookup). Two-letter forms expand.
struct LatinLetter {
    const char* base;
    int accent;
};

LatinLetter LatinOf(unsigned char lower) {
    switch (lower) {
    case 0xE0: return {"a", 1};
    case 0xE1: return {"a", 2};
    case 0xE2: return {"a", 3};
    case 0xE3: return {"a", 4};
    case 0xE4: return {"a", 5};
    case 0xE5: return {"a", 6};
    case 0xE6: return {"ae", 0};
    case 0xE7: return {"c", 7};
    case 0xE8: return {"e", 1};
    case 0xE9: return {"e", 2};
    case 0xEA: return {"e", 3};
    case 0xEB: return {"e", 5};
    case 0xEC: return {"i", 1};
    case 0xED: return {"i", 2};
    case 0xEE: return {"i", 3};
    case 0xEF: return {"i", 5};
    case 0xF0: return {"d", 8};
    case 0xF1: return {"n", 4};
    case 0xF2: return {"o", 1};
    case 0xF3: return {"o", 2};
    case 0xF4: return {"o", 3};
    case 0xF5: return {"o", 4};
    case 0xF6: return {"o", 5};
    case 0xF8: return {"o", 9};
    case 0xF9: return {"u", 1};
    case 0xFA: return {"u", 2};
    case 0xFB: return {"u", 3};
    case 0xFC: return {"u", 5};
    case 0xFD: return {"y", 2};
    case 0xFE: return {"th", 0};
    case 0xFF: return {"y", 5};
    case 0xDF: return {"ss", 0};
    case 0x9A: return {"s", 10};
    case 0x9C: return {"oe", 0};
    case 0x9E: return {"z", 10};
    default: return {nullptr, 0};
    }
}

// Walks a string as collation elements: primary weight, accent and case.
// Ignorable characters (hyphen, apostrophe, control characters) are skipped
// and counted. Two-letter forms give two elements.
class Elements {
public:
    explicit Elements(const char* text) : text_(reinterpret_cast<const unsigned char*>(text)) {}

    // The next element; false at the end of the string.
    bool Next(int& primary, int& accent, bool& upper) {
        for (;;) {
            if (pending_ && *pending_) {
                primary = letterBase + (*pending_++ - 'a') * 16;
                accent = pendingAccent_;
                upper = pendingUpper_;
                return true;
            }
            pending_ = nullptr;
            const unsigned char c = *text_;
            if (!c) return false;
            ++text_;
            const unsigned char lower = LowerOf(c);
            accent = 0;
            upper = IsUpperLetter(c);
            if (c == '-' || c == '\'' || c < 0x20 || c == 0x7F || c == 0xAD) {
                ++ignorables_;
                continue;
            }
            if (lower >= 'a' && lower <= 'z') {
                primary = letterBase + (lower - 'a') * 16;
            } else if (c >= '0' && c <= '9') {
                primary = digitBase + (c - '0');
            } else if (LatinLetter latin = LatinOf(lower); latin.base) {
                pending_ = latin.base;
                pendingAccent_ = latin.accent;
                pendingUpper_ = upper;
                continue;
            } else {
                primary = symbolBase + c;
                upper = false;
            }
            return true;
        }
    }
    size_t Ignorables() const { return ignorables_; }

private:
    const unsigned char* text_;
    const char* pending_ = nullptr;
    int pendingAccent_ = 0;
    bool pendingUpper_ = false;
    size_t ignorables_ = 0;
};

enum class Level { primary, accent, letterCase };

// Compares two strings at one level; at the primary level a string that is
// a prefix of the other sorts first.
int CompareLevel(const char* a, const char* b, Level level, size_t* ignorablesA, size_t* ignorablesB) {
    Elements x(a), y(b);
    for (;;) {
        int primaryX = 0, accentX = 0, primaryY = 0, accentY = 0;
        bool upperX = false, upperY = false;
        const bool moreX = x.Next(primaryX, accentX, upperX);
        const bool moreY = y.Next(primaryY, accentY, upperY);
        if (!moreX || !moreY) {
            if (ignorablesA) {
                while (x.Next(primaryX, accentX, upperX)) {}
                while (y.Next(primaryY, accentY, upperY)) {}
                *ignorablesA = x.Ignorables();
                *ignorablesB = y.Ignorables();
            }
            if (moreX == moreY) return 0;
            return moreX ? 1 : -1;
        }
        int difference = 0;
        if (level == Level::primary) difference = primaryX - primaryY;
        else if (level == Level::accent) difference = accentX - accentY;
        else difference = static_cast<int>(upperX) - static_cast<int>(upperY);  // lower case first
        if (difference) return difference < 0 ? -1 : 1;
    }
}

// Compares level by level: letters, accents, then (when caseMatters) case,
// then the ignorable characters, and as the last word the bytes themselves.
int Collate(const char* a, const char* b, bool caseMatters) {
    if (!a && !b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    size_t ignorablesA = 0, ignorablesB = 0;
    if (int order = CompareLevel(a, b, Level::primary, &ignorablesA, &ignorablesB)) return order;
    if (int order = CompareLevel(a, b, Level::accent, nullptr, nullptr)) return order;
    if (caseMatters)
        if (int order = CompareLevel(a, b, Level::letterCase, nullptr, nullptr)) return order;
    if (ignorablesA != ignorablesB) return ignorablesA < ignorablesB ? -1 : 1;
    // Equal by every rule: the folded (or plain) bytes decide, so that only
    // truly equal strings compare equal.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        const unsigned char cx = caseMatters ? *x : LowerOf(*x);
        const unsigned char cy = caseMatters ? *y : LowerOf(*y);
        if (cx != cy) return cx < cy ? -1 : 1;
        if (!cx) return 0;
    }
}

// ---- wsprintf ---------------------------------------------------------------

constexpr size_t formatLimit = 1024;  // the platform's buffer limit, terminator included

struct Output {
    char* buffer;
    size_t length = 0;
    void Put(char c) {
        if (length + 1 < formatLimit) buffer[length++] = c;
    }
    void Repeat(char c, long times) {
        for (long i = 0; i < times; ++i) Put(c);
    }
};

void PutField(Output& out, const char* text, size_t length, const char* prefix, long width, bool left,
              bool zero, long precisionZeros) {
    const size_t prefixLength = std::strlen(prefix);
    const long padding = width - static_cast<long>(length + prefixLength) - precisionZeros;
    if (!left && !zero) out.Repeat(' ', padding);
    for (size_t i = 0; i < prefixLength; ++i) out.Put(prefix[i]);
    if (!left && zero) out.Repeat('0', padding);
    out.Repeat('0', precisionZeros);
    for (size_t i = 0; i < length; ++i) out.Put(text[i]);
    if (left) out.Repeat(' ', padding);
}

}  // namespace

// ---- comparison and copying ------------------------------------------------

int lstrcmpiA(LPCSTR a, LPCSTR b) { return Collate(a, b, false); }

int lstrcmpA(LPCSTR a, LPCSTR b) { return Collate(a, b, true); }

int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
    if (!dst || !src) return nullptr;
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
}

LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxChars) {
    if (!dst || !src) return nullptr;
    if (maxChars <= 0) return dst;
    int i = 0;
    for (; i < maxChars - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
    if (!dst || !src) return nullptr;
    std::memmove(dst + std::strlen(dst), src, std::strlen(src) + 1);
    return dst;
}

// Like the platform, a "pointer" below 0x10000 is one character to convert.
LPSTR CharLowerA(LPSTR s) {
    if (reinterpret_cast<uintptr_t>(s) < 0x10000)
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(LowerOf(static_cast<unsigned char>(reinterpret_cast<uintptr_t>(s)))));
    for (char* p = s; *p; ++p) *p = static_cast<char>(LowerOf(static_cast<unsigned char>(*p)));
    return s;
}

LPSTR CharUpperA(LPSTR s) {
    if (reinterpret_cast<uintptr_t>(s) < 0x10000)
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(UpperOf(static_cast<unsigned char>(reinterpret_cast<uintptr_t>(s)))));
    for (char* p = s; *p; ++p) *p = static_cast<char>(UpperOf(static_cast<unsigned char>(*p)));
    return s;
}

// ---- formatting -------------------------------------------------------------

// The platform's wsprintf: %c %d %i %u %x %X %s and %%, with the flags '-',
// '0' and '#', a width, a precision and the size prefixes 'l' and 'h'. There
// is no floating point. A long is 32 bits on the platform, so 'l' reads an
// int: the core passes LONG and DWORD values.
int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    if (!buffer) return 0;
    if (!format) {
        buffer[0] = 0;
        return 0;
    }
    va_list args;
    va_start(args, format);
    Output out{buffer};
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        const char* start = p++;
        bool left = false, zero = false, alternate = false;
        for (;; ++p) {
            if (*p == '-') left = true;
            else if (*p == '0') zero = true;
            else if (*p == '#') alternate = true;
            else break;
        }
        long width = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (width < 10000) width = width * 10 + (*p - '0');
        long precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                if (precision < 10000) precision = precision * 10 + (*p - '0');
        }
        while (*p == 'l' || *p == 'h') ++p;
        char digits[16];
        size_t length = 0;
        switch (*p) {
        case '%':
            out.Put('%');
            break;
        case 'c': {
            const char c = static_cast<char>(va_arg(args, int));
            PutField(out, &c, 1, "", width, left, zero, 0);
            break;
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text) text = "(null)";
            length = std::strlen(text);
            if (precision >= 0 && static_cast<size_t>(precision) < length) length = static_cast<size_t>(precision);
            PutField(out, text, length, "", width, left, zero, 0);
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            const bool isSigned = *p == 'd' || *p == 'i';
            const unsigned base = (*p == 'x' || *p == 'X') ? 16 : 10;
            const char* alphabet = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            const int raw = va_arg(args, int);
            const bool negative = isSigned && raw < 0;
            uint32_t value = negative ? 0u - static_cast<uint32_t>(raw) : static_cast<uint32_t>(raw);
            do {
                digits[length++] = alphabet[value % base];
                value /= base;
            } while (value);
            if (precision == 0 && raw == 0) length = 0;
            char field[16];
            for (size_t i = 0; i < length; ++i) field[i] = digits[length - 1 - i];
            const char* prefix = negative ? "-" : "";
            if (alternate && base == 16 && raw != 0) prefix = *p == 'X' ? "0X" : "0x";
            const long precisionZeros =
                precision > static_cast<long>(length) ? precision - static_cast<long>(length) : 0;
            // With a precision the '0' flag pads with blanks, as in C.
            PutField(out, field, length, prefix, width, left, zero && precision < 0, precisionZeros);
            break;
        }
        case 0:
            // A lone '%' at the end: written as it stands.
            for (const char* q = start; q < p; ++q) out.Put(*q);
            --p;
            break;
        default:
            // An unknown type letter is written as the letter itself.
            out.Put(*p);
            break;
        }
    }
    va_end(args);
    buffer[out.length] = 0;
    return static_cast<int>(out.length);
}

// ---- time -------------------------------------------------------------------

DWORD GetTickCount() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}
