// The JPEG decoder's Exif reading: the Orientation tag of an APP1 "Exif"
// segment, found in the TIFF structure the segment holds. Only the first
// image directory is read, every offset and count checked against the
// segment's bytes; anything malformed leaves the orientation at 1.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "thumbkp/codecs/jpeg/jpeginput.h"

// How the stored rows stand to the upright picture (the Exif Orientation
// values): 1 upright, 2 mirrored left to right, 3 turned half round, 4
// mirrored top to bottom, 5 mirrored along the main diagonal, 6 to be turned
// a quarter clockwise, 7 mirrored along the other diagonal, 8 to be turned a
// quarter anticlockwise.
constexpr int EXIF_ORIENTATION_UPRIGHT = 1;

// The Orientation of a TIFF structure (the segment's bytes behind "Exif\0\0"):
// 1 to 8, or 1 when the structure is malformed or holds no valid tag.
int ExifOrientation(const BYTE* tiff, size_t size);

// Reads the APP1 segment at the input (its length word next) to its end.
// When it is an Exif segment and *orientation is still 1, sets it from the
// segment's Orientation tag. Never fails: a segment whose copy cannot be
// had is passed over.
void ReadExifSegment(JpegInput& input, int* orientation);
