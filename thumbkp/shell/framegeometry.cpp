/*
 * Works out frame positions, the show command, cell counts and menu captions from its arguments,
 * and keeps no state of its own. Out-of-range frame and size values from the settings are
 * corrected here rather than rejected.
 */
#include "thumbkp/shell/framegeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "thumbkp/album/cellgeometry.h"
#include "thumbkp/album/dialogs.h"

FrameRectangle ClampFrameRectangle(FrameRectangle frame, int screenWidth, int screenHeight) {
    if (frame.right > screenWidth) frame.right = screenWidth;
    if (frame.bottom > screenHeight) frame.bottom = screenHeight;
    if (frame.right < 10) frame.right = 110;
    if (frame.bottom < 10) frame.bottom = 110;
    // Right and bottom are settled first because left and top are corrected against them. On a
    // 640-wide screen, left 700 with right 800 gives right 640 and left 540; left 60 with right 50
    // gives left -50, which the checks below raise to 0.
    if (frame.left >= frame.right) frame.left = frame.right - 100;
    if (frame.top >= frame.bottom) frame.top = frame.bottom - 100;
    if (frame.left < 0) frame.left = 0;
    if (frame.top < 0) frame.top = 0;
    return frame;
}

int FrameShowCommand(int platformShowCommand, const char* storedSize) {
    if (platformShowCommand != 1 || storedSize == nullptr || storedSize[0] == '\0') return platformShowCommand;
    int size = SettingsTextToInteger(storedSize);
    if (size < 1 || size > 3) size = 1;
    if (size == 2) size = 1;  // never open minimised
    return size;
}

int VisibleCellLimit(int screenWidth, int screenHeight) {
    // Each count is floored at zero by itself, since two negative counts would multiply to a
    // positive one.
    const int columns = std::max(0, (screenWidth - CELL_MARGIN) / CELL_WIDTH);
    const int rows = std::max(0, (screenHeight - CELL_MARGIN) / CELL_HEIGHT);
    return std::min(MAXIMUM_CACHED_CELLS, columns * rows);
}

void RecentAlbumMenuText(int slot, const char* path, char* out, size_t outSize) {
    char shortForm[300];
    ShortAlbumPath(path, shortForm, sizeof shortForm);
    std::snprintf(out, outSize, "&%d  %s", slot, shortForm);
}

int SettingsTextToInteger(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (uint32_t)(*text - '0');
    // Only the low 16 bits are kept, so large numbers wrap: "65537" reads as 1 and "40000" as
    // -25536.
    const int16_t result = (int16_t)(uint16_t)(negative ? 0u - value : value);
    return result;
}
