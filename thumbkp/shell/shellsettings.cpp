/*
 * Moves the window frame and the on-load switches between the settings and the shell. The size is
 * handed over as text so that a missing entry can be told from a stored number.
 */
#include "thumbkp/shell/shellsettings.h"

#include <cstdio>

#include "thumbkp/base/settings.h"

void ReadFrameSettings(FrameRectangle* frame, char* sizeText, int sizeTextSize) {
    frame->left = ReadSettingInt(SETTING_FRAME_LEFT);
    frame->right = ReadSettingInt(SETTING_FRAME_RIGHT);
    frame->bottom = ReadSettingInt(SETTING_FRAME_BOTTOM);
    frame->top = ReadSettingInt(SETTING_FRAME_TOP);
    int size = 0;
    // A missing size gives empty text, for which FrameShowCommand keeps the platform's show
    // command.
    if (ReadSettingIntIfPresent(SETTING_FRAME_SIZE, &size))
        std::snprintf(sizeText, (size_t)sizeTextSize, "%d", size);
    else if (sizeTextSize > 0)
        sizeText[0] = '\0';
}

void WriteFrameSettings(const FrameRectangle& frame, bool maximised) {
    // These are the two values FrameShowCommand passes through unchanged.
    WriteSettingInt(SETTING_FRAME_SIZE, maximised ? 3 : 1);
    WriteSettingInt(SETTING_FRAME_TOP, frame.top);
    WriteSettingInt(SETTING_FRAME_BOTTOM, frame.bottom);
    WriteSettingInt(SETTING_FRAME_LEFT, frame.left);
    WriteSettingInt(SETTING_FRAME_RIGHT, frame.right);
}

// Only a stored 1 switches these options on; other numbers count as off.
bool ReadLoadLast() { return ReadSettingInt(SETTING_SETUP_LOAD_LAST) == 1; }
bool ReadRemoveOnLoad() { return ReadSettingInt(SETTING_SETUP_REMOVE_ON_LOAD) == 1; }
bool ReadUpdateOnLoad() { return ReadSettingInt(SETTING_SETUP_UPDATE_ON_LOAD) == 1; }
