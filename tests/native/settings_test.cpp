// The settings table and its readers and writers on a settings file of the
// test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shared/settingsfile.h"
#include "thumbkp/base/settings.h"

namespace {

// The two helpers look at the same file from opposite ends: one reads its raw lines with no
// settings code involved, the other goes through the production reader. A test that writes a
// setting can so tell what was stored from what the reader makes of it.
class Settings : public SettingsFileTest {
protected:
    // The file's lines without their line ends.
    std::vector<std::string> Lines() {
        // Binary mode keeps carriage returns as they stand on every platform, so the loop below
        // strips them itself and a comparison gives the same result for CRLF and LF files. A file
        // that cannot be opened yields an empty list, not a failure.
        std::ifstream file(path_, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // Returns the text after the reader's own rules, so a stored "1" for an editor comes back
    // empty. The buffer is larger than the 255 characters a path may hold, which leaves any cut
    // seen in a test to the reader and not to this helper.
    std::string Text(SettingKey key) {
        char buffer[512];
        ReadSettingText(key, buffer, sizeof(buffer));
        return buffer;
    }
};

}  // namespace

TEST_F(Settings, EveryKeyHasADefinition) {
    for (int key = 0; key < SETTING_COUNT; ++key) {
        const SettingDefinition& definition = SettingDefinitionOf(static_cast<SettingKey>(key));
        // These three must be ASSERTs: the code further down builds std::string objects from
        // section and key, which is undefined for a null pointer.
        ASSERT_NE(definition.section, nullptr) << key;
        ASSERT_NE(definition.key, nullptr) << key;
        ASSERT_NE(definition.defaultText, nullptr) << key;
        EXPECT_GT(definition.bufferSize, 0) << key;
        // Comparing with the earlier keys alone covers each pair once, and those have already
        // passed the null checks. Section and key must match together to count as a duplicate, so
        // two sections may use the same key name.
        for (int other = 0; other < key; ++other) {
            const SettingDefinition& earlier = SettingDefinitionOf(static_cast<SettingKey>(other));
            EXPECT_FALSE(std::string(earlier.section) == definition.section &&
                         std::string(earlier.key) == definition.key)
                << definition.section << " " << definition.key << " twice";
        }
    }
    // The size includes the terminating zero, so 4 leaves room for three digits. It limits what is
    // read as well: a longer stored number loses its last digits before it is converted.
    EXPECT_EQ(SettingDefinitionOf(SETTING_ALBUM_SORT_BY).bufferSize, 4);
    EXPECT_EQ(SettingDefinitionOf(SETTING_ALBUM_INPUT_METHOD).bufferSize, 5);
    EXPECT_EQ(SettingDefinitionOf(SETTING_ALBUM_PRINT_ALBUM_USING).bufferSize, 9);
    EXPECT_EQ(SettingDefinitionOf(SETTING_EDITORS_NAME3).bufferSize, 50);
    EXPECT_EQ(SettingDefinitionOf(SETTING_IMAGEFILE_CONVERT_DIR).bufferSize, 255);
    EXPECT_EQ(SettingDefinitionOf(SETTING_IMAGEFILE_CONVERT_TO).bufferSize, 14);
}

// With no file, each value comes from the definition's default text, and that text passes through
// the same conversion and range check as a stored one. A default outside its own range therefore
// does not reach the caller.
TEST_F(Settings, MissingFileGivesTheDefaults) {
    struct Case {
        SettingKey key;
        int value;
    };
    const Case numbers[] = {
        {SETTING_FRAME_LEFT, 0}, {SETTING_FRAME_TOP, 0}, {SETTING_FRAME_RIGHT, 640}, {SETTING_FRAME_BOTTOM, 480},
        {SETTING_SELECTION_RED, 0}, {SETTING_SELECTION_GREEN, 0}, {SETTING_SELECTION_BLUE, 255},
        {SETTING_SUBTYPE_BMP, 2}, {SETTING_SUBTYPE_DIB, 2}, {SETTING_SUBTYPE_IFF, 1}, {SETTING_SUBTYPE_LBM, 1},
        {SETTING_SUBTYPE_MAC, 0}, {SETTING_SUBTYPE_RLE, 0}, {SETTING_SUBTYPE_TGA, 0},
        {SETTING_SUBTYPE_TIF, 0},  // its default "2" is outside 0..1
        {SETTING_SUBTYPE_WPG, 0}, {SETTING_SETUP_LOAD_LAST, 0}, {SETTING_SETUP_UPDATE_ON_LOAD, 0},
        {SETTING_SETUP_REMOVE_ON_LOAD, 0}, {SETTING_SETUP_ERRORS_WHEN_LOADING, 0}, {SETTING_SETUP_VIEW_IMAGE, 111},
        {SETTING_ALBUM_SCAN_SUB_DIR, 0}, {SETTING_ALBUM_INPUT_METHOD, 100}, {SETTING_ALBUM_SORT_BY, 200},
        {SETTING_ALBUM_SORT_ORDER, 100}, {SETTING_ALBUM_PRINT_ALBUM_USING, 100}, {SETTING_IMAGE_TYPE, 0},
        {SETTING_IMAGEFILE_CONVERT_TO, 0}, {SETTING_SLIDESHOW_CHANGE, 0}, {SETTING_SLIDESHOW_SECONDS, 5},
        {SETTING_SLIDESHOW_TIMES, 0}, {SETTING_SLIDESHOW_ERR_MSG, 1}, {SETTING_SLIDESHOW_START_AT, 0},
        {SETTING_SAVING_PCX, 150}, {SETTING_SAVING_TIFF, 300}, {SETTING_SAVING_WPG, 75},
        {SETTING_IMAGE_MAX_MEGAPIXELS, 250},
    };
    for (const Case& c : numbers)
        EXPECT_EQ(ReadSettingInt(c.key), c.value)
            << SettingDefinitionOf(c.key).section << " " << SettingDefinitionOf(c.key).key;

    // Starting from -1 shows that the function sets the output to 0 even when it returns false; a
    // caller must go by the return value, as 0 here does not mean that a 0 was stored.
    int size = -1;
    EXPECT_FALSE(ReadSettingIntIfPresent(SETTING_FRAME_SIZE, &size)) << "keep the platform's show command";
    EXPECT_EQ(size, 0);

    const SettingKey texts[] = {
        SETTING_GENERAL_FILE1, SETTING_GENERAL_FILE4, SETTING_EDITORS_NAME1, SETTING_EDITORS_NAME4,
        SETTING_EDITORS_PROG1, SETTING_EDITORS_PROG4, SETTING_ALBUM_LAST_ALBUM, SETTING_ALBUM_OPEN,
        SETTING_ALBUM_SAVE, SETTING_ALBUM_SCAN_DIR, SETTING_IMAGE_OPEN, SETTING_IMAGEFILE_COPY,
        SETTING_IMAGEFILE_MOVE, SETTING_IMAGEFILE_CONVERT_DIR,
    };
    for (SettingKey key : texts) EXPECT_EQ(Text(key), "") << SettingDefinitionOf(key).key;
    // This check has to follow all the reads above, or it would prove nothing about them.
    EXPECT_FALSE(std::filesystem::exists(path_)) << "reading creates no file";
}

// The rules apply in a fixed order: the text is cut to the key's buffer, converted to a 16-bit
// number and only then checked against the range. "2051" for SortBy thus becomes 205 and is
// accepted, where a check of the full number would have given 200.
TEST_F(Settings, ReadersApplyTheRangeRules) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        SettingKey setting;
        int value;
    };
    // The value used for an out-of-range number belongs to the key and need not be its default:
    // Blue falls to 0 although its default is 255, and BMP to 0 although its default is 2, while
    // Seconds returns to its default 5. ScanSubDir is no range at all: 5 counts as 1 and -3 as 0.
    const Case cases[] = {
        {"ImageSelection", "Blue", "300", SETTING_SELECTION_BLUE, 0},
        {"ImageSelection", "Blue", "255", SETTING_SELECTION_BLUE, 255},
        {"ImageSelection", "Blue", "-1", SETTING_SELECTION_BLUE, 0},
        {"ImageSelection", "Blue", "65791", SETTING_SELECTION_BLUE, 255},  // 16 bits: 65536 + 255
        {"ImageSelection", "Red", "12abc", SETTING_SELECTION_RED, 12},
        {"ImageSelection", "Green", "green", SETTING_SELECTION_GREEN, 0},
        {"SlideShow", "Seconds", "0", SETTING_SLIDESHOW_SECONDS, 5},
        {"SlideShow", "Seconds", "1", SETTING_SLIDESHOW_SECONDS, 1},
        {"SlideShow", "Seconds", "60", SETTING_SLIDESHOW_SECONDS, 60},
        {"SlideShow", "Seconds", "61", SETTING_SLIDESHOW_SECONDS, 5},
        {"SlideShow", "Seconds", "", SETTING_SLIDESHOW_SECONDS, 5},
        {"SlideShow", "ErrMsg", "2", SETTING_SLIDESHOW_ERR_MSG, 1},
        {"SlideShow", "ErrMsg", "0", SETTING_SLIDESHOW_ERR_MSG, 0},
        {"SlideShow", "Times", "101", SETTING_SLIDESHOW_TIMES, 0},
        {"SlideShow", "Change", "2", SETTING_SLIDESHOW_CHANGE, 2},
        {"Album", "SortBy", "215", SETTING_ALBUM_SORT_BY, 200},
        {"Album", "SortBy", "209", SETTING_ALBUM_SORT_BY, 209},
        {"Album", "SortBy", "199", SETTING_ALBUM_SORT_BY, 200},
        {"Album", "SortBy", "2051", SETTING_ALBUM_SORT_BY, 205},  // a buffer of 4 holds 3 digits
        {"Album", "SortOrder", "101", SETTING_ALBUM_SORT_ORDER, 101},
        {"Album", "SortOrder", "1", SETTING_ALBUM_SORT_ORDER, 100},
        {"Album", "InputMethod", "102", SETTING_ALBUM_INPUT_METHOD, 100},
        {"Album", "ScanSubDir", "5", SETTING_ALBUM_SCAN_SUB_DIR, 1},
        {"Album", "ScanSubDir", "1", SETTING_ALBUM_SCAN_SUB_DIR, 1},
        {"Album", "ScanSubDir", "-3", SETTING_ALBUM_SCAN_SUB_DIR, 0},
        {"Album", "PrintAlbumUsing", "101", SETTING_ALBUM_PRINT_ALBUM_USING, 101},
        {"Album", "PrintAlbumUsing", "", SETTING_ALBUM_PRINT_ALBUM_USING, 100},
        {"Album", "ScanThreads", "", SETTING_ALBUM_SCAN_THREADS, 0},
        {"Album", "ScanThreads", "3", SETTING_ALBUM_SCAN_THREADS, 3},
        {"Album", "ScanThreads", "64", SETTING_ALBUM_SCAN_THREADS, 64},
        {"Album", "ScanThreads", "65", SETTING_ALBUM_SCAN_THREADS, 0},
        {"Album", "ScanThreads", "-1", SETTING_ALBUM_SCAN_THREADS, 0},
        {"GeneralSetup", "ViewImage", "110", SETTING_SETUP_VIEW_IMAGE, 110},
        {"GeneralSetup", "ViewImage", "112", SETTING_SETUP_VIEW_IMAGE, 111},
        {"GeneralSetup", "LoadLast", "1", SETTING_SETUP_LOAD_LAST, 1},
        {"GeneralSetup", "LoadLast", "7", SETTING_SETUP_LOAD_LAST, 0},
        {"SaveAsSubType", "TIF", "2", SETTING_SUBTYPE_TIF, 0},
        {"SaveAsSubType", "BMP", "2", SETTING_SUBTYPE_BMP, 2},
        {"SaveAsSubType", "BMP", "3", SETTING_SUBTYPE_BMP, 0},
        {"SaveAsSubType", "TGA", "7", SETTING_SUBTYPE_TGA, 0},
        {"Frame", "Left", "-5", SETTING_FRAME_LEFT, -5},
        {"Frame", "Right", "70000", SETTING_FRAME_RIGHT, 4464},
        {"Frame", "Size", "2", SETTING_FRAME_SIZE, 1},
        {"Frame", "Size", "3", SETTING_FRAME_SIZE, 3},
        {"Frame", "Size", "7", SETTING_FRAME_SIZE, 1},
        {"Frame", "Size", "0", SETTING_FRAME_SIZE, 1},
        {"SavingSetup", "TIFF", "600", SETTING_SAVING_TIFF, 600},
        {"Image", "MaxMegapixels", "1", SETTING_IMAGE_MAX_MEGAPIXELS, 1},
        {"Image", "MaxMegapixels", "4000", SETTING_IMAGE_MAX_MEGAPIXELS, 4000},
        {"Image", "MaxMegapixels", "0", SETTING_IMAGE_MAX_MEGAPIXELS, 250},
        {"Image", "MaxMegapixels", "4001", SETTING_IMAGE_MAX_MEGAPIXELS, 250},
        {"Image", "MaxMegapixels", "-20", SETTING_IMAGE_MAX_MEGAPIXELS, 250},
        {"Image", "MaxMegapixels", "", SETTING_IMAGE_MAX_MEGAPIXELS, 250},
    };
    for (const Case& c : cases) {
        // The file holds a single section and key, so a wrong result can come from no other
        // setting.
        WriteFile(std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
        EXPECT_EQ(ReadSettingInt(c.setting), c.value) << c.section << " " << c.key << "=" << c.stored;
    }

    WriteFile("[Frame]\r\nSize=2\r\n");
    // Begins at 0 so that the 1 expected below must have been written by the call. A present value
    // goes through the range rule here too, which turns 2 into 1.
    int size = 0;
    EXPECT_TRUE(ReadSettingIntIfPresent(SETTING_FRAME_SIZE, &size));
    EXPECT_EQ(size, 1);
    // A key with nothing behind the equals sign counts as absent, the same as a missing file.
    WriteFile("[Frame]\r\nSize=\r\n");
    EXPECT_FALSE(ReadSettingIntIfPresent(SETTING_FRAME_SIZE, &size));
}

TEST_F(Settings, TextRules) {
    WriteFile("[Editors]\r\nName1=1\r\nName2=Paint\r\nProg1=1\r\nProg2=C:\\PAINT\\PAINT.EXE\r\n"
              "[General]\r\nFile1=" + std::string(300, 'a') + "\r\n[Album]\r\nOpen=C:\\ALBUMS\r\n");
    EXPECT_EQ(Text(SETTING_EDITORS_NAME1), "") << "\"1\" counts as not defined";
    EXPECT_EQ(Text(SETTING_EDITORS_NAME2), "Paint");
    EXPECT_EQ(Text(SETTING_EDITORS_PROG1), "");
    EXPECT_EQ(Text(SETTING_EDITORS_PROG2), "C:\\PAINT\\PAINT.EXE");
    EXPECT_EQ(Text(SETTING_EDITORS_NAME3), "") << "missing: the default \"1\"";
    EXPECT_EQ(Text(SETTING_GENERAL_FILE1), std::string(255, 'a')) << "paths hold 255 characters";
    EXPECT_EQ(Text(SETTING_ALBUM_OPEN), "C:\\ALBUMS");

    char small[6];
    // Six bytes hold five characters and the terminating zero. The result is the length copied, 5,
    // and not the full 9 of "C:\ALBUMS", so it cannot be used to find the size needed.
    EXPECT_EQ(ReadSettingText(SETTING_ALBUM_OPEN, small, sizeof(small)), 5u);
    EXPECT_STREQ(small, "C:\\AL");

    // An emptied editor is written back as "1".
    ASSERT_TRUE(WriteSettingText(SETTING_EDITORS_NAME2, ""));
    // Reading back gives an empty text whether the line holds "1", holds nothing or is gone, so
    // the raw lines are searched as well.
    EXPECT_EQ(Text(SETTING_EDITORS_NAME2), "");
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Name2=1"), lines.end());
}

// Leading blanks and a sign are taken, and conversion ends at the first character that is no
// digit, with 0 when there were none. Larger numbers keep their low 16 bits as a signed value:
// 32768 turns into -32768, and 70000 - 65536 leaves 4464.
TEST_F(Settings, TextToNumberAsTheRunTimeLibraryDoes) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"", 0}, {"abc", 0}, {"42", 42}, {"  -12abc", -12}, {"+7", 7}, {"-", 0},
        {"32767", 32767}, {"32768", -32768}, {"70000", 4464}, {"4 2", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingTextToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(Settings, FirstWriteCreatesTheFile) {
    ASSERT_FALSE(std::filesystem::exists(path_));
    ASSERT_TRUE(WriteSettingInt(SETTING_SLIDESHOW_SECONDS, 10));
    ASSERT_TRUE(std::filesystem::exists(path_));
    // Compares the whole file, so a write that also stored defaults for other keys would fail
    // here.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[SlideShow]", "Seconds=10"}));
    EXPECT_EQ(ReadSettingInt(SETTING_SLIDESHOW_SECONDS), 10);
    ASSERT_TRUE(WriteSettingText(SETTING_ALBUM_LAST_ALBUM, "C:\\ALBUMS\\HOLIDAY.ALB"));
    EXPECT_EQ(Text(SETTING_ALBUM_LAST_ALBUM), "C:\\ALBUMS\\HOLIDAY.ALB");
    // Read again because the write in between added a different section, which must not disturb
    // the first one.
    EXPECT_EQ(ReadSettingInt(SETTING_SLIDESHOW_SECONDS), 10);
}

TEST_F(Settings, WriteLeavesEveryOtherLineAlone) {
    // The lines are chosen to be easy to damage: a comment, blanks around an equals sign, an empty
    // line, and a section and key the settings table need not know. Blue stands between Red and
    // Green, so removing it and adding it at the section's end would show up as a changed order.
    const std::vector<std::string> before = {
        "; Thumbkeep settings",
        "[Frame]",
        "Left=10",
        "Top = 20",
        "",
        "[ImageSelection]",
        "Red=1",
        "Blue=300",
        "Green=2",
        "[Unknown]",
        "Keep=this",
        "[Album]",
        "LastAlbum=C:\\A.ALB",
    };
    std::string contents;
    for (const std::string& line : before) contents += line + "\r\n";
    WriteFile(contents);

    ASSERT_TRUE(WriteSettingInt(SETTING_SELECTION_BLUE, 128));
    std::vector<std::string> expected = before;
    // Index 7 is the "Blue=300" line, counted from the comment at 0. The old value is out of
    // range, which does not stop it from being replaced in place.
    expected[7] = "Blue=128";
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(ReadSettingInt(SETTING_SELECTION_BLUE), 128);
    // The reader accepts the blanks in "Top = 20", and the write to another section has kept them.
    EXPECT_EQ(ReadSettingInt(SETTING_FRAME_TOP), 20);
}

TEST_F(Settings, RememberedDirectoriesOnFixedDisks) {
    // The native platform knows fixed disks only.
    EXPECT_TRUE(IsRememberableDirectory("C:\\PHOTOS"));
    EXPECT_TRUE(IsRememberableDirectory("/tmp"));
    EXPECT_FALSE(IsRememberableDirectory(""));
    ASSERT_TRUE(RememberDirectory(SETTING_IMAGEFILE_COPY, "C:\\PHOTOS"));
    EXPECT_EQ(Text(SETTING_IMAGEFILE_COPY), "C:\\PHOTOS");
}
