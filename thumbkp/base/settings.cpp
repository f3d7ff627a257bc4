/*
 * Reads and writes settings through one table indexed by SettingKey, so that the section, key,
 * default and range of a setting stand in a single row. A numeric read fetches the stored or
 * default text with ReadStoredText, converts it with SettingTextToInt and passes the result
 * through ApplyRule; a text read needs only the first step and the "1" convention. The writers do
 * no range check, so limits take effect on reading. Reads and writes share settingsPath, so a path
 * set later redirects the calls that follow it.
 */
#include "thumbkp/base/settings.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int numberBuffer = 10;
constexpr int pathBuffer = 256;

// One replacement serves both sides of the range, unlike ScanSubDir, whose row is spelled out so
// that below gives 0 and above gives 1. A default may lie outside the range to select the
// replacement: ViewImage's "0" is below 110 and reads as 111.
constexpr SettingDefinition Number(const char* section, const char* key, const char* defaultText,
                                   int minimum, int maximum, int replacement, int bufferSize = numberBuffer) {
    return {section, key, defaultText, bufferSize, SETTING_RANGE, minimum, maximum, replacement, replacement};
}
constexpr SettingDefinition AnyNumber(const char* section, const char* key, const char* defaultText,
                                      int bufferSize = numberBuffer) {
    return {section, key, defaultText, bufferSize, SETTING_ANY, 0, 0, 0, 0};
}
constexpr SettingDefinition Text(const char* section, const char* key, int bufferSize = pathBuffer) {
    return {section, key, "", bufferSize, SETTING_TEXT, 0, 0, 0, 0};
}
// The default "1" makes a missing key read as empty, just like a stored "1".
constexpr SettingDefinition TextOneEmpty(const char* section, const char* key, int bufferSize) {
    return {section, key, "1", bufferSize, SETTING_TEXT_ONE_EMPTY, 0, 0, 0, 0};
}

