// The album view's grid. Cells are 105 x 110 pixels, the first 5 pixels from
// the view's top left corner; each holds a bevelled frame around an inner
// area with the 80 x 80 thumbnail area and the caption below it. Every
// offset below is from the cell's origin.
#pragma once

constexpr int CELL_WIDTH = 105;
constexpr int CELL_HEIGHT = 110;
constexpr int CELL_MARGIN = 5;  // before the first column and the first row

// The frame spans (0, 0) to (100, 105); the gaps between frames are not on any image.
constexpr int FRAME_RIGHT = 100;
constexpr int FRAME_BOTTOM = 105;
constexpr int BEVEL_WIDTH = 2;

// The inner area, highlighted for the current image.
constexpr int INNER_LEFT = 3;
constexpr int INNER_TOP = 3;
constexpr int INNER_RIGHT = 98;
constexpr int INNER_BOTTOM = 103;

// The thumbnail is centred in its area.
constexpr int THUMBNAIL_AREA_LEFT = 10;
constexpr int THUMBNAIL_AREA_TOP = 5;
constexpr int THUMBNAIL_AREA_SIZE = 80;

// The caption is centred on the cell's middle, its text box starting here.
constexpr int CAPTION_CENTRE = 50;
constexpr int CAPTION_TOP = 87;

// The most cells whose drawn bitmaps the view keeps.
constexpr int MAXIMUM_CACHED_CELLS = 120;
