// Microsoft Paint pictures (.msp): 1-bit rows behind a 32-byte header, plain
// (version 1) or run-length coded behind a table of row lengths (version 2).
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads either version: a 1-bit image, entry 0 black, entry 1 white. 311 when
// the file is neither.
ErrorCode ReadMsp(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a 1-bit image as a version-2 file. 101 for any other image, or one
// wider or higher than 65535 pixels.
ErrorCode WriteMsp(HWND progressWindow, const char* path, ImageHandle image);
