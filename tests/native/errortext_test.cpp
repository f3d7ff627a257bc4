// The core's table of error texts: the same list as the library's string
// table, formatted as the library's message box shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "errbox16/errortext.h"

TEST(ErrorText, MessagesForATableOfCodes) {
    struct Case {
        ErrorCode code;
        const char* message;
    };
    const Case cases[] = {
        {1, "Permission denied."},
        {103, "The file type of this file is unknown."},
        {308, "This is not a valid KLP file."},
        {541,
         "This file does not contain a bitmap.\n\nA WPG file may contain either a bitmap or vector "
         "information.\n\nThis application will only read a WPG file that contains a bitmap.\n\n"},
        {3005, "The requested CD is not available for reading."},
        {4711, "An undefined error has occured. - 4711"},
        {305, "An undefined error has occured. - 305"},
        {0, "An undefined error has occured. - 0"},
        {65535, "An undefined error has occured. - 65535"},
        // Silent codes have no text; the box would not be shown at all.
        {102, "An undefined error has occured. - 102"},
    };
    for (const Case& c : cases) {
        char message[512];
        FormatErrorMessage(c.code, message, sizeof(message));
        EXPECT_STREQ(message, c.message) << c.code;
    }
}

// The search finds the text of every shown code of the list and nothing for
// any other code, silent ones included.
TEST(ErrorText, FindsEachListedTextAndNoOther) {
    struct Listed {
        ErrorCode code;
        const char* text;  // nullptr for a silent code
    };
    const Listed listed[] = {
#define ERROR_SHOWN(name, code, text) {name, text},
#define ERROR_SILENT(name, code) {name, nullptr},
#include "thumbkp/base/errorlist.inc"
#undef ERROR_SHOWN
#undef ERROR_SILENT
    };
    size_t next = 0;
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const char* expected = nullptr;
        if (next < std::size(listed) && listed[next].code == code) expected = listed[next++].text;
        if (expected == nullptr)
            EXPECT_EQ(ErrorText(static_cast<ErrorCode>(code)), nullptr) << code;
        else
            EXPECT_STREQ(ErrorText(static_cast<ErrorCode>(code)), expected) << code;
    }
    EXPECT_EQ(next, std::size(listed));
}

TEST(ErrorText, SilentCodesAreTheFourTheLibraryNeverShows) {
    for (ErrorCode code : {ErrorCode(100), ErrorCode(101), ErrorCode(102), ErrorCode(3006)}) {
        EXPECT_EQ(ErrorText(code), nullptr) << code;
        EXPECT_TRUE(IsSilentErrorCode(code)) << code;
    }
    int silent = 0;
    for (unsigned code = 0; code <= 0xFFFF; ++code)
        if (IsSilentErrorCode(static_cast<ErrorCode>(code))) ++silent;
    EXPECT_EQ(silent, 4);
}

TEST(ErrorText, LineFeedsAreSingleBytes) {
    const char* text = ErrorText(541);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(strlen(text), 169u);
    EXPECT_EQ(text[36], '\n');
    EXPECT_EQ(text[37], '\n');
}

TEST(ErrorText, MessagesAreCutAt511CharactersAndAtTheBuffer) {
    const std::string longText(700, 'x');
    char message[1024];
    memset(message, '?', sizeof(message));
    FormatErrorText(longText.c_str(), 1, message, sizeof(message));
    EXPECT_EQ(strlen(message), 511u);

    char small[10];
    FormatErrorMessage(4711, small, sizeof(small));
    EXPECT_STREQ(small, "An undefi");
    FormatErrorMessage(1, small, 1);
    EXPECT_STREQ(small, "");
}
