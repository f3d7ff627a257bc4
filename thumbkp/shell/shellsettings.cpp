#include "thumbkp/shell/shellsettings.h"

#include <cstdio>
#include <cstring>

#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/settings.h"

namespace {

// In the order of App.saveSubTypes.
const SettingKey SUB_TYPE_KEYS[SAVE_SUB_TYPE_COUNT] = {
    SETTING_SUBTYPE_BMP, SETTING_SUBTYPE_DIB, SETTING_SUBTYPE_IFF, SETTING_SUBTYPE_LBM, SETTING_SUBTYPE_MAC,
    SETTING_SUBTYPE_RLE, SETTING_SUBTYPE_TGA, SETTING_SUBTYPE_TIF, SETTING_SUBTYPE_WPG,
};

}  // namespace

void ReadFrameSettings(FrameRectangle* frame, char* sizeText, int sizeTextSize) {
    frame->left = ReadSettingInt(SETTING_FRAME_LEFT);
    frame->right = ReadSettingInt(SETTING_FRAME_RIGHT);
    frame->bottom = ReadSettingInt(SETTING_FRAME_BOTTOM);
    frame->top = ReadSettingInt(SETTING_FRAME_TOP);
    int size = 0;
    if (ReadSettingIntIfPresent(SETTING_FRAME_SIZE, &size))
        std::snprintf(sizeText, (size_t)sizeTextSize, "%d", size);
    else if (sizeTextSize > 0)
        sizeText[0] = '\0';
}

void WriteFrameSettings(const FrameRectangle& frame, bool maximised) {
    WriteSettingInt(SETTING_FRAME_SIZE, maximised ? 3 : 1);
    WriteSettingInt(SETTING_FRAME_TOP, frame.top);
    WriteSettingInt(SETTING_FRAME_BOTTOM, frame.bottom);
    WriteSettingInt(SETTING_FRAME_LEFT, frame.left);
    WriteSettingInt(SETTING_FRAME_RIGHT, frame.right);
}

void ReadRecentAlbums() {
    for (int slot = 0; slot < RECENT_ALBUM_COUNT; ++slot)
        ReadSettingText((SettingKey)(SETTING_GENERAL_FILE1 + slot), App.recentAlbums[slot], PATH_BUFFER_SIZE);
}

void WriteRecentAlbums() {
    for (int slot = 0; slot < RECENT_ALBUM_COUNT; ++slot)
        WriteSettingText((SettingKey)(SETTING_GENERAL_FILE1 + slot), App.recentAlbums[slot]);
}

void ReadEditors() {
    for (int slot = 0; slot < EDITOR_COUNT; ++slot) {
        ReadSettingText((SettingKey)(SETTING_EDITORS_NAME1 + slot), App.editorNames[slot], EDITOR_NAME_SIZE);
        ReadSettingText((SettingKey)(SETTING_EDITORS_PROG1 + slot), App.editorPrograms[slot], PATH_BUFFER_SIZE);
    }
}

void ReadSelectionColor() {
    App.selectionRed = (BYTE)ReadSettingInt(SETTING_SELECTION_RED);
    App.selectionGreen = (BYTE)ReadSettingInt(SETTING_SELECTION_GREEN);
    App.selectionBlue = (BYTE)ReadSettingInt(SETTING_SELECTION_BLUE);
}

void ReadSaveSubTypes() {
    for (int i = 0; i < SAVE_SUB_TYPE_COUNT; ++i) App.saveSubTypes[i] = ReadSettingInt(SUB_TYPE_KEYS[i]);
}

void WriteSaveSubTypes() {
    for (int i = 0; i < SAVE_SUB_TYPE_COUNT; ++i) WriteSettingInt(SUB_TYPE_KEYS[i], App.saveSubTypes[i]);
}

bool ReadLoadLast() { return ReadSettingInt(SETTING_SETUP_LOAD_LAST) == 1; }
bool ReadRemoveOnLoad() { return ReadSettingInt(SETTING_SETUP_REMOVE_ON_LOAD) == 1; }
bool ReadUpdateOnLoad() { return ReadSettingInt(SETTING_SETUP_UPDATE_ON_LOAD) == 1; }

void ReadLastAlbum(char* out, int outSize) { ReadSettingText(SETTING_ALBUM_LAST_ALBUM, out, (size_t)outSize); }
void WriteLastAlbum(const char* path) { WriteSettingText(SETTING_ALBUM_LAST_ALBUM, path); }
