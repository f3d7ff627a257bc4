// A device-dependent bitmap captured as an image through the display driver
// (clipboard bitmaps, metafiles played into a bitmap). It needs the display
// driver: only the Win32 build's core has it.
#pragma once

#ifdef _WIN32

#include "platform/platform.h"
#include "thumbkp/formats/image.h"

// The bitmap at the next depth an image supports, its colours through
// `palette` (0: the display's). 0 on failure.
ImageHandle BitmapToImage(HBITMAP bitmap, HPALETTE palette);

#endif
