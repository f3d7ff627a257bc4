// Native private-profile files: lookups, defaults, buffer limits, numbers,
// and writes that touch only the line they concern.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Every test works on a test.ini of its own, in a scratch directory named after the test, so tests
// don't see each other's files.
class PlatformProfile : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::path(THUMBKP_BINARY_DIR) / "test-scratch" / "platform-profile" /
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Removes what an interrupted run may have left, since some tests rely on the file being
        // absent or count the files.
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        path_ = (directory_ / "test.ini").string();
    }
    void TearDown() override { fs::remove_all(directory_); }

    // Binary mode writes line ends exactly as given, which the byte-for-byte comparisons need.
    // Opening the stream also truncates the earlier content.
    void WriteText(const std::string& text) {
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }
    std::string ReadText() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    std::string Get(const char* section, const char* key, const char* defaultText = "<none>", DWORD size = 256) {
        char buffer[256];
        const DWORD count = GetPrivateProfileStringA(section, key, defaultText, buffer, size, path_.c_str());
        EXPECT_EQ(count, std::string(buffer).size());
        return buffer;
    }
    // Adds one for each regular file, which exposes a temporary file left beside the ini file.
    size_t FilesInDirectory() const {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(directory_)) count += entry.is_regular_file();
        return count;
    }

    fs::path directory_;
    std::string path_;
};

// Holds the awkward forms the lookups must cope with: blanks around names and values, paired and
// unpaired quotes, an empty value, a commented key and numbers with trailing letters. The write
// tests search it for exact pieces, so a change here must be matched in their tables.
const char* const sample =
    "; settings\r\n"
    "[Frame]\r\n"
    "Left=10\r\n"
    "  Top =  20  \r\n"
    "\r\n"
    "[ Album ]\r\n"
    "LastAlbum=\"C:\\ALBUMS\\ONE.ALB\"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    ";Left=commented\r\n"
    "\r\n"
    "[SlideShow]\r\n"
    "Seconds= 12abc\r\n"
    "Times=-5\r\n"
    "Word=abc\r\n";

