// Photo CD image access: the eight operations the Photo CD reader calls,
// over our own decoder of the three base images (Base/16, Base/4, Base). The
// 4 Base and 16 Base pictures are Base doubled by linear interpolation; the
// Huffman-coded refinements a disc's files may carry are not decoded.
// Portable: both builds use it. Results are 0 or an error number.
#pragma once

#include <cstddef>

// Error numbers (the program's error list holds their texts).
enum : int {
    PCD_OK = 0,
    PCD_CANNOT_OPEN = 201,  // the file cannot be opened
    PCD_INVALID = 3000,     // not a Photo CD image, or too short for the picture asked for
    PCD_BAD_ARGUMENT = 3001,
    PCD_NO_MEMORY = 3002,
    PCD_ABORTED = 3006,     // the abort callback stopped a read
};

// Resolutions 1 to 5.
enum : int { PCD_BASE_16 = 1, PCD_BASE_4 = 2, PCD_BASE = 3, PCD_4BASE = 4, PCD_16BASE = 5 };
// The one output format: bottom-up rows of blue, green, red.
constexpr int PCD_FORMAT_DIB24 = 2;
// Orientations as reported: 0 upright, 1 and 2 portrait (the stored picture
// turned a quarter counter-clockwise and clockwise), 3 upside down.
enum : int { PCD_UPRIGHT = 0, PCD_TURNED_LEFT = 1, PCD_TURNED_RIGHT = 2, PCD_UPSIDE_DOWN = 3 };

struct PcdImage;
typedef PcdImage* PcdHandle;

// Progress: rows done out of the total, and the value given at registration;
// the result is ignored. Abort: a non-zero result stops the read with 3006.
typedef long (*PcdProgressProc)(unsigned done, unsigned total, long data);
typedef int (*PcdAbortProc)(long data);

// 201 when the file cannot be opened, 3000 unless its sector 1 begins
// "PCD_IPI". *image is 0 on failure.
int PcdOpen(const char* path, PcdHandle* image);
// 1 to 5; otherwise 3001. Base (3) until set.
int PcdSelectResolution(PcdHandle image, int resolution);
// Only PCD_FORMAT_DIB24; otherwise 3001.
int PcdSetFormat(PcdHandle image, int format);
// The planes in order 0, 1, 3 (the one order our output has); otherwise 3001.
int PcdSetPlanes(PcdHandle image, int first, int second, int third);
int PcdGetOrientation(PcdHandle image, int* orientation);
int PcdSetProgress(PcdHandle image, PcdProgressProc progress, long data, long reserved);
int PcdSetAbort(PcdHandle image, PcdAbortProc abort, long data, long reserved);
// Width and height of the picture at the selected resolution and orientation.
int PcdGetSize(PcdHandle image, int* width, int* height);
// Fills `bits` with the picture: height rows of `stride` bytes, bottom row
// first, three bytes per pixel; `bits` must hold height × stride bytes. The
// two reserved values are 0. 3000 when the file is too short for the
// picture, 3006 when the abort callback stopped it.
int PcdRead(PcdHandle image, long reservedFirst, long reservedSecond, unsigned char* bits, long stride);
int PcdClose(PcdHandle image);

// The same over a whole file held in memory (which must outlive the handle),
// for tests and fuzzing.
int PcdOpenMemory(const unsigned char* file, size_t length, PcdHandle* image);
