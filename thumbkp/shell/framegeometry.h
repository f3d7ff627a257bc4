// Pure computations of the main window's geometry and menu texts.
#pragma once

#include <cstddef>

struct FrameRectangle {
    int left, top, right, bottom;
};

// The clamps applied to the stored frame before the window is created.
FrameRectangle ClampFrameRectangle(FrameRectangle frame, int screenWidth, int screenHeight);

// The show command for the main window: with the platform's "normal" (1), a
// stored Size (when present) of 3 gives maximised, anything else normal; any
// other platform show command stays as it is.
int FrameShowCommand(int platformShowCommand, const char* storedSize);

// The number of thumbnail cells the album view may keep drawn bitmaps for.
int VisibleCellLimit(int screenWidth, int screenHeight);

// "&<slot>  <short form>" (ShortAlbumPath) for the File menu's recent-album item.
void RecentAlbumMenuText(int slot, const char* path, char* out, size_t outSize);

// Text to integer as the settings file reads it: an optional sign and the
// leading decimal digits, as a 16-bit value; 0 when there are none.
int SettingsTextToInteger(const char* text);
