// The settings table through the system's own profile functions: what the
// Win32 program reads and writes in thumbkp.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shared/settingsfile.h"
#include "thumbkp/base/settings.h"

namespace {

// Runs the settings functions against a real ini file, so values pass through the system's profile
// functions in both directions. WriteFile puts raw text in the file and the reading functions are
// checked on it; the writing functions are checked by reading single values and the whole text
// back. The first test relies on the file at path_ not existing when it starts.
class SettingsOnWin32 : public SettingsFileTest {};

}  // namespace

TEST_F(SettingsOnWin32, DefaultsAndRulesThroughTheProfileFunctions) {
    EXPECT_EQ(ReadSettingInt(SETTING_SELECTION_BLUE), 255);
    EXPECT_EQ(ReadSettingInt(SETTING_SLIDESHOW_SECONDS), 5);
    EXPECT_EQ(ReadSettingInt(SETTING_SUBTYPE_TIF), 0);
    EXPECT_EQ(ReadSettingInt(SETTING_FRAME_RIGHT), 640);
    int size = 0;
    EXPECT_FALSE(ReadSettingIntIfPresent(SETTING_FRAME_SIZE, &size));
    // Reading falls back to the defaults without creating the file.
    EXPECT_FALSE(std::filesystem::exists(path_));

    // Bad values do not share one rule: Blue=300 reads as 0 and not as its default 255, Seconds=0
    // falls back to the default 5, SortBy=215 becomes 200 and Size=2 becomes 1.
    WriteFile("[ImageSelection]\r\nBlue=300\r\n[SlideShow]\r\nSeconds=0\r\n[Album]\r\nSortBy=215\r\n"
              "[Editors]\r\nName1=1\r\nName2=Paint\r\n[Frame]\r\nSize=2\r\n");
    EXPECT_EQ(ReadSettingInt(SETTING_SELECTION_BLUE), 0);
    EXPECT_EQ(ReadSettingInt(SETTING_SLIDESHOW_SECONDS), 5);
    EXPECT_EQ(ReadSettingInt(SETTING_ALBUM_SORT_BY), 200);
    char name[50];
    ReadSettingText(SETTING_EDITORS_NAME1, name, sizeof(name));
    EXPECT_STREQ(name, "");
    ReadSettingText(SETTING_EDITORS_NAME2, name, sizeof(name));
    EXPECT_STREQ(name, "Paint");
    EXPECT_TRUE(ReadSettingIntIfPresent(SETTING_FRAME_SIZE, &size));
    EXPECT_EQ(size, 1);
}

TEST_F(SettingsOnWin32, WritesCreateTheFileAndKeepTheOtherKeys) {
    ASSERT_TRUE(WriteSettingInt(SETTING_SLIDESHOW_SECONDS, 10));
    ASSERT_TRUE(std::filesystem::exists(path_));
    EXPECT_EQ(ReadSettingInt(SETTING_SLIDESHOW_SECONDS), 10);

    WriteFile("; Thumbkeep settings\r\n[Frame]\r\nLeft=10\r\n[ImageSelection]\r\nRed=1\r\nBlue=300\r\n"
              "[Unknown]\r\nKeep=this\r\n");
    ASSERT_TRUE(WriteSettingInt(SETTING_SELECTION_BLUE, 128));
    ASSERT_TRUE(RememberDirectory(SETTING_IMAGEFILE_COPY, "C:\\PHOTOS"));
    const std::string contents = ReadFile();
    for (const char* line : {"; Thumbkeep settings", "Left=10", "Red=1", "Blue=128", "[Unknown]", "Keep=this",
                             "[ImageFile]", "Copy=C:\\PHOTOS"})
        EXPECT_NE(contents.find(line), std::string::npos) << line << " in\n" << contents;
    // The new value must replace the old line, not stand beside it as a second Blue.
    EXPECT_EQ(contents.find("Blue=300"), std::string::npos);
    EXPECT_EQ(ReadSettingInt(SETTING_FRAME_LEFT), 10);
    EXPECT_EQ(ReadSettingInt(SETTING_SELECTION_RED), 1);
}
