// ANSI string calls of the native build, with the Windows-1252 character set.
//
// lstrcmp and lstrcmpi compare the way the platform's user-default locale
// does for this character set, not byte by byte: symbols sort before digits
// and digits before letters; an accented letter sorts with its base letter
// and only then after it (e < \xE9 < f); hyphen and apostrophe count only
// when the strings are otherwise equal; case counts last, and for lstrcmpi
// not at all.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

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


// ---- collation --------------------------------------------------------------

// The sort weights of each character, the order of the user-default locale
// for this character set: primary (0 for characters that count only to break
// a tie: control characters, hyphens, apostrophe, soft hyphen), secondary
// (accents) and tertiary (case and the like).
struct Weight {
    unsigned char primary, secondary, tertiary;
};
static const Weight weights[256] = {
    {0,0,0}, {0,0,1}, {0,0,2}, {0,0,3}, {0,0,4}, {0,0,5}, {0,0,6}, {0,0,7},  // 00
    {0,0,8}, {3,0,0}, {4,0,0}, {5,0,0}, {6,0,0}, {7,0,0}, {0,0,9}, {0,0,10},  // 08
    {0,0,11}, {0,0,12}, {0,0,13}, {0,0,14}, {0,0,15}, {0,0,16}, {0,0,17}, {0,0,18},  // 10
    {0,0,19}, {0,0,20}, {0,0,21}, {0,0,22}, {0,0,23}, {0,0,24}, {0,0,25}, {0,0,26},  // 18
    {1,0,0}, {8,0,0}, {9,0,0}, {10,0,0}, {11,0,0}, {12,0,0}, {13,0,0}, {0,0,28},  // 20
    {14,0,0}, {15,0,0}, {16,0,0}, {55,0,0}, {17,0,0}, {0,0,29}, {18,0,0}, {19,0,0},  // 28
    {78,0,0}, {82,0,0}, {83,0,0}, {84,0,0}, {85,0,0}, {86,0,0}, {87,0,0}, {88,0,0},  // 30
    {89,0,0}, {90,0,0}, {20,0,0}, {21,0,0}, {56,0,0}, {57,0,0}, {58,0,0}, {22,0,0},  // 38
    {23,0,0}, {91,0,1}, {93,0,1}, {94,0,1}, {95,0,1}, {96,0,1}, {97,0,1}, {98,0,1},  // 40
    {99,0,1}, {100,0,1}, {101,0,1}, {102,0,1}, {103,0,1}, {104,0,1}, {105,0,1}, {106,0,1},  // 48
    {108,0,1}, {109,0,1}, {110,0,1}, {111,0,1}, {113,0,1}, {116,0,1}, {117,0,1}, {118,0,1},  // 50
    {119,0,1}, {120,0,1}, {121,0,1}, {24,0,0}, {25,0,0}, {26,0,0}, {27,0,0}, {28,0,0},  // 58
    {29,0,0}, {91,0,0}, {93,0,0}, {94,0,0}, {95,0,0}, {96,0,0}, {97,0,0}, {98,0,0},  // 60
    {99,0,0}, {100,0,0}, {101,0,0}, {102,0,0}, {103,0,0}, {104,0,0}, {105,0,0}, {106,0,0},  // 68
    {108,0,0}, {109,0,0}, {110,0,0}, {111,0,0}, {113,0,0}, {116,0,0}, {117,0,0}, {118,0,0},  // 70
    {119,0,0}, {120,0,0}, {121,0,0}, {30,0,0}, {31,0,0}, {32,0,0}, {33,0,0}, {0,0,27},  // 78
    {54,0,0}, {77,0,0}, {44,0,0}, {97,1,0}, {47,0,0}, {72,0,0}, {73,0,0}, {74,0,0},  // 80
    {27,0,0}, {76,0,0}, {111,1,1}, {48,0,0}, {107,0,1}, {77,1,0}, {121,1,1}, {77,2,0},  // 88
    {77,3,0}, {42,0,0}, {43,0,0}, {45,0,0}, {46,0,0}, {75,0,0}, {0,0,30}, {0,0,31},  // 90
    {41,0,0}, {115,0,0}, {111,1,0}, {49,0,0}, {107,0,0}, {77,4,0}, {121,1,0}, {120,2,1},  // 98
    {2,0,0}, {34,0,0}, {50,0,0}, {51,0,0}, {52,0,0}, {53,0,0}, {35,0,0}, {64,0,0},  // A0
    {36,0,0}, {65,0,0}, {91,1,0}, {60,0,0}, {66,0,0}, {0,0,0}, {67,0,0}, {37,0,0},  // A8
    {68,0,0}, {59,0,0}, {83,0,1}, {84,0,1}, {38,0,0}, {69,0,0}, {70,0,0}, {71,0,0},  // B0
    {39,0,0}, {82,0,1}, {106,1,0}, {61,0,0}, {79,0,0}, {80,0,0}, {81,0,0}, {40,0,0},  // B8
    {91,3,1}, {91,2,1}, {91,4,1}, {91,6,1}, {91,5,1}, {91,7,1}, {92,0,1}, {94,1,1},  // C0
    {96,2,1}, {96,1,1}, {96,3,1}, {96,4,1}, {100,2,1}, {100,1,1}, {100,3,1}, {100,4,1},  // C8
    {95,1,1}, {105,1,1}, {106,3,1}, {106,2,1}, {106,4,1}, {106,6,1}, {106,5,1}, {62,0,0},  // D0
    {106,7,1}, {116,2,1}, {116,1,1}, {116,3,1}, {116,4,1}, {120,1,1}, {114,0,1}, {112,0,0},  // D8
    {91,3,0}, {91,2,0}, {91,4,0}, {91,6,0}, {91,5,0}, {91,7,0}, {92,0,0}, {94,1,0},  // E0
    {96,2,0}, {96,1,0}, {96,3,0}, {96,4,0}, {100,2,0}, {100,1,0}, {100,3,0}, {100,4,0},  // E8
    {95,1,0}, {105,1,0}, {106,3,0}, {106,2,0}, {106,4,0}, {106,6,0}, {106,5,0}, {63,0,0},  // F0
    {106,7,0}, {116,2,0}, {116,1,0}, {116,3,0}, {116,4,0}, {120,1,0}, {114,0,0}, {120,2,0},  // F8
};

