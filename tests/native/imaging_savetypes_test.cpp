// The save types: finding a type by number and by a file's extension, the
// sub-formats and the remembered defaults they share with the settings
// table, and the writer each type and sub-format calls.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/imagefixtures.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/iff.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"

TEST(SaveTypes, TypeOfAPathIsTheExtensionOfItsFileName) {
    struct Case {
        const char* path;
        int number;  // 0: no type
    };
    const Case cases[] = {
        {"photo.bmp", SAVE_TYPE_BMP},
        {"PHOTO.TIF", SAVE_TYPE_TIF},
        {"c:\\pictures\\Photo.Gif", SAVE_TYPE_GIF},
        {"/tmp/a.b/photo.rle", SAVE_TYPE_RLE},
        {"photo.tar.wpg", SAVE_TYPE_WPG},
        {"photo.jpeg", 0},
        {"photo.bm", 0},
        {"photo.", 0},
        {"photo", 0},
        // A dot in a directory is not the file's extension.
        {"/tmp/pictures.bmp/photo", 0},
        {"c:\\pictures.bmp\\photo", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        const SaveType* type = SaveTypeOfPath(c.path);
        EXPECT_EQ(type ? type->number : 0, c.number) << c.path;
    }
    EXPECT_EQ(SaveTypeOfPath(nullptr), nullptr);
}

TEST(SaveTypes, NumbersOutsideTheListHaveNoType) {
    EXPECT_EQ(FindSaveType(0), nullptr);
    EXPECT_EQ(FindSaveType(SAVE_TYPE_COUNT + 1), nullptr);
    EXPECT_EQ(FindSaveType(-1), nullptr);
    ASSERT_NE(FindSaveType(SAVE_TYPE_WPG), nullptr);
    EXPECT_STREQ(FindSaveType(SAVE_TYPE_WPG)->listEntry, "WPG - WordPerfect");
}

TEST(SaveTypes, SubformatTexts) {
    struct Case {
        int number;
        int subformat;
        const char* text;  // nullptr: the type lacks it
    };
    const Case cases[] = {
        {SAVE_TYPE_GIF, 0, "None"},           {SAVE_TYPE_GIF, 1, nullptr},
        {SAVE_TYPE_BMP, 2, "Windows RLE Encoded"}, {SAVE_TYPE_BMP, 3, nullptr},
        {SAVE_TYPE_RLE, 1, "Windows"},        {SAVE_TYPE_RLE, 2, nullptr},
        {SAVE_TYPE_MAC, 0, "No Header"},      {SAVE_TYPE_TIF, -1, nullptr},
    };
    for (const Case& c : cases) {
        const SaveType& type = *FindSaveType(c.number);
        SCOPED_TRACE(std::string(type.listEntry) + " " + std::to_string(c.subformat));
        EXPECT_EQ(IsSaveSubformat(type, c.subformat), c.text != nullptr);
        const char* text = SaveSubformatText(type, c.subformat);
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr);
        else
            EXPECT_STREQ(text, c.text);
    }
}

// Each type with a choice remembers it under its extension's name in
// [SaveAsSubType], within the range of its sub-formats, and its default is
// what the program reads when the settings file has none.
TEST(SaveTypes, RememberedSubformatsAreTheSettingsTableKeys) {
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "thumbkp-savetypes-absent" / "thumbkp.ini";
    const std::string previous = SettingsPath();
    SetSettingsPath(missing.string().c_str());
    for (int number = 1; number <= SAVE_TYPE_COUNT; ++number) {
        const SaveType& type = *FindSaveType(number);
        SCOPED_TRACE(type.listEntry);
        if (SaveSubformatCount(type) == 0) {
            EXPECT_EQ(DefaultSaveSubformat(type), 0);
            continue;
        }
        const SettingDefinition& definition = SettingDefinitionOf(type.subformatSetting);
        EXPECT_STREQ(definition.section, "SaveAsSubType");
        std::string key = type.extension + 1;
        for (char& letter : key) letter = char(letter - 'a' + 'A');
        EXPECT_EQ(key, definition.key);
        EXPECT_EQ(definition.minimum, 0);
        EXPECT_EQ(definition.maximum, SaveSubformatCount(type) - 1);
        EXPECT_EQ(DefaultSaveSubformat(type), ReadSettingInt(type.subformatSetting));
        EXPECT_TRUE(IsSaveSubformat(type, DefaultSaveSubformat(type)));
    }
    EXPECT_EQ(DefaultSaveSubformat(*FindSaveType(SAVE_TYPE_TIF)), 0);
    EXPECT_EQ(DefaultSaveSubformat(*FindSaveType(SAVE_TYPE_BMP)), 2);
    SetSettingsPath(previous.c_str());
}

