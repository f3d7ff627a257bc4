// The JPEG decoder: one pass over a Huffman-coded, 8-bit file of one (grey) or
// three (YCbCr) components. A sequential file has its first scan decoded row
// of MCUs by row of MCUs into an image's rows from the bottom row up; a
// progressive one has every scan gathered into its blocks' coefficients
// first, which then become rows the same way.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/codecs/jpeg/jpeginput.h"

// The image the decoder fills, made once the headers are known.
class JpegImageTarget {
public:
    // An image of `width` x `height` pixels, 8-bit grey or 24-bit colour,
    // zero-filled; *bits is its bottom row and rows are `stride` bytes apart.
    virtual ErrorCode Create(DWORD width, DWORD height, bool colour, BYTE** bits, size_t* stride) = 0;

    // Asked once the headers are read, before Create: the file's Exif
    // orientation (1 to 8; 1 without one), then the reduction of the decode
    // for a frame of `width` x `height` pixels: 1 (full size), 2, 4 or 8, the
    // image then being width / reduction x height / reduction rounded up.
    virtual void NoteOrientation(int orientation) { (void)orientation; }
    virtual int Reduction(DWORD width, DWORD height) {
        (void)width;
        (void)height;
        return 1;
    }

protected:
    ~JpegImageTarget() = default;
};

// Reads the headers, has the target make the image (reduced when it asks) and
// decodes into it, reporting SBM_PROGRESS after each row of MCUs (of each scan,
// then of the rows made, for a progressive file); 100 when WMU_ABORT comes or
// the user chose not to go on with a corrupted file. The codes are those of
// the JPEG decoder in the error list; a sequential file that ends early
// completes its image as if the rest of the file were zero bytes, a
// progressive one with the coefficients its data gave.
ErrorCode DecodeJpeg(HWND progressWindow, JpegByteSource& source, JpegImageTarget& target);
