// Album text (Windows-1252) and UTF-8: every byte survives the round trip,
// the characters of 0x80 to 0x9F are the code page's own, and a character
// the code page has no byte for (or text that is not UTF-8) is refused.
#include <gtest/gtest.h>

#include <string>

#include "thumbkp/base/codepage.h"

namespace {

TEST(CodePage, EveryByteRoundTrips) {
    for (int byte = 1; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const std::string text(1, (char)byte);
        const std::string utf8 = Windows1252ToUtf8(text);
        EXPECT_EQ(utf8.size() == 1, byte < 0x80);
        std::string back = "stale";
        ASSERT_TRUE(Utf8ToWindows1252(utf8, &back));
        EXPECT_EQ(back, text);
    }
}

TEST(CodePage, CharactersOfTheHighBytes) {
    const struct {
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        {0x80, "\u20AC"}, {0x81, "\u0081"}, {0x82, "\u201A"}, {0x8A, "\u0160"}, {0x8C, "\u0152"},
        {0x8D, "\u008D"}, {0x8F, "\u008F"}, {0x90, "\u0090"}, {0x93, "\u201C"}, {0x99, "\u2122"},
        {0x9D, "\u009D"}, {0x9F, "\u0178"}, {0xA0, "\u00A0"}, {0xC9, "\u00C9"}, {0xDC, "\u00DC"},
        {0xE9, "\u00E9"}, {0xEF, "\u00EF"}, {0xFF, "\u00FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.byte);
        EXPECT_EQ(Windows1252ToUtf8(std::string(1, (char)c.byte)), c.utf8);
    }
    std::string text;
    ASSERT_TRUE(Utf8ToWindows1252("caf\u00E9 na\u00EFve \u00DCn\u00EF Dir", &text));
    EXPECT_EQ(text, "caf\xE9 na\xEFve \xDCn\xEF Dir");
}

TEST(CodePage, RefusesWhatTheCodePageCannotHold) {
    const char* const refused[] = {
        "\u03A9mega.bmp",           // Greek
        "a\u4E2D",                  // CJK
        "\xF0\x9F\x98\x80",         // beyond the basic plane
        "caf\xE9",                  // Windows-1252, not UTF-8
        "\xC3",                     // cut short
        "\xC0\xA9",                 // overlong
        "\xED\xA0\x80",             // a surrogate
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        std::string out = "stale";
        EXPECT_FALSE(Utf8ToWindows1252(text, &out));
        EXPECT_TRUE(out.empty());
    }
}

TEST(CodePage, NativeSystemTextIsUtf8) {
    std::string album;
    ASSERT_TRUE(AlbumTextFromSystem("\u00DCn\u00EF Dir", &album));
    EXPECT_EQ(album, "\xDCn\xEF Dir");
    EXPECT_EQ(SystemTextFromAlbum(album), "\u00DCn\u00EF Dir");
    EXPECT_FALSE(AlbumTextFromSystem("\u03A9mega.bmp", &album));
    std::string name;
    ASSERT_TRUE(SystemTextOfPath(PathFromSystemText("/tmp/na\u00EFve.bmp"), &name));
    EXPECT_EQ(name, "/tmp/na\u00EFve.bmp");
}

}  // namespace
