// Where the status bar draws its fields. Every x is a fixed pixel position
// from the bar's left edge, whatever the bar's width; texts start at y = 4 and
// the text area ends at the status font's height + 5 (App.statusTextBottom).
#pragma once

constexpr int STATUS_PANEL_TOP = 3;  // the sunken panels' upper edge
constexpr int STATUS_TEXT_TOP = 4;

// Normal mode: title, current image, and album and free memory side by side.
constexpr int TITLE_PANEL_LEFT = 4;
constexpr int TITLE_PANEL_RIGHT = 195;
constexpr int TITLE_TEXT_LEFT = 8;
constexpr int TITLE_CLEAR_LEFT = 5;  // an empty title clears the field from here
constexpr int IMAGE_PANEL_LEFT = 205;
constexpr int IMAGE_PANEL_RIGHT = 450;
constexpr int IMAGE_TEXT_LEFT = 209;
constexpr int IMAGE_CLEAR_LEFT = 206;  // no current image clears the field from here
constexpr int MEMORY_PANEL_LEFT = 460;
constexpr int MEMORY_PANEL_RIGHT = 625;
constexpr int ALBUM_MEMORY_TEXT_LEFT = 464;
constexpr int ALBUM_MEMORY_TEXT_RIGHT = 560;  // the free-memory text is drawn over its end
constexpr int FREE_MEMORY_TEXT_LEFT = 544;

// Busy mode: the abort hint, the operation text and the progress bar, which
// runs to 5 pixels before the bar's right edge.
constexpr int ABORT_HINT_PANEL_LEFT = 4;
constexpr int ABORT_HINT_PANEL_RIGHT = 130;
constexpr int ABORT_HINT_TEXT_LEFT = 8;
constexpr int OPERATION_PANEL_LEFT = 135;
constexpr int OPERATION_PANEL_RIGHT = 360;
constexpr int OPERATION_TEXT_LEFT = 139;
constexpr int PROGRESS_LEFT = 365;
constexpr int PROGRESS_RIGHT_MARGIN = 5;
