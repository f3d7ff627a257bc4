/*
 * Holds the constant table of save types and answers questions about it: lookup by number or by a
 * path's extension, the sub-formats of an entry and their default, and giving a file name the
 * extension of its type. The compiler checks the order and spelling of the table, which lets a
 * lookup by number be a plain index. The entries handed out point into that static table, so
 * callers neither free them nor lose them.
 */
#include "thumbkp/imaging/savetypes.h"

#include <cctype>
#include <cstring>

#include "thumbkp/base/paths.h"
#include "thumbkp/formats/image.h"

namespace {

// In the order of the Convert dialog's type list.
constexpr SaveType saveTypes[SAVE_TYPE_COUNT] = {
    {SAVE_TYPE_BMP, "BMP - OS/2 or Windows Bitmap", "*.BMP", ".bmp",
     {"OS/2", "Windows RGB Encoded", "Windows RLE Encoded"}, SETTING_SUBTYPE_BMP},
    {SAVE_TYPE_CLP, "CLP - Windows Clipboard", "*.CLP", ".clp", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_CUT, "CUT - Dr. Halo", "*.CUT", ".cut", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_DIB, "DIB - OS/2 or Windows DIB", "*.DIB", ".dib",
     {"OS/2", "Windows RGB Encoded", "Windows RLE Encoded"}, SETTING_SUBTYPE_DIB},
    {SAVE_TYPE_GIF, "GIF - CompuServe", "*.GIF", ".gif", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_IFF, "IFF - Amiga", "*.IFF", ".iff", {"Compressed", "Uncompressed"}, SETTING_SUBTYPE_IFF},
    {SAVE_TYPE_IMG, "IMG - GEM Paint", "*.IMG", ".img", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_JIF, "JIF - JPEG - JFIF Compliant", "*.JIF", ".jif", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_JPG, "JPG - JPEG - JFIF Compliant", "*.JPG", ".jpg", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_LBM, "LBM - Deluxe Paint", "*.LBM", ".lbm", {"Compressed", "Uncompressed"}, SETTING_SUBTYPE_LBM},
    {SAVE_TYPE_MAC, "MAC - MacPaint", "*.MAC", ".mac", {"No Header", "With Header"}, SETTING_SUBTYPE_MAC},
    {SAVE_TYPE_MSP, "MSP - Microsoft Paint", "*.MSP", ".msp", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_PCX, "PCX - Zsoft Paintbrush", "*.PCX", ".pcx", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_PIC, "PIC - PC Paint", "*.PIC", ".pic", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_RAS, "RAS - Sun Raster Images", "*.RAS", ".ras", {}, SAVE_NO_SUBFORMAT_SETTING},
    {SAVE_TYPE_RLE, "RLE - CompuServe or Windows", "*.RLE", ".rle", {"CompuServe", "Windows"}, SETTING_SUBTYPE_RLE},
    {SAVE_TYPE_TGA, "TGA - Truevision Targa", "*.TGA", ".tga", {"Compressed", "Uncompressed"}, SETTING_SUBTYPE_TGA},
    {SAVE_TYPE_TIF, "TIF - Tagged Image File Format", "*.TIF", ".tif", {"Compressed", "Uncompressed"},
     SETTING_SUBTYPE_TIF},
    {SAVE_TYPE_WPG, "WPG - WordPerfect", "*.WPG", ".wpg", {"Version 5.0", "Version 5.1"}, SETTING_SUBTYPE_WPG},
    {SAVE_TYPE_PNG, "PNG - Portable Network Graphics", "*.PNG", ".png", {}, SAVE_NO_SUBFORMAT_SETTING},
};

// The table is indexed by number - 1, and a pattern is its extension in
// capitals after "*": the dialog's filter and the saved name must agree.
constexpr bool PatternMatchesExtension(const SaveType& type) {
    if (type.pattern[0] != '*') return false;
    size_t index = 0;
    for (; type.extension[index] != '\0'; ++index) {
        const char lower = type.extension[index];
        // Extensions are stored in small letters and patterns in capitals. For ".bmp" and "*.BMP",
        // index 1 raises 'b' to 'B' and compares it with pattern[2], one place further on because
        // of the "*".
        const char upper = lower >= 'a' && lower <= 'z' ? char(lower - 'a' + 'A') : lower;
        if (type.pattern[index + 1] != upper) return false;
    }
    // Both must end together, or "*.BMPX" would pass for ".bmp".
    return type.pattern[index + 1] == '\0';
}
constexpr bool IsConsistent() {
    for (int index = 0; index < SAVE_TYPE_COUNT; ++index) {
        const SaveType& type = saveTypes[index];
        // FindSaveType relies on this numbering. A count raised without a new row fails here too,
        // because the zero-filled entry has number 0.
        if (type.number != index + 1 || !PatternMatchesExtension(type)) return false;
        // A type remembers a sub-format exactly when it offers a choice.
        if ((type.subformats[0] != nullptr) != (type.subformatSetting != SAVE_NO_SUBFORMAT_SETTING)) return false;
    }
    return true;
}
static_assert(IsConsistent(), "save types must be in number order, with patterns after their extensions");

// Matches the whole rest of the path, so ".JPG" fits ".jpg" but ".jpeg" fails at the "e". Only the
// path's letter is lowered, hence extensions must be stored in small letters. The cast keeps bytes
// above 127 from reaching tolower as negative values.
bool EndsWithExtension(const char* dot, const char* extension) {
    while (*dot && *extension && std::tolower(static_cast<unsigned char>(*dot)) == *extension) ++dot, ++extension;
    return *dot == '\0' && *extension == '\0';
}

}  // namespace

