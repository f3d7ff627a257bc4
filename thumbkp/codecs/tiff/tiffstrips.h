// The strips of a tagged image file decoded into an image's rows: the first
// row of the file goes into the last row of the bitmap, each strip holds its
// rows (one strip holds all), and decoding stops once every row is stored.
// Strips uncompressed, PackBits, LZW (with horizontal differencing) or
// Modified Huffman coded. A compressed strip whose data ends early (or breaks
// off with a code its table cannot hold) leaves its remaining rows black.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/codecs/tiff/tiffdirectory.h"

// The rows to fill, zero-filled: `rowBytes` of the file's pixels at the start
// of each `stride`-byte row, bottom row first.
struct TiffRows {
    BYTE* bits;
    size_t stride;
    DWORD width;
    DWORD height;
    unsigned bitsPerPixel;  // samples x bits per sample: 1, 4, 8, 24 or 32
    size_t rowBytes;
    BYTE* Row(DWORD top) const { return bits + (size_t)(height - 1 - top) * stride; }
};

// The bytes of a row of the file: 1 -> ceil(width / 8), 4 -> ceil(width / 2),
// 8 -> width, 24 -> 3 x width, 32 -> 4 x width; 0 for any other product.
uint64_t TiffRowBytes(DWORD width, unsigned bitsPerPixel);

// Decodes the directory's strips by its compression with SBM_PROGRESS before
// each row (uncompressed with one strip, PackBits, Modified Huffman), before
// each strip (uncompressed with several) or at each refill and strip change
// (LZW); the uncompressed and LZW decoders report 100 when they finish.
// 531 for another compression, 532 for an invalid Modified Huffman code or a
// run past the row, 202 for a short uncompressed row or a read error, 100 when
// aborted, 102 for the decoders' buffers.
ErrorCode DecodeTiffStrips(HWND progressWindow, TiffSource& source, const TiffDirectory& directory,
                           const TiffRows& rows);
