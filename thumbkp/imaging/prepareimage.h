// Bringing an image to what the writer of a save type can hold: the
// questions asked first, and the depth, grey and size changes made on Yes.
#pragma once

#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// The change that an image needs before the writer of a type and sub-format
// takes it, decided by its depth, whether it is grey (NormalizeGreyImage)
// and, for MacPaint and CompuServe RLE, its size.
enum SavePreparation {
    PREPARE_AS_IS,
    PREPARE_INCREASE_TO_16_COLORS,      // 1 bit to 4: Windows RLE has no 1-bit form
    PREPARE_DECREASE_TO_256_COLORS,     // 24 bits quantised to 8
    PREPARE_INCREASE_TO_256_COLORS,     // to 8 bits
    PREPARE_INCREASE_TO_256_GREYS,      // 4 bits to 8, then greyscaled
    PREPARE_GREYSCALE,                  // greyscaled to 8-bit greys
    PREPARE_INCREASE_TO_16M_COLORS,     // to 24 bits
    PREPARE_DECREASE_TO_2_COLORS,       // reduced to black and white
    PREPARE_MACPAINT_PAGE,              // black and white on the 576 by 720 page
    PREPARE_COMPUSERVE_PICTURE,         // black and white, 256 by 192
    PREPARE_REFUSED,                    // a sub-format the type lacks
};

// The preparation an image of this depth (grey: a 4- or 8-bit image with an
// all-grey colour table) needs for the type and sub-format, before its size
// is looked at.
SavePreparation SavePreparationOf(int saveType, int subformat, WORD bitCount, bool grey);

// The preparation this image needs: SavePreparationOf for its depth and
// colours, and PREPARE_AS_IS for a 1-bit picture that already has the
// MacPaint page's size (576 by 720) or CompuServe RLE's (256 by 192, or the
// small 128 by 96). An 8-bit grey image is first brought to the standard grey
// order in place (NormalizeGreyImage). PREPARE_REFUSED for no image.
SavePreparation ImagePreparationOf(int saveType, int subformat, ImageHandle image);

// The question that announces a preparation, word for word; nullptr for
// PREPARE_AS_IS and PREPARE_REFUSED.
const char* SavePreparationQuestion(SavePreparation preparation);

// The image to save as the type and sub-format: `image` itself when nothing
// needs changing, a new image that the caller frees after saving, or 0 when
// the user answered No, the sub-format is not the type's, or a change failed
// or was aborted (ESC). Each change is first asked (a message box owned by the
// focus window) and then runs in busy mode, reporting to progressWindow.
// `image` is never freed; an 8-bit grey image is brought to the standard grey
// order in place. *resizeError is set to the ErrorCode of a failed resizing
// (for the caller to show), otherwise 0.
ImageHandle PrepareImageForSaveType(HWND progressWindow, ImageHandle image, int saveType, int subformat,
                                    ErrorCode* resizeError = nullptr);

// The questions go to a message box owned by the focus window, or to this
// handler when one is installed (the command-line tool answers them itself).
typedef int (*SaveQuestionHandler)(HWND owner, const char* text, const char* caption, UINT type);
SaveQuestionHandler SetSaveQuestionHandler(SaveQuestionHandler handler);  // returns the previous one