// Every key of thumbkp.ini, in the order of SettingKey.
constexpr SettingDefinition settingDefinitions[SETTING_COUNT] = {
    AnyNumber("Frame", "Left", "0"),
    AnyNumber("Frame", "Top", "0"),
    AnyNumber("Frame", "Right", "640"),
    AnyNumber("Frame", "Bottom", "480"),
    {"Frame", "Size", "", numberBuffer, SETTING_SHOW_SIZE, 1, 3, 1, 1},
    Text("General", "File1"),
    Text("General", "File2"),
    Text("General", "File3"),
    Text("General", "File4"),
    TextOneEmpty("Editors", "Name1", 50),
    TextOneEmpty("Editors", "Name2", 50),
    TextOneEmpty("Editors", "Name3", 50),
    TextOneEmpty("Editors", "Name4", 50),
    TextOneEmpty("Editors", "Prog1", pathBuffer),
    TextOneEmpty("Editors", "Prog2", pathBuffer),
    TextOneEmpty("Editors", "Prog3", pathBuffer),
    TextOneEmpty("Editors", "Prog4", pathBuffer),
    Number("ImageSelection", "Red", "0", 0, 255, 0),
    Number("ImageSelection", "Green", "0", 0, 255, 0),
    Number("ImageSelection", "Blue", "255", 0, 255, 0),
    Number("SaveAsSubType", "BMP", "2", 0, 2, 0),
    Number("SaveAsSubType", "DIB", "2", 0, 2, 0),
    Number("SaveAsSubType", "IFF", "1", 0, 1, 0),
    Number("SaveAsSubType", "LBM", "1", 0, 1, 0),
    Number("SaveAsSubType", "MAC", "0", 0, 1, 0),
    Number("SaveAsSubType", "RLE", "0", 0, 1, 0),
    Number("SaveAsSubType", "TGA", "0", 0, 1, 0),
    // The default is outside the range on purpose: a missing key reads as 0.
    Number("SaveAsSubType", "TIF", "2", 0, 1, 0),
    Number("SaveAsSubType", "WPG", "0", 0, 1, 0),
    Number("GeneralSetup", "LoadLast", "0", 0, 1, 0),
    Number("GeneralSetup", "UpdateOnLoad", "0", 0, 1, 0),
    Number("GeneralSetup", "RemoveOnLoad", "0", 0, 1, 0),
    Number("GeneralSetup", "ErrorsWhenLoading", "0", 0, 1, 0),
    Number("GeneralSetup", "ViewImage", "0", 110, 111, 111),
    Text("Album", "LastAlbum"),
    Text("Album", "Open"),
    Text("Album", "Save"),
    Text("Album", "ScanDir"),
    {"Album", "ScanSubDir", "", 5, SETTING_RANGE, 0, 1, 0, 1},
    Number("Album", "InputMethod", "0", 100, 101, 100, 5),
    Number("Album", "SortBy", "0", 200, 209, 200, 4),
    Number("Album", "SortOrder", "0", 100, 101, 100, 4),
    // The print dialog's hook reads it with an empty default and printing
    // with "100"; both end as 100 after the range check.
    Number("Album", "PrintAlbumUsing", "100", 100, 101, 100, 9),
    // Decoding threads of a scan: 0 one per core; beyond 64 one per core too.
    Number("Album", "ScanThreads", "0", 0, 64, 0),
    AnyNumber("Image", "Type", ""),
    Text("Image", "Open"),
    // The most pixels, in millions, an image may have to be read; a value
    // outside the range reads as the default.
    Number("Image", "MaxMegapixels", "250", 1, 4000, 250),
    Text("ImageFile", "Copy"),
    Text("ImageFile", "Move"),
    Text("ImageFile", "ConvertDir", 255),
    AnyNumber("ImageFile", "ConvertTo", "", 14),
    Number("SlideShow", "Change", "0", 0, 2, 0),
    Number("SlideShow", "Seconds", "0", 1, 60, 5),
    Number("SlideShow", "Times", "0", 0, 100, 0),
    Number("SlideShow", "ErrMsg", "1", 0, 1, 1),
    AnyNumber("SlideShow", "StartAt", "0"),
    AnyNumber("SavingSetup", "PCX", "150"),
    AnyNumber("SavingSetup", "TIFF", "300"),
    AnyNumber("SavingSetup", "WPG", "75"),
};

char settingsPath[MAX_PATH] = "thumbkp.ini";

// Reads the stored text of a key into buffer (the key's buffer size at most).
void ReadStoredText(const SettingDefinition& definition, char* buffer, size_t size) {
    // The smaller limit wins and includes the terminating zero: SortBy's 4 leaves 3 characters,
    // enough for "209". The size must be at least 1, since buffer[0] is written regardless.
    const size_t limit = size < static_cast<size_t>(definition.bufferSize) ? size : definition.bufferSize;
    buffer[0] = '\0';
    GetPrivateProfileStringA(definition.section, definition.key, definition.defaultText, buffer,
                             static_cast<DWORD>(limit), settingsPath);
}

int ApplyRule(const SettingDefinition& definition, int value) {
    switch (definition.rule) {
    case SETTING_RANGE:
        if (value < definition.minimum) return definition.belowValue;
        if (value > definition.maximum) return definition.aboveValue;
        return value;
    case SETTING_SHOW_SIZE:
        if (value < 1 || value > 3) value = 1;
        // The result is either 1 or 3. This rule has its limits built in and does not look at the
        // row's minimum, maximum or replacements.
        return value == 2 ? 1 : value;
    default:
        return value;
    }
}

}  // namespace

// The key is used as the row index without a check, so SETTING_COUNT must not be passed. A new key
// needs its row at the same position in the table; with a row too few the table still compiles,
// its last entry zeroed.
const SettingDefinition& SettingDefinitionOf(SettingKey key) { return settingDefinitions[key]; }

