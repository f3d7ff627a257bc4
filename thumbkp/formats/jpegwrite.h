// Writing JPEG files (.jpg, .jif): baseline sequential JFIF with the example
// quantisation tables scaled by a quality and the typical Huffman tables.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// The quality the save dispatch writes with.
constexpr int JPEG_SAVE_QUALITY = 99;

// The largest side a frame header can hold.
constexpr LONG JPEG_MAX_SIDE = 65535;

// Writes a 24-bit image as YCbCr sampled 4:2:0 and an 8-bit image as one grey
// component whose samples are its pixel values (the colour table is not
// consulted; the save dispatch makes grey images so). The quality (clamped to
// 1 to 100) scales the quantisation tables; saving uses 99. 101 for a bad
// argument, another depth, a side above 65535 or an image that does not hold
// what its header says (all before the file is made), 200, 203, 514 for a
// value without a Huffman code, 102 and 100 (no file is left).
ErrorCode WriteJpeg(HWND progressWindow, const char* path, ImageHandle image, int quality);
