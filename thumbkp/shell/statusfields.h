// Where the status bar draws its fields. Every x is a pixel position from the
// bar's left edge, whatever the bar's width; texts start at y = 4 and the text
// area ends at the status font's height + 5 (App.statusTextBottom).
#pragma once

constexpr int STATUS_PANEL_TOP = 3;  // the sunken panels' upper edge
constexpr int STATUS_TEXT_TOP = 4;

// Normal mode: title, current image, and album and free memory side by side.
// These are the positions for a font as narrow as the bar was drawn for; the
// fields widen (below) when the status font's widest texts do not fit them.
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

// The widest text each field of figures shows. Image sizes are 16-bit
// figures and an album of 9999 images is the largest the image field
// counts; such an album needs about 70000K, so five digits; free memory is
// reported in 32 bits of bytes, so 4194303K at most.
constexpr const char* WIDEST_IMAGE_TEXT = "Image: 32767 x 32767 x 16 Million - (9999 of 9999)";
constexpr const char* WIDEST_ALBUM_MEMORY_TEXT = "Album: 99999K";
constexpr const char* WIDEST_FREE_MEMORY_TEXT = "Free: 4194303K";

// The least room between a text's end and its panel's right edge, and
// between the end of the album's figure and the free memory's text.
constexpr int STATUS_TEXT_MARGIN = 2;
constexpr int MEMORY_TEXT_GAP = 8;

// The widths, in the status font, of the widest texts above.
struct StatusTextWidths {
    int image, albumMemory, freeMemory;
};

// Normal mode's fields for a status font.
struct StatusFieldLayout {
    int titlePanelLeft, titlePanelRight, titleTextLeft, titleClearLeft;
    int imagePanelLeft, imagePanelRight, imageTextLeft, imageClearLeft;
    int memoryPanelLeft, memoryPanelRight;
    int albumMemoryTextLeft, albumMemoryTextRight, freeMemoryTextLeft;
};

// The positions above where the widest texts fit them; otherwise the image
// panel, then the memory panel, widen just enough and move to the right.
StatusFieldLayout LayOutStatusFields(const StatusTextWidths& widths);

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