const SaveType* FindSaveType(int number) {
    if (number < 1 || number > SAVE_TYPE_COUNT) return nullptr;
    return &saveTypes[number - 1];
}

const SaveType* SaveTypeOfPath(const char* path) {
    if (path == nullptr) return nullptr;
    // The last dot counts: "a.tar.gif" gives ".gif".
    const char* dot = std::strrchr(path + FileNameOffset(path), '.');
    if (dot == nullptr) return nullptr;
    for (const SaveType& type : saveTypes)
        if (EndsWithExtension(dot, type.extension)) return &type;
    return nullptr;
}

// Counting stops at the first nullptr, so a row must fill its sub-formats from the front without
// gaps.
int SaveSubformatCount(const SaveType& type) {
    int count = 0;
    while (count < SAVE_SUBFORMAT_MAXIMUM && type.subformats[count] != nullptr) ++count;
    return count;
}

bool IsSaveSubformat(const SaveType& type, int subformat) {
    const int count = SaveSubformatCount(type);
    // A count of 3 allows 0 to 2; a count of 0 is treated as 1, which leaves just 0.
    return subformat >= 0 && subformat < (count > 0 ? count : 1);
}

const char* SaveSubformatText(const SaveType& type, int subformat) {
    if (!IsSaveSubformat(type, subformat)) return nullptr;
    return SaveSubformatCount(type) == 0 ? "None" : type.subformats[subformat];
}

int DefaultSaveSubformat(const SaveType& type) {
    if (type.subformatSetting == SAVE_NO_SUBFORMAT_SETTING) return 0;
    const SettingDefinition& definition = SettingDefinitionOf(type.subformatSetting);
    const int value = SettingTextToInt(definition.defaultText);
    // A default outside the range is not clamped to the nearer limit but replaced by the value its
    // definition names for that side.
    if (value < definition.minimum) return definition.belowValue;
    if (value > definition.maximum) return definition.aboveValue;
    return value;
}

bool SetFileExtension(char* name, size_t size, int saveType) {
    const SaveType* type = FindSaveType(saveType);
    if (type == nullptr || name == nullptr) return false;
    const size_t length = std::strlen(name);
    const char* dot = std::strrchr(name + FileNameOffset(name), '.');
    const size_t stem = dot != nullptr ? (size_t)(dot - name) : length;
    const size_t extension = std::strlen(type->extension);
    // Checked before anything is written. Turning "photo.gif" into a ".jpg" takes 5 + 4 + 1 = 10
    // bytes, so a buffer of 10 is just enough.
    if (stem + extension + 1 > size) return false;
    // The extra byte is the terminator, which also cuts off what is left of a longer old extension
    // such as ".tiff".
    std::memcpy(name + stem, type->extension, extension + 1);
    return true;
}
