// The greys of the program's own drawing: cell interiors, captions and the
// status bar's fields on light grey, bevels and the progress bar in dark grey.
#pragma once

#include "platform/platform.h"

constexpr COLORREF LIGHT_GREY = RGB(192, 192, 192);
constexpr COLORREF DARK_GREY = RGB(128, 128, 128);
