// The first image file directory of a tagged image file: the values the
// reader keeps (with their defaults when a tag is absent), the checks that
// refuse what it cannot decode, where each strip begins, and the colour table.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/codecs/tiff/tiffsource.h"

enum : WORD {
    TIFF_COMPRESSION_NONE = 1,
    TIFF_COMPRESSION_CCITT_MH = 2,
    TIFF_COMPRESSION_LZW = 5,
    TIFF_COMPRESSION_PACKBITS = 32773,
};
enum : WORD {
    TIFF_PHOTOMETRIC_WHITE_IS_ZERO = 0,
    TIFF_PHOTOMETRIC_BLACK_IS_ZERO = 1,
    TIFF_PHOTOMETRIC_SEPARATED = 5,  // CMYK inks
    TIFF_PHOTOMETRIC_NONE = 0xFFFF,  // absent: matches no case
};

// One 12-byte directory entry, its value field kept as the file holds it.
struct TiffEntry {
    WORD tag = 0;
    WORD type = 0;
    DWORD count = 0;
    BYTE field[4] = {};
};

struct TiffDirectory {
    bool bigEndian = false;
    DWORD width = 0;
    DWORD length = 0;
    WORD bitsPerSample = 1;  // 0 when the samples differ
    WORD compression = TIFF_COMPRESSION_NONE;
    WORD photometric = TIFF_PHOTOMETRIC_NONE;
    WORD samplesPerPixel = 1;
    DWORD rowsPerStrip = 0;
    WORD planarConfiguration = 1;
    WORD grayResponseUnit = 0;
    WORD predictor = 1;
    TiffEntry stripOffsets;  // count 0 when absent
    // GrayResponseCurve and ColorMap share one entry: the later one wins.
    TiffEntry table;
    bool tableGiven = false;
};

// Reads the header and the first directory: 202 for a file shorter than its
// header or directory, 318 for a first byte other than 'I' or 'M', 537 when
// 42 does not follow.
ErrorCode ReadTiffDirectory(TiffSource& source, TiffDirectory* directory);

// 534, 533, 535, 536 and 318 in that order for what the reader refuses.
ErrorCode CheckTiffDirectory(TiffSource& source, const TiffDirectory& directory);

// Element `index` of an entry's values: from the value field when they all fit
// its 4 bytes, else from the file at the offset the field holds (202 when the
// file ends first).
ErrorCode ReadTiffElement(TiffSource& source, const TiffDirectory& directory, const TiffEntry& entry, DWORD index,
                          DWORD* value);

// The strips and the rows each holds: one strip holds every row.
DWORD TiffStripCount(const TiffDirectory& directory);
DWORD TiffRowsPerStrip(const TiffDirectory& directory);

// Fills the 2^bitCount entries of an image of 1, 4 or 8 bits. *twoEntries
// says the table came from the two-entry case (black and white, or white and
// black for WhiteIsZero), which the bilevel fix-up rewrites. 202 for a short
// colour map or curve.
ErrorCode ReadTiffColorTable(TiffSource& source, const TiffDirectory& directory, unsigned bitCount,
                             RGBQUAD* colors, bool* twoEntries);
