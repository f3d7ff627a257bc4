// The headers of a bitmap file: the 14-byte file header and an info header of
// any size the reader knows (the OS/2 core header, the Windows headers of 40
// to 124 bytes, the 64-byte OS/2 2.x header), brought to one description of
// where the colour table and the bits are and how the pixels are coded.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/imagefile.h"

// How the bits are laid out.
enum BmpPixels {
    BMP_PIXELS_NONE,        // a compression or depth this reader does not decode
    BMP_PIXELS_STORED,      // 1/4/8/24-bit rows as the image keeps them
    BMP_PIXELS_RLE,         // an RLE8 or RLE4 stream
    BMP_PIXELS_MASKED,      // 16- or 32-bit pixels split by channel masks
};

enum BmpChannelIndex { BMP_RED, BMP_GREEN, BMP_BLUE, BMP_ALPHA, BMP_CHANNELS };

struct BmpFileInfo {
    // As a 40-byte header: positive height, the file's bit count and
    // compression; biClrUsed the entries of the file's table (0 for 24 bits
    // and more), biClrImportant likewise.
    BITMAPINFOHEADER header;
    BmpPixels pixels;
    bool topDown;           // the first row in the file is the top one
    DWORD tableEntryBytes;  // 3 (OS/2 core header) or 4
    DWORD tableOffset;      // where the colour table begins
    DWORD tableEntries;     // how many entries are read from the file
    DWORD bitsOffset;       // where the bits begin
    DWORD masks[BMP_CHANNELS];  // for masked pixels; an alpha mask of 0: opaque
};

// Reads and checks the file header and the info header (and the masks that
// follow a 40-byte header), leaving the file position at the colour table.
// 202 when they come up short, 300 for a header size, plane count, bit count,
// size or set of masks this reader does not take. A compression it does not
// decode is no error: `pixels` is then BMP_PIXELS_NONE.
ErrorCode ReadBmpHeaders(InputFile& file, BmpFileInfo* info);
