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