void SetSettingsPath(const char* path) {
    // Keeps a copy, cut to MAX_PATH - 1 characters; null becomes an empty path.
    snprintf(settingsPath, sizeof(settingsPath), "%s", path ? path : "");
}

const char* SettingsPath() { return settingsPath; }

int SettingTextToInt(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // 16-bit arithmetic: larger numbers wrap as the old conversion did.
    uint16_t value = 0;
    while (*text >= '0' && *text <= '9') value = static_cast<uint16_t>(value * 10 + (*text++ - '0'));
    // Negation stays in 16 bits, and the cast below makes the upper half negative: "40000" gives
    // 40000 - 65536 = -25536, while "70000" has already wrapped to 4464. For MaxMegapixels both
    // end as 250, the first being below 1 and the second above 4000.
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

int ReadSettingInt(SettingKey key) {
    const SettingDefinition& definition = settingDefinitions[key];
    char text[pathBuffer];
    ReadStoredText(definition, text, sizeof(text));
    return ApplyRule(definition, SettingTextToInt(text));
}

bool ReadSettingIntIfPresent(SettingKey key, int* value) {
    *value = 0;
    const SettingDefinition& definition = settingDefinitions[key];
    char text[pathBuffer];
    ReadStoredText(definition, text, sizeof(text));
    // The text is tested before conversion, because an empty one would convert to 0 and Size would
    // then read as 1. A key with a non-empty default counts as present even when the file lacks
    // it.
    if (text[0] == '\0') return false;
    *value = ApplyRule(definition, SettingTextToInt(text));
    return true;
}

size_t ReadSettingText(SettingKey key, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const SettingDefinition& definition = settingDefinitions[key];
    ReadStoredText(definition, buffer, size);
    if (definition.rule == SETTING_TEXT_ONE_EMPTY && strcmp(buffer, "1") == 0) buffer[0] = '\0';
    return strlen(buffer);
}

bool WriteSettingInt(SettingKey key, int value) {
    // The longest int, -2147483648, needs 11 characters and the zero. Values beyond 16 bits can be
    // written but wrap when read back.
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    const SettingDefinition& definition = settingDefinitions[key];
    return WritePrivateProfileStringA(definition.section, definition.key, text, settingsPath) != FALSE;
}

bool WriteSettingText(SettingKey key, const char* text) {
    const SettingDefinition& definition = settingDefinitions[key];
    if (text == nullptr) text = "";
    // ReadSettingText undoes this, so a literal "1" passed here also reads back as empty.
    if (definition.rule == SETTING_TEXT_ONE_EMPTY && text[0] == '\0') text = "1";
    return WritePrivateProfileStringA(definition.section, definition.key, text, settingsPath) != FALSE;
}

bool IsRememberableDirectory(const char* directory) {
    if (directory == nullptr || directory[0] == '\0') return false;
    // The root of the directory's drive: "A:\" for a drive letter, else the
    // current drive (the platform's answer for a null root).
    char root[4] = {};
    const char* rootArgument = nullptr;
    if (((directory[0] >= 'A' && directory[0] <= 'Z') || (directory[0] >= 'a' && directory[0] <= 'z')) &&
        directory[1] == ':') {
        // For "C:\Pictures" this builds "C:\", ended by the zero left from the initialiser. A
        // relative path matches neither branch and leaves rootArgument null.
        root[0] = directory[0];
        root[1] = ':';
        root[2] = '\\';
        rootArgument = root;
    } else if (directory[0] == '/') {
        rootArgument = "/";
    }
    return GetDriveTypeA(rootArgument) != DRIVE_REMOVABLE;
}

bool RememberDirectory(SettingKey key, const char* directory) {
    // A refused directory leaves the stored value as it was; false can also mean that the write
    // failed.
    if (!IsRememberableDirectory(directory)) return false;
    return WriteSettingText(key, directory);
}