// Ligatures and the like sort as the letters they stand for.
const char* ExpansionOf(unsigned char c) {
    switch (c) {
    case 0xE6: return "ae";
    case 0xC6: return "AE";
    case 0xDF: return "ss";
    case 0xFE: return "th";
    case 0xDE: return "TH";
    case 0x9C: return "oe";
    case 0x8C: return "OE";
    case 0x99: return "tm";
    default: return nullptr;
    }
}

// Walks a string as collation elements, skipping (and remembering) the
// characters without a primary weight.
class Elements {
public:
    Elements(const char* text, bool foldCase)
        : text_(reinterpret_cast<const unsigned char*>(text)), foldCase_(foldCase) {}

    bool Next(Weight& weight) {
        for (;;) {
            if (pending_ && *pending_) {
                weight = weights[static_cast<unsigned char>(*pending_++)];
                return true;
            }
            pending_ = nullptr;
            const unsigned char c = foldCase_ ? LowerOf(*text_) : *text_;
            if (!c) return false;
            ++text_;
            if (const char* expansion = ExpansionOf(c)) {
                pending_ = expansion;
                continue;
            }
            weight = weights[c];
            if (weight.primary == 0) {
                ignorables_.push_back(weight.tertiary);
                continue;
            }
            return true;
        }
    }
    // The tie-breaking characters met so far, by their order.
    const std::vector<unsigned char>& Ignorables() const { return ignorables_; }

private:
    const unsigned char* text_;
    bool foldCase_;
    const char* pending_ = nullptr;
    std::vector<unsigned char> ignorables_;
};

