// Portable Network Graphics files (.png).
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads a PNG file of any colour type and bit depth, interlaced or not. Its
// pixels come as 1-bit (1-bit grey and palette files), 4-bit (2- and 4-bit
// ones), 8-bit (8- and 16-bit grey and palette files, grey with alpha) or
// 24-bit images (true colour, with or without alpha); 16-bit samples are
// rounded to 8 bits, and transparency (an alpha channel, or the transparency
// chunk's colour key or palette alphas) is composited over white. Every
// chunk's CRC and the compressed data's own check are verified; a file that
// breaks either, or whose image data come out longer or shorter than its
// header says, gives no image. 0, 100, 101, 102, 201, 202 (the header cannot
// be read), 325 (not a valid or supported file, a size the image layout
// cannot hold), 503 (the file ends inside or before the image data), 504 (a
// palette file without a palette), 505 (no image data).
ErrorCode ReadPng(HWND progressWindow, const char* path, ImageHandle* image);

// Writes a normalised image as a PNG file: 1-, 4- and 8-bit images as palette
// files of their depth with their full colour table, 24-bit images as 8-bit
// RGB. Palette rows are stored unfiltered; each true-colour row takes the
// filter whose bytes have the smallest sum of magnitudes; the data are
// deflated at level 6. 101 for a bad argument or an image that does not hold
// what its header says.
ErrorCode WritePng(HWND progressWindow, const char* path, ImageHandle image);
