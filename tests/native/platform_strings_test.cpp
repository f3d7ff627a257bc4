// Native ANSI string calls: collation order, copying, case conversion of
// Windows-1252 letters and wsprintf. The expected orders and formats are the
// platform's answers (as Wine's kernel32 and user32 give them).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

struct OrderCase {
    const char* a;
    const char* b;
    int ignoringCase;  // lstrcmpi
    int withCase;      // lstrcmp
};

// Each pair is also checked the other way round.
const OrderCase orderCases[] = {
    {"abc", "abc", 0, 0},
    {"abc", "ABC", 0, -1},      // lower case first when case counts
    {"a", "B", -1, -1},         // letters, not codes: 'B' < 'a' in bytes
    {"Zebra", "apple", 1, 1},
    {"ab", "abc", -1, -1},
    {"", "a", -1, -1},
    {"_a", "a", -1, -1},        // symbols before letters
    {"z_", "za", -1, -1},
    {"1", "a", -1, -1},         // digits before letters
    {"9", "A", -1, -1},
    {"!", "0", -1, -1},         // symbols before digits
    {"\xC9t\xE9", "\xE9T\xC9", 0, 1},  // Ete with accents, both cases
    {"e", "\xE9", -1, -1},      // e < e-acute < f
    {"\xE9", "f", -1, -1},
    {"\xE9z", "fa", -1, -1},
    {"\xC4pfel", "apfel", 1, 1},  // the accent decides after the letters
    {"\xC4pfel", "Apfelz", -1, -1},
    {"\xD8", "\xF8", 0, 1},
    {"\xDE", "\xFE", 0, 1},
    {"co-op", "coop", 1, 1},    // the hyphen counts only for a tie
    {"co-op", "cop", -1, -1},
    {"it's", "its", 1, 1},
    {"\xD7", "\xF7", -1, -1},   // multiplication and division signs are no letters
    {"\xD7", "a", -1, -1},
    {"\xE8", "\xE9", 1, 1},     // acute before grave
    {"\xAA", "a", 1, 1},        // the feminine ordinal is an accented a
    {"\xDF", "ss", 0, 0},       // ligatures are their letters
    {"\xDF", "st", -1, -1},
    {"\xC6", "ae", 0, 1},
    {"\xFE", "th", 0, 0},
    {"1", "\xB9", -1, -1},      // superscripts differ even without case
    {"a.txt", "a_txt", -1, -1},
    {"a\\b", "a/b", 1, 1},
    {"it's", "it-s", -1, -1},
};

TEST(PlatformStrings, CollationOrdersLikeTheUserLocale) {
    for (const OrderCase& c : orderCases) {
        EXPECT_EQ(Sign(lstrcmpiA(c.a, c.b)), c.ignoringCase) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(lstrcmpiA(c.b, c.a)), -c.ignoringCase) << c.b << " vs " << c.a;
        EXPECT_EQ(Sign(lstrcmpA(c.a, c.b)), c.withCase) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(lstrcmpA(c.b, c.a)), -c.withCase) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);
    EXPECT_LT(lstrcmpiA(nullptr, "a"), 0);
    EXPECT_GT(lstrcmpiA("a", nullptr), 0);
}

TEST(PlatformStrings, OrderIsConsistentOverAllCharacters) {
    // Every pair of one-byte strings compares the same both ways round, and
    // lstrcmpi sees the two cases of a letter as equal.
    for (int x = 1; x < 256; ++x) {
        for (int y = 1; y < 256; ++y) {
            const char a[2] = {static_cast<char>(x), 0};
            const char b[2] = {static_cast<char>(y), 0};
            ASSERT_EQ(Sign(lstrcmpA(a, b)), -Sign(lstrcmpA(b, a))) << x << " " << y;
            ASSERT_EQ(Sign(lstrcmpiA(a, b)), -Sign(lstrcmpiA(b, a))) << x << " " << y;
            if (lstrcmpA(a, b) == 0) {
                ASSERT_EQ(lstrcmpiA(a, b), 0) << x << " " << y;
            }
        }
        char lower[2] = {static_cast<char>(x), 0};
        const char original[2] = {static_cast<char>(x), 0};
        CharLowerA(lower);
        ASSERT_EQ(lstrcmpiA(original, lower), 0) << x;
    }
}

