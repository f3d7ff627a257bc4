// Grey copies of images, the standard grey order of 8-bit grey images, and
// the logical palette an image is shown with.
#pragma once

#include "thumbkp/formats/image.h"

// A grey copy: a 24-bit image becomes 8 bits over the standard grey ramp
// (index = grey level); a palette image keeps its pixels and gets a grey
// colour table. 0 for a missing or damaged image or lack of memory.
ImageHandle ConvertToGreyscale(ImageHandle image);

// 1 when `image` is a 4- or 8-bit image whose colour table is all grey, else
// 0. An 8-bit grey image is rearranged in place so that every pixel's index
// equals its grey level over the standard grey ramp.
int NormalizeGreyImage(ImageHandle image);

// The colours of the logical palette an image is shown with: the colour
// table of a palette image, the 256-entry display cube for a 24-bit image.
// Fills `colors` (room for 256) and returns the number of entries, 0 for a
// missing or damaged image.
DWORD ImagePaletteColors(ImageHandle image, RGBQUAD* colors);

#ifdef _WIN32
// The logical palette (version 0x300) for ImagePaletteColors; the caller deletes it.
HPALETTE CreateImagePalette(ImageHandle image);
#endif
