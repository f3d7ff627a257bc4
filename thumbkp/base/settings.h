// The settings file thumbkp.ini: the one table of its keys (section, key,
// default text, buffer size, range rule) and the readers and writers that
// apply it. Every value is text; numbers are decimal.
#pragma once

#include <cstddef>

enum SettingKey {
    SETTING_FRAME_LEFT,
    SETTING_FRAME_TOP,
    SETTING_FRAME_RIGHT,
    SETTING_FRAME_BOTTOM,
    SETTING_FRAME_SIZE,
    SETTING_GENERAL_FILE1,
    SETTING_GENERAL_FILE2,
    SETTING_GENERAL_FILE3,
    SETTING_GENERAL_FILE4,
    SETTING_EDITORS_NAME1,
    SETTING_EDITORS_NAME2,
    SETTING_EDITORS_NAME3,
    SETTING_EDITORS_NAME4,
    SETTING_EDITORS_PROG1,
    SETTING_EDITORS_PROG2,
    SETTING_EDITORS_PROG3,
    SETTING_EDITORS_PROG4,
    SETTING_SELECTION_RED,
    SETTING_SELECTION_GREEN,
    SETTING_SELECTION_BLUE,
    SETTING_SUBTYPE_BMP,
    SETTING_SUBTYPE_DIB,
    SETTING_SUBTYPE_IFF,
    SETTING_SUBTYPE_LBM,
    SETTING_SUBTYPE_MAC,
    SETTING_SUBTYPE_RLE,
    SETTING_SUBTYPE_TGA,
    SETTING_SUBTYPE_TIF,
    SETTING_SUBTYPE_WPG,
    SETTING_SETUP_LOAD_LAST,
    SETTING_SETUP_UPDATE_ON_LOAD,
    SETTING_SETUP_REMOVE_ON_LOAD,
    SETTING_SETUP_ERRORS_WHEN_LOADING,
    SETTING_SETUP_VIEW_IMAGE,
    SETTING_ALBUM_LAST_ALBUM,
    SETTING_ALBUM_OPEN,
    SETTING_ALBUM_SAVE,
    SETTING_ALBUM_SCAN_DIR,
    SETTING_ALBUM_SCAN_SUB_DIR,
    SETTING_ALBUM_INPUT_METHOD,
    SETTING_ALBUM_SORT_BY,
    SETTING_ALBUM_SORT_ORDER,
    SETTING_ALBUM_PRINT_ALBUM_USING,
    SETTING_ALBUM_SCAN_THREADS,
    SETTING_IMAGE_TYPE,
    SETTING_IMAGE_OPEN,
    SETTING_IMAGE_MAX_MEGAPIXELS,
    SETTING_IMAGEFILE_COPY,
    SETTING_IMAGEFILE_MOVE,
    SETTING_IMAGEFILE_CONVERT_DIR,
    SETTING_IMAGEFILE_CONVERT_TO,
    SETTING_SLIDESHOW_CHANGE,
    SETTING_SLIDESHOW_SECONDS,
    SETTING_SLIDESHOW_TIMES,
    SETTING_SLIDESHOW_ERR_MSG,
    SETTING_SLIDESHOW_START_AT,
    SETTING_SAVING_PCX,
    SETTING_SAVING_TIFF,
    SETTING_SAVING_WPG,
    SETTING_COUNT
};

// How a reader treats the stored value.
enum SettingRule {
    SETTING_ANY,            // a number taken as it is (the caller may clamp it)
    SETTING_RANGE,          // a number in minimum..maximum; below becomes belowValue, above aboveValue
    SETTING_SHOW_SIZE,      // 1, 2 or 3, others 1; then 2 (minimised) becomes 1
    SETTING_TEXT,           // text (a path, a directory)
    SETTING_TEXT_ONE_EMPTY  // text where the value "1" means empty
};

struct SettingDefinition {
    const char* section;
    const char* key;
    const char* defaultText;
    int bufferSize;  // characters read at most, the terminating zero included
    SettingRule rule;
    int minimum;
    int maximum;
    int belowValue;
    int aboveValue;
};

// The definition of a key.
const SettingDefinition& SettingDefinitionOf(SettingKey key);

// The settings file. Start-up sets it beside the program; tests set their own.
void SetSettingsPath(const char* path);
const char* SettingsPath();

// Converts the leading decimal digits of text (blanks and one sign first) to
// a 16-bit integer, as the run-time library's conversion does; 0 when there
// are none.
int SettingTextToInt(const char* text);

// Reads a number and applies the key's range rule.
int ReadSettingInt(SettingKey key);
// Like ReadSettingInt, but false (and 0) when the stored value is empty or
// missing and the default is empty: [Frame] Size, whose absence means "keep
// the platform's show command".
bool ReadSettingIntIfPresent(SettingKey key, int* value);
// Reads text into buffer, at most min(size, the key's buffer size) - 1
// characters; "1" reads as empty where the rule says so. Returns the length.
size_t ReadSettingText(SettingKey key, char* buffer, size_t size);

// Writes a number in decimal, or a text ("1" for an empty text where "1"
// means empty). True when the platform wrote the file.
bool WriteSettingInt(SettingKey key, int value);
bool WriteSettingText(SettingKey key, const char* text);

// Remembered directories are written only when their drive is not removable,
// so a floppy directory never becomes the default.
bool IsRememberableDirectory(const char* directory);
// Writes directory to key when it is rememberable; true when it was written.
bool RememberDirectory(SettingKey key, const char* directory);
