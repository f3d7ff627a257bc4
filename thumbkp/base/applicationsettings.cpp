/*
 * Moves settings between the settings store and App: recent albums, editors, selection colour and
 * save subtypes. MoveRecentAlbumToTop and RemoveRecentAlbum change only App, so WriteRecentAlbums
 * has to follow for the change to be stored. Numbered settings are reached by adding the slot to
 * the first key, so those keys must stay consecutive and in slot order.
 */
#include "thumbkp/base/applicationsettings.h"

#include <cstdio>
#include <cstring>

#include "thumbkp/base/application.h"
#include "thumbkp/base/settings.h"

namespace {

// In the order of App.saveSubTypes.
const SettingKey SUB_TYPE_KEYS[SAVE_SUB_TYPE_COUNT] = {
    SETTING_SUBTYPE_BMP, SETTING_SUBTYPE_DIB, SETTING_SUBTYPE_IFF, SETTING_SUBTYPE_LBM, SETTING_SUBTYPE_MAC,
    SETTING_SUBTYPE_RLE, SETTING_SUBTYPE_TGA, SETTING_SUBTYPE_TIF, SETTING_SUBTYPE_WPG,
};

}  // namespace

void ReadRecentAlbums() {
    for (int slot = 0; slot < RECENT_ALBUM_COUNT; ++slot)
        ReadSettingText((SettingKey)(SETTING_GENERAL_FILE1 + slot), App.recentAlbums[slot], PATH_BUFFER_SIZE);
}

void WriteRecentAlbums() {
    for (int slot = 0; slot < RECENT_ALBUM_COUNT; ++slot)
        WriteSettingText((SettingKey)(SETTING_GENERAL_FILE1 + slot), App.recentAlbums[slot]);
}

// Slots above the found one shift down by one: with A, B, C, D, moving C gives C, A, B, D, and a
// new E gives E, A, B, C.
void MoveRecentAlbumToTop(const char* path) {
    int found = RECENT_ALBUM_COUNT - 1;  // not in the list: the fourth entry drops out
    for (int slot = 0; slot < RECENT_ALBUM_COUNT; ++slot) {
        if (lstrcmpiA(App.recentAlbums[slot], path) == 0) {
            found = slot;
            break;
        }
    }
    // Copied before the shift, since path may point into the list itself.
    char moved[PATH_BUFFER_SIZE];
    std::snprintf(moved, sizeof moved, "%s", path);
    for (int slot = found; slot > 0; --slot)
        std::memcpy(App.recentAlbums[slot], App.recentAlbums[slot - 1], PATH_BUFFER_SIZE);
    std::memcpy(App.recentAlbums[0], moved, PATH_BUFFER_SIZE);
}

// Rebuilds the list without the path, ignoring case, and closes gaps; the slots left over at the
// end become empty.
void RemoveRecentAlbum(const char* path) {
    char kept[RECENT_ALBUM_COUNT][PATH_BUFFER_SIZE] = {};
    int count = 0;
    for (int slot = 0; slot < RECENT_ALBUM_COUNT; ++slot) {
        if (App.recentAlbums[slot][0] == '\0' || lstrcmpiA(App.recentAlbums[slot], path) == 0) continue;
        std::memcpy(kept[count++], App.recentAlbums[slot], PATH_BUFFER_SIZE);
    }
    std::memcpy(App.recentAlbums, kept, sizeof kept);
}

void ReadLastAlbum(char* out, int outSize) { ReadSettingText(SETTING_ALBUM_LAST_ALBUM, out, (size_t)outSize); }
void WriteLastAlbum(const char* path) { WriteSettingText(SETTING_ALBUM_LAST_ALBUM, path); }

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

// The pointer leads into App, so a change made through it is stored by the next WriteSaveSubTypes.
// Keys that are not in the table give null.
int* RememberedSaveSubType(SettingKey key) {
    for (int i = 0; i < SAVE_SUB_TYPE_COUNT; ++i)
        if (SUB_TYPE_KEYS[i] == key) return &App.saveSubTypes[i];
    return nullptr;
}