enum class Level { primary, secondary, tertiary };

// Compares two strings at one level; at the primary level a string that is
// a prefix of the other sorts first. Collects the ignorable characters.
// With foldCase, letters are compared as lower case.
int CompareLevel(const char* a, const char* b, Level level, bool foldCase, std::vector<unsigned char>* ignorablesA,
                 std::vector<unsigned char>* ignorablesB) {
    Elements x(a, foldCase), y(b, foldCase);
    for (;;) {
        Weight wx = {}, wy = {};
        const bool moreX = x.Next(wx);
        const bool moreY = y.Next(wy);
        if (!moreX || !moreY) {
            if (ignorablesA) {
                while (x.Next(wx)) {}
                while (y.Next(wy)) {}
                *ignorablesA = x.Ignorables();
                *ignorablesB = y.Ignorables();
            }
            if (moreX == moreY) return 0;
            return moreX ? 1 : -1;
        }
        int difference = 0;
        if (level == Level::primary) difference = wx.primary - wy.primary;
        else if (level == Level::secondary) difference = wx.secondary - wy.secondary;
        else difference = wx.tertiary - wy.tertiary;
        if (difference) return difference < 0 ? -1 : 1;
    }
}

// Compares level by level: letters, accents, then case and other variants
// (case only when it matters), then the tie-breaking characters. Like the platform, texts that differ
// only in ways the levels don't see compare equal ("\xDF" and "ss").
int Collate(const char* a, const char* b, bool caseMatters) {
    if (!a && !b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    std::vector<unsigned char> ignorablesA, ignorablesB;
    if (int order = CompareLevel(a, b, Level::primary, false, &ignorablesA, &ignorablesB)) return order;
    if (int order = CompareLevel(a, b, Level::secondary, false, nullptr, nullptr)) return order;
    // Ignoring case still tells "1" from a superscript one.
    if (int order = CompareLevel(a, b, Level::tertiary, !caseMatters, nullptr, nullptr)) return order;
    if (ignorablesA.size() != ignorablesB.size()) return ignorablesA.size() < ignorablesB.size() ? -1 : 1;
    for (size_t i = 0; i < ignorablesA.size(); ++i)
        if (ignorablesA[i] != ignorablesB[i]) return ignorablesA[i] < ignorablesB[i] ? -1 : 1;
    return 0;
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

// Writes one field: blanks or zeros up to the width, the sign, precision
// zeros and the text. A "0x" prefix stands outside the width, as on the
// platform.
void PutField(Output& out, const char* text, size_t length, const char* sign, const char* prefix, long width,
              bool left, bool zero, long precisionZeros) {
    const long padding = width - static_cast<long>(length + std::strlen(sign)) - precisionZeros;
    if (!left && !zero) out.Repeat(' ', padding);
    for (const char* p = prefix; *p; ++p) out.Put(*p);
    for (const char* p = sign; *p; ++p) out.Put(*p);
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
        ++p;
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
            PutField(out, &c, 1, "", "", width, left, zero, 0);
            break;
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text) text = "(null)";
            length = std::strlen(text);
            if (precision >= 0 && static_cast<size_t>(precision) < length) length = static_cast<size_t>(precision);
            PutField(out, text, length, "", "", width, left, zero, 0);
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
            char field[16];
            for (size_t i = 0; i < length; ++i) field[i] = digits[length - 1 - i];
            const char* sign = negative ? "-" : "";
            const char* prefix = alternate && base == 16 && raw != 0 ? (*p == 'X' ? "0X" : "0x") : "";
            // The precision counts the sign too; the '0' flag still pads.
            const long shown = static_cast<long>(length + std::strlen(sign));
            const long precisionZeros = precision > shown ? precision - shown : 0;
            PutField(out, field, length, sign, prefix, width, left, zero, precisionZeros);
            break;
        }
        case 0:
            // A lone '%' at the end writes nothing.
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
