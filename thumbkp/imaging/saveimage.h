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
    SAVE_DEPTH_DECREASE_TO_2_COLORS,    // to 1 bit: Microsoft Paint holds nothing else
    SAVE_DEPTH_INCREASE_TO_256_GREYS,   // 4 bits to 8, then grey: GEM paint planes are grey levels
    SAVE_DEPTH_GREYSCALE,               // 8 bits grey, from any colours or 24 bits
    SAVE_DEPTH_MACPAINT_PAGE,           // 1 bit, 576 by 720
    SAVE_DEPTH_INCREASE_TO_16M_COLORS,  // to 24 bits: a JPEG holds grey levels or true colour
};
// An 8-bit image written as GEM paint planes must be grey, which only the
// image itself tells (SAVE_DEPTH_AS_IS here), and MacPaint's page has one
// size, which ImageChangeBeforeSave checks. JPEG files take 24 bits and 8-bit
// greys: 1 bit is increased to 256 colours, 4 bits to 16.7 million (a 4-bit
// grey image to 256 colours, which ImageChangeBeforeSave tells), 8 bits as
// they are (unless not grey: ImageChangeBeforeSave).
SaveDepthChange DepthChangeBeforeSave(int saveType, int subformat, WORD bitCount);

// The change an image needs before the writer of a type and sub-format takes
// it: DepthChangeBeforeSave's for its depth, and what its size (MacPaint) or
// colours (an 8-bit GEM paint image must be grey; a 4-bit grey image saved
// as JPEG needs only 256 colours, an 8-bit colour one 16.7 million) ask further; CompuServe RLE
// takes only 1-bit pictures of 256 by 192 or 128 by 96. As before any
// saving, an 8-bit grey image is first brought to the standard grey order in
// place (NormalizeGreyImage), which keeps its picture. SAVE_DEPTH_AS_IS for no
// image.
SaveDepthChange ImageChangeBeforeSave(int saveType, int subformat, ImageHandle image);

// The question the program asks before it makes a change ("\n" breaks the
// line); nullptr for SAVE_DEPTH_AS_IS.
const char* SaveChangeQuestion(SaveDepthChange change);
