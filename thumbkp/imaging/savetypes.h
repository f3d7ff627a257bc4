// The types an image is saved as: one table for the Convert dialog's type
// list and filter, its sub-format list, the remembered sub-formats and the
// command-line tool.
#pragma once

#include "thumbkp/base/settings.h"

// A save type's number is its position in the Convert dialog's type list,
// which is also the number [ImageFile] ConvertTo remembers.
enum SaveTypeNumber : int {
    SAVE_TYPE_BMP = 1,
    SAVE_TYPE_CLP,
    SAVE_TYPE_CUT,
    SAVE_TYPE_DIB,
    SAVE_TYPE_GIF,
    SAVE_TYPE_IFF,
    SAVE_TYPE_IMG,
    SAVE_TYPE_JIF,
    SAVE_TYPE_JPG,
    SAVE_TYPE_LBM,
    SAVE_TYPE_MAC,
    SAVE_TYPE_MSP,
    SAVE_TYPE_PCX,
    SAVE_TYPE_PIC,
    SAVE_TYPE_RAS,
    SAVE_TYPE_RLE,
    SAVE_TYPE_TGA,
    SAVE_TYPE_TIF,
    SAVE_TYPE_WPG,
    SAVE_TYPE_PNG,
};
constexpr int SAVE_TYPE_COUNT = 20;

// Sub-formats of the RLE type (BMP and DIB use BMP_SUBTYPE_*).
enum : int {
    SAVE_RLE_COMPUSERVE = 0,
    SAVE_RLE_WINDOWS = 1,
};

// Sub-formats of the TGA type.
enum : int {
    SAVE_TGA_COMPRESSED = 0,
    SAVE_TGA_UNCOMPRESSED = 1,
};

// Sub-formats of the MacPaint type.
enum : int {
    SAVE_MAC_NO_HEADER = 0,
    SAVE_MAC_WITH_HEADER = 1,  // behind a MacBinary header
};

// Sub-formats of the IFF and LBM types.
enum : int {
    SAVE_IFF_COMPRESSED = 0,
    SAVE_IFF_UNCOMPRESSED = 1,
};

// Sub-formats of the TIF type.
enum : int {
    SAVE_TIF_COMPRESSED = 0,
    SAVE_TIF_UNCOMPRESSED = 1,
};

// The most sub-formats a type offers.
constexpr int SAVE_SUBFORMAT_MAXIMUM = 3;

// Types without a choice of sub-format remember none.
constexpr SettingKey SAVE_NO_SUBFORMAT_SETTING = SETTING_COUNT;

struct SaveType {
    int number;                                      // SaveTypeNumber
    const char* listEntry;                           // "BMP - OS/2 or Windows Bitmap"
    const char* pattern;                             // "*.BMP", after the entry in the dialog's filter
    const char* extension;                           // ".bmp", which the saved file gets
    const char* subformats[SAVE_SUBFORMAT_MAXIMUM];  // nullptr where there is no further choice
    SettingKey subformatSetting;  // its key in [SaveAsSubType], whose definition holds the default
};

// The type of a number from 1 to SAVE_TYPE_COUNT; nullptr for any other.
const SaveType* FindSaveType(int number);

// The type whose extension the file-name part of path ends in (any case);
// nullptr when it has none or one that no type writes.
const SaveType* SaveTypeOfPath(const char* path);

// The sub-formats a type offers; 0 when it has no choice.
int SaveSubformatCount(const SaveType& type);

// Whether the type has this sub-format; a type without a choice has only 0.
bool IsSaveSubformat(const SaveType& type, int subformat);

// The text of a sub-format as the dialog lists it: "None" for the one
// sub-format of a type without a choice; nullptr for one the type lacks.
const char* SaveSubformatText(const SaveType& type, int subformat);

// The sub-format used when none is remembered: the default of the type's
// [SaveAsSubType] key after its range rule (TIF's "2" reads as 0); 0 for a
// type without a choice.
int DefaultSaveSubformat(const SaveType& type);

// Gives the file name in `name` (a buffer of `size` bytes) the extension of
// the save type: the text from the last "." of the file-name part on is
// replaced, or the extension is appended when that part has no ".". A dot in
// a directory's name is not an extension. False (the name unchanged) for an
// unknown type or a result that does not fit.
bool SetFileExtension(char* name, size_t size, int saveType);
