// JPEG (JFIF) files (.jpg, .jif): the reader.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readreduction.h"

// Reads the first scan of a sequential, Huffman-coded, 8-bit JPEG file: one
// component into an 8-bit grey image, three (YCbCr) into a 24-bit image,
// upright as the orientation tag of an Exif segment says (a malformed segment
// is passed over). Progressive, arithmetic-coded, lossless and hierarchical
// files give 527. A corrupt entropy-coded stream asks once whether to go on
// (No: 100, no image). A file that ends early completes its image without an
// error.
ErrorCode ReadJpeg(HWND progressWindow, const char* path, ImageHandle* image);

// The same, decoded at the reduction `reduction->choose` gives for the upright
// picture's size, and the fields of *reduction set.
ErrorCode ReadJpegReduced(HWND progressWindow, const char* path, ImageHandle* image, ReadReduction* reduction);
