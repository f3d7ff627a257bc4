// Targa files (.tga): colour-mapped, true-colour and greyscale pictures,
// uncompressed or run-length coded.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Reads a Targa file of image type 1, 2, 3 or their run-length forms 9, 10,
// 11 into an 8-bit image (colour-mapped and greyscale files) or a 24-bit one
// (true colour). 317 for a file this reader does not take; a file whose data
// ends early gives the rows it holds and black below them, with 0.
ErrorCode ReadTga(HWND progressWindow, const char* path, ImageHandle* image);

// The pixels WriteTga writes.
enum : int {
    TGA_PIXELS_MAPPED_8 = 0,  // colour-mapped, from an 8-bit image
    TGA_PIXELS_RGB_16 = 1,    // true colour, 5 bits a component, from a 24-bit image
    TGA_PIXELS_RGB_24 = 2,    // true colour, from a 24-bit image
};
// Writes a normalised image as a Targa file of the pixel kind, rows bottom
// first, run-length coded when `compress` is set. 101 for a pixel kind the
// image's depth does not give, or an image that does not hold what its header
// says.
ErrorCode WriteTga(HWND progressWindow, const char* path, ImageHandle image, int pixelKind, bool compress);