TEST(PlatformStrings, CaseConversionCoversTheLatinLetters) {
    char text[] = "Hello \xC0\xC9\xD6\xD7\xDE \xE0\xE9\xF6\xF7\xFE \xDF\x8A\x9A\xFF 123_";
    CharUpperA(text);
    EXPECT_STREQ(text, "HELLO \xC0\xC9\xD6\xD7\xDE \xC0\xC9\xD6\xF7\xDE \xDF\x8A\x8A\x9F 123_");
    CharLowerA(text);
    EXPECT_STREQ(text, "hello \xE0\xE9\xF6\xD7\xFE \xE0\xE9\xF6\xF7\xFE \xDF\x9A\x9A\xFF 123_");
    // A value below 0x10000 is one character, converted and returned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t('q')))), uintptr_t('Q'));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t(0xC9)))), uintptr_t(0xE9));
}

TEST(PlatformStrings, CopyingAndLengths) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(lstrcpynA(buffer, "abcdefghij", 5), buffer);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'x') << "nothing written past the terminator";
    lstrcpynA(buffer, "ab", 8);
    EXPECT_STREQ(buffer, "ab");
    lstrcpynA(buffer, "abc", 1);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'k';
    lstrcpynA(buffer, "abc", 0);
    EXPECT_EQ(buffer[0], 'k') << "a zero count writes nothing";
    EXPECT_EQ(lstrcpynA(nullptr, "a", 4), nullptr);

    EXPECT_STREQ(lstrcpyA(buffer, "abc"), "abc");
    EXPECT_STREQ(lstrcatA(buffer, "de"), "abcde");
    EXPECT_EQ(lstrlenA(buffer), 5);
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenA(""), 0);
}

TEST(PlatformStrings, WsprintfFormatsLikeThePlatform) {
    char buffer[1100];
    struct Case {
        std::string result;
        const char* expected;
    };
    auto format = [&](auto... args) {
        const int count = wsprintfA(buffer, args...);
        EXPECT_EQ(count, lstrlenA(buffer));
        return std::string(buffer);
    };
    const LONG minusFive = -5;
    const DWORD big = 4000000000u;
    const Case cases[] = {
        {format("%s - %d", "An undefined error has occured.", 1234), "An undefined error has occured. - 1234"},
        {format("%d|%i|%u", -42, 42, 42u), "-42|42|42"},
        {format("%ld|%lu|%li", minusFive, big, minusFive), "-5|4000000000|-5"},
        {format("%u", -1), "4294967295"},
        {format("%x|%X|%#x|%#X", 0xBEEFu, 0xBEEFu, 255u, 255u), "beef|BEEF|0xff|0XFF"},
        {format("[%5d][%-5d][%05d][%-05d]", 42, 42, 42, 42), "[   42][42   ][00042][42   ]"},
        {format("[%05d][%5s][%-5s][%.2s]", -42, "ab", "ab", "abcdef"), "[-0042][   ab][ab   ][ab]"},
        {format("[%.3d][%08lx]", 7, 0xABCDu), "[007][0000abcd]"},
        {format("%c%c%%", 'o', 'k'), "ok%"},
        {format("%s", static_cast<const char*>(nullptr)), "(null)"},
        {format("drive '%c'", 'A'), "drive 'A'"},
        {format("%d", -2147483647 - 1), "-2147483648"},
        {format("100%"), "100"},  // a lone '%' at the end writes nothing
        {format("[%#5x][%#05x]", 10u, 10u), "[    0xa][0x0000a]"},  // the prefix is outside the width
        {format("[%.0d][%5.3d][%-6.3d][%05.3d]", 0, 7, -7, 7), "[0][  007][-07   ][00007]"},
        {format("[%5c][%-3c]", 'x', 'y'), "[    x][y  ]"},
        {format("[%10.4s]", "abcdefgh"), "[      abcd]"},
        {format("%q%d", 5), "q5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected);

    // Output stops at 1023 characters and the terminator.
    const std::string longText(2000, 'y');
    EXPECT_EQ(wsprintfA(buffer, "%s", longText.c_str()), 1023);
    EXPECT_EQ(std::string(buffer), longText.substr(0, 1023));
}

TEST(PlatformStrings, TickCountDoesNotGoBack) {
    const DWORD first = GetTickCount();
    const DWORD second = GetTickCount();
    EXPECT_LE(second - first, 60000u);
}

}  // namespace