TEST_F(PlatformProfile, LookupsIgnoreCaseBlanksAndMatchingQuotes) {
    WriteText(sample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Blanks are trimmed in the file and in the request, so " Top " finds the line "  Top =  20  "
    // and yields 20. Quotes go only as a pair, so Half keeps its single one. A commented line
    // can't be reached even by its literal name, and Left isn't found in Album just because Frame
    // has it.
    const Case cases[] = {
        {"Frame", "Left", "10"},
        {"FRAME", "left", "10"},
        {"frame", "Top", "20"},
        {"Frame", " Top ", "20"},
        {"Album", "LastAlbum", "C:\\ALBUMS\\ONE.ALB"},
        {"album", "single", "x"},
        {"Album", "Half", "\"open"},
        {"Album", "Empty", ""},
        {"Album", ";Left", "<none>"},
        {"Album", "Left", "<none>"},
        {"Frame", "Missing", "<none>"},
        {"Nowhere", "Left", "<none>"},
        {"SlideShow", "Seconds", "12abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(PlatformProfile, DefaultsForMissingFilesAndKeys) {
    EXPECT_EQ(Get("Frame", "Left", "640"), "640") << "no file at all";
    EXPECT_EQ(Get("Frame", "Left", nullptr), "") << "a null default is empty";
    // Only trailing blanks are cut from a default; the next check shows that leading ones stay.
    EXPECT_EQ(Get("Frame", "Left", "abc   "), "abc") << "trailing blanks of the default go";
    EXPECT_EQ(Get("Frame", "Left", "  abc"), "  abc");
    EXPECT_FALSE(fs::exists(path_)) << "reading creates nothing";
}

// One place is kept for the terminator: size 5 gives "abcd", and 9 is the smallest size that holds
// all eight letters. The cut applies to defaults too, so size 4 gives "def". Size 1 leaves room
// for the terminator only.
TEST_F(PlatformProfile, CopiesAtMostSizeLessOneCharacters) {
    WriteText("[A]\nKey=abcdefgh\n");
    EXPECT_EQ(Get("A", "Key", "", 5), "abcd");
    EXPECT_EQ(Get("A", "Key", "", 9), "abcdefgh");
    EXPECT_EQ(Get("A", "Missing", "defaulttext", 4), "def");
    EXPECT_EQ(Get("A", "Key", "", 1), "");
    char untouched[4] = {'z', 'z', 'z', 0};
    // Called directly because Get would read its buffer, which a size of 0 leaves unwritten.
    EXPECT_EQ(GetPrivateProfileStringA("A", "Key", "", untouched, 0, path_.c_str()), 0u);
    EXPECT_EQ(untouched[0], 'z') << "a zero-sized buffer is left alone";
}

TEST_F(PlatformProfile, NullSectionOrKeyListsNames) {
    WriteText(sample);
    char buffer[256];
    DWORD count = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, path_.c_str());
    // Each name ends in a null that is counted, while the extra null closing the list is not: 6 +
    // 6 + 10 = 22. The explicit length is needed because a plain string would stop at the first
    // null.
    EXPECT_EQ(std::string(buffer, count), std::string("Frame\0Album\0SlideShow\0", 22));
    count = GetPrivateProfileStringA("frame", nullptr, "", buffer, sizeof buffer, path_.c_str());
    EXPECT_EQ(std::string(buffer, count), std::string("Left\0Top\0", 9));
    // Of 8 bytes two are reserved for terminators, so 6 characters of the list remain: "Frame" and
    // its null. The count is therefore size less two, which tells a caller that the list was cut.
    count = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 8, path_.c_str());
    EXPECT_EQ(count, 6u) << "a list that doesn't fit ends in two terminators";
    EXPECT_EQ(std::string(buffer, 8), std::string("Frame\0\0\0", 8));
}

TEST_F(PlatformProfile, IntegersTakeTheLeadingDigits) {
    WriteText(sample);
    struct Case {
        const char* section;
        const char* key;
        int defaultValue;
        UINT expected;
    };
    // A value without leading digits counts as 0, so Word doesn't fall back to 7, but an empty
    // value does give its default of 9. Negative numbers come back as UINT, so -5 is 4294967291
    // with 32 bits.
    const Case cases[] = {
        {"SlideShow", "Seconds", 5, 12},      {"SlideShow", "Times", 0, UINT(-5)},
        {"SlideShow", "Word", 7, 0},          {"SlideShow", "Missing", 7, 7},
        {"Frame", "Top", 0, 20},              {"Album", "Empty", 9, 9},
        {"Nowhere", "Seconds", -3, UINT(-3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntA(c.section, c.key, c.defaultValue, path_.c_str()), c.expected)
            << c.section << "/" << c.key;
}

TEST_F(PlatformProfile, FirstWriteCreatesTheFileWithCrLf) {
    ASSERT_TRUE(WritePrivateProfileStringA("Frame", "Left", "10", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Frame", "Top", "20", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Album", "LastAlbum", "a.alb", path_.c_str()));
    // A blank line separates a new section from the one before it, but none precedes the first
    // section of a new file.
    EXPECT_EQ(ReadText(), "[Frame]\r\nLeft=10\r\nTop=20\r\n\r\n[Album]\r\nLastAlbum=a.alb\r\n");
    EXPECT_EQ(Get("album", "lastalbum"), "a.alb");
    EXPECT_EQ(FilesInDirectory(), 1u) << "no temporary file is left behind";
}

TEST_F(PlatformProfile, WritesChangeOnlyTheirLine) {
    WriteText(sample);
    const std::string before = sample;
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        // Replacing the first occurrence of from by to in the sample must give the whole new file,
        // so a stray change elsewhere fails the row too. The piece must be long enough to be found
        // at the right place first.
        std::string from, to;  // the expected edit of the file
    };
    // A replaced line is written afresh with the stored spelling "Top", not the requested "top",
    // and loses its blanks. A new key goes below the section's last line, even a comment, but
    // above the blank line that follows. Deleting a section takes that blank line along.
    const Case cases[] = {
        {"replace keeps the stored key", "FRAME", "top", "99", "  Top =  20  \r\n", "Top=99\r\n"},
        {"new key after the section's last line", "Album", "Open", "C:\\", "Empty=\r\n;Left=commented\r\n",
         "Empty=\r\n;Left=commented\r\nOpen=C:\\\r\n"},
        {"new key in the last section", "SlideShow", "Change", "1", "Word=abc\r\n", "Word=abc\r\nChange=1\r\n"},
        {"new section at the end", "Editors", "Name1", "Paint", "Word=abc\r\n",
         "Word=abc\r\n\r\n[Editors]\r\nName1=Paint\r\n"},
        {"null value deletes the key", "Album", "Single", nullptr, "Single='x'\r\n", ""},
        {"null key deletes the section", "frame", nullptr, nullptr,
         "[Frame]\r\nLeft=10\r\n  Top =  20  \r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        // Restores the sample so that the rows don't build on each other's edits.
        WriteText(before);
        ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, path_.c_str())) << c.what;
        std::string expected = before;
        const size_t at = expected.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        expected.replace(at, c.from.size(), c.to);
        EXPECT_EQ(ReadText(), expected) << c.what;
    }
}

// Deleting something absent counts as success because the wanted state is already there. Writing
// the value that is already stored must also leave every byte as it was.
TEST_F(PlatformProfile, DeletingWhatIsNotThereChangesNothing) {
    WriteText(sample);
    EXPECT_TRUE(WritePrivateProfileStringA("Frame", "Nothing", nullptr, path_.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("Nothing", nullptr, nullptr, path_.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("Frame", "Left", "10", path_.c_str())) << "same value";
    EXPECT_EQ(ReadText(), sample);
}

// New lines take over the file's LF ends. The last line, y=2, has no newline, so one must be added
// before w=4, or the two would run together as one value.
TEST_F(PlatformProfile, LfFilesAndFilesWithoutAFinalNewlineStayConsistent) {
    WriteText("[A]\nx=1\n[B]\ny=2");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "z", "3", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("B", "w", "4", path_.c_str()));
    EXPECT_EQ(ReadText(), "[A]\nx=1\nz=3\n[B]\ny=2\nw=4\n");
    EXPECT_EQ(Get("b", "Y"), "2");
}

// These texts would be read back as something else: a line break in the value starts a new
// section, "a=b" would split at its first equals sign, and a bracket would end the section name
// early. Without a section there is no place to write. The file must stay as it was after the
// refusals.
TEST_F(PlatformProfile, TextsThatWouldBreakTheFileAreRefused) {
    WriteText(sample);
    EXPECT_FALSE(WritePrivateProfileStringA("Frame", "Left", "1\r\n[Evil]", path_.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("Frame", "a=b", "1", path_.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("Fr]ame", "Left", "1", path_.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "Left", "1", path_.c_str()));
    EXPECT_EQ(ReadText(), sample);
}

// Writing doesn't create missing directories. The count of 0 also shows that the failed attempt
// left no file in the parent directory.
TEST_F(PlatformProfile, AFailedWriteLeavesTheOldFileAlone) {
    const std::string inMissingDirectory = (directory_ / "absent" / "x.ini").string();
    EXPECT_FALSE(WritePrivateProfileStringA("A", "b", "c", inMissingDirectory.c_str()));
    EXPECT_FALSE(fs::exists(inMissingDirectory));
    EXPECT_EQ(FilesInDirectory(), 0u);
}

}  // namespace