TEST(SaveTypes, DepthChangesThatWritersNeed) {
    struct Case {
        int number;
        int subformat;
        WORD bitCount;
        SaveDepthChange change;
    };
    const Case cases[] = {
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS_RLE, 1, SAVE_DEPTH_INCREASE_TO_16_COLORS},
        {SAVE_TYPE_DIB, BMP_SUBTYPE_WINDOWS_RLE, 24, SAVE_DEPTH_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_RLE, SAVE_RLE_WINDOWS, 1, SAVE_DEPTH_INCREASE_TO_16_COLORS},
        {SAVE_TYPE_RLE, SAVE_RLE_WINDOWS, 24, SAVE_DEPTH_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS_RLE, 4, SAVE_DEPTH_AS_IS},
        {SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS_RLE, 8, SAVE_DEPTH_AS_IS},
        {SAVE_TYPE_BMP, BMP_SUBTYPE_OS2, 1, SAVE_DEPTH_AS_IS},
        {SAVE_TYPE_DIB, BMP_SUBTYPE_WINDOWS, 24, SAVE_DEPTH_AS_IS},
        {SAVE_TYPE_RLE, SAVE_RLE_COMPUSERVE, 24, SAVE_DEPTH_AS_IS},
        {SAVE_TYPE_IFF, SAVE_IFF_COMPRESSED, 24, SAVE_DEPTH_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_LBM, SAVE_IFF_UNCOMPRESSED, 24, SAVE_DEPTH_DECREASE_TO_256_COLORS},
        {SAVE_TYPE_IFF, SAVE_IFF_UNCOMPRESSED, 1, SAVE_DEPTH_AS_IS},
        {SAVE_TYPE_LBM, SAVE_IFF_COMPRESSED, 8, SAVE_DEPTH_AS_IS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DepthChangeBeforeSave(c.number, c.subformat, c.bitCount), c.change)
            << c.number << " " << c.subformat << " " << c.bitCount;
}

class SaveImageFileTest : public ManagedHandleTest {};

// The direct writer call that a type and sub-format stands for; empty while
// the format has no writer here.
std::function<ErrorCode(const std::string&)> DirectWriteOf(int number, int subformat, ImageHandle image) {
    if (number == SAVE_TYPE_BMP || number == SAVE_TYPE_DIB)
        return [=](const std::string& path) { return WriteBmp(nullptr, path.c_str(), image, subformat); };
    if (number == SAVE_TYPE_RLE && subformat == SAVE_RLE_WINDOWS)
        return [=](const std::string& path) { return WriteBmp(nullptr, path.c_str(), image, BMP_SUBTYPE_WINDOWS_RLE); };
    if (number == SAVE_TYPE_IFF || number == SAVE_TYPE_LBM)
        return [=](const std::string& path) {
            return WriteIff(nullptr, path.c_str(), image, subformat == SAVE_IFF_COMPRESSED);
        };
    return {};
}

// Every type and sub-format either writes exactly what its writer writes or,
// while the format has no writer, refuses with 101 and leaves no file.
TEST_F(SaveImageFileTest, EachSubformatCallsItsWriterOrIsRefused) {
    ImageHandle image = MakeTestImage(
        21, 9, 8, [](int x, int y) -> uint32_t { return uint32_t((x / 4 + y) % 7); },
        [](int index) -> uint32_t { return uint32_t(index * 0x102030); });
    for (int number = 1; number <= SAVE_TYPE_COUNT; ++number) {
        const SaveType& type = *FindSaveType(number);
        for (int subformat = 0; IsSaveSubformat(type, subformat); ++subformat) {
            SCOPED_TRACE(std::string(type.listEntry) + " " + SaveSubformatText(type, subformat));
            const auto directWrite = DirectWriteOf(number, subformat, image);
            const std::string path = ScratchPath("saved" + std::string(type.extension));
            std::filesystem::remove(path);
            EXPECT_EQ(HasSaveWriter(number, subformat), directWrite != nullptr);
            if (!directWrite) {
                EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, number, subformat), ERR_BAD_ARGUMENT);
                EXPECT_FALSE(FileExists(path));
                continue;
            }
            ASSERT_EQ(SaveImageFile(nullptr, path.c_str(), image, number, subformat), ERR_NONE);
            const std::string direct = ScratchPath("direct" + std::string(type.extension));
            ASSERT_EQ(directWrite(direct), ERR_NONE);
            EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(direct));
        }
    }
    MemFree(image);
}

TEST_F(SaveImageFileTest, RefusesNoImageAndUnknownTypesOrSubformats) {
    const std::string path = ScratchPath("refused.bmp");
    std::filesystem::remove(path);
    ImageHandle image = MakeTestImage(
        2, 2, 8, [](int, int) -> uint32_t { return 0; }, [](int) -> uint32_t { return 0; });
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), nullptr, SAVE_TYPE_BMP, BMP_SUBTYPE_WINDOWS), ERR_BAD_ARGUMENT);
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, SAVE_TYPE_BMP, 3), ERR_BAD_ARGUMENT);
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, SAVE_TYPE_RLE, BMP_SUBTYPE_WINDOWS_RLE), ERR_BAD_ARGUMENT);
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, 0, 0), ERR_BAD_ARGUMENT);
    EXPECT_EQ(SaveImageFile(nullptr, path.c_str(), image, SAVE_TYPE_COUNT + 1, 0), ERR_BAD_ARGUMENT);
    EXPECT_FALSE(FileExists(path));
    MemFree(image);
}
