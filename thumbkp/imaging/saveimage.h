// Saving an image as one of the save types: the writer call of each type and
// sub-format, and what an image must become before the writer takes it.
#pragma once

#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Whether this build has the writer of a save type's sub-format.
bool HasSaveWriter(int saveType, int subformat);

// Writes image to path with the writer of the type and sub-format, reporting
// to the progress window (writer contract). The writer's ErrorCode; 101 for
// no image, a sub-format the type lacks, or a type without a writer here.
ErrorCode SaveImageFile(HWND progressWindow, const char* path, ImageHandle image, int saveType, int subformat);

// The colour-depth change that an image of bitCount bits needs before the
// writer of a type and sub-format can take it.
enum SaveDepthChange {
    SAVE_DEPTH_AS_IS,
    SAVE_DEPTH_INCREASE_TO_16_COLORS,   // 1 bit to 4: Windows RLE has no 1-bit form
    SAVE_DEPTH_DECREASE_TO_256_COLORS,  // 24 bits to 8: nor a 24-bit one; GIF neither
    SAVE_DEPTH_INCREASE_TO_256_COLORS,  // to 8 bits: CUT files are 8-bit only, raster files have no 4-bit form, Targa maps only 8-bit pixels
    SAVE_CHANGE_TO_COMPUSERVE_PICTURE,  // CompuServe RLE: 1 bit at 256 x 192 or 128 x 96 only
};
SaveDepthChange DepthChangeBeforeSave(int saveType, int subformat, WORD bitCount);

// The change a whole image needs: its depth as above, and for the formats of
// a fixed size also its width and height.
SaveDepthChange ImageChangeBeforeSave(int saveType, int subformat, const BITMAPINFOHEADER& header);
