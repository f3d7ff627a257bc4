// The read dispatch: from a file name to a ReadType, from a ReadType to its
// reader, and from the reader's image to the normalised layout
// (formats/image.h). Each format's own header declares its reader and writer.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/readreduction.h"

// ---- ReadType -----------------------------------------------------------------

typedef WORD ReadType;
enum : ReadType {
    READTYPE_BMP = 2,
    READTYPE_CLP = 3,
    READTYPE_CUT = 4,
    READTYPE_DIB = 5,
    READTYPE_GIF = 6,
    READTYPE_IFF = 7,
    READTYPE_IMG = 8,
    READTYPE_JIF = 9,
    READTYPE_JPG = 10,
    READTYPE_LBM = 11,
    READTYPE_MAC = 12,
    READTYPE_MSP = 13,
    READTYPE_PCD = 14,
    READTYPE_PCX = 15,
    READTYPE_PIC = 16,
    READTYPE_RAS = 17,
    READTYPE_RLE = 18,
    READTYPE_TGA = 19,
    READTYPE_TIF = 20,
    READTYPE_WMF = 21,
    READTYPE_WPG = 22,
    READTYPE_PNG = 23,
    READTYPE_UNKNOWN = 100,
};

// ReadType of the last three characters of a file name (any case); 100 when
// they name no known format (or `lastThree` is null).
ReadType GetReadType(const char* lastThree);

// ReadType of a whole path: the last three characters of its file-name part,
// with no check for a dot (so "x.jpeg" gives 100).
ReadType GetReadTypeOfPath(const char* path);

// Human-readable format name of a ReadType ("Windows bitmap", ...); "unknown"
// for 100.
const char* ReadTypeName(ReadType type);

// True when ReadImage has a reader for the ReadType in this build.
bool HasReader(ReadType type);

// Reads `path` with the reader of `type` and normalises what it read; the
// image comes with the reader's code even when that is not 0 (a partly read
// image). Photo CD size choices (0 to 5) and the metafile flag pass through
// to the readers that take them. With `reduction`, a JPEG file is decoded
// reduced as its choice says (formats/readreduction.h); its fields are set
// for every type (reduction 1 and the image's size for the other readers).
ErrorCode ReadImage(const char* path, ImageHandle* image, ReadType type, HWND progressWindow,
                    int photoCdSize, BOOL metafileFlag, ReadReduction* reduction = nullptr);

// A reader whose file ends before the picture does keeps what it read (the
// rest black) and succeeds; it notes the early end here so that a caller can
// warn. ReadImage clears the note before it calls the reader.
void NoteImageEndedEarly();
bool ImageEndedEarly();

// Every reader takes (progress window or 0, path, ImageHandle to fill) and
// follows the reader contract (formats/imagefile.h has the shared plumbing).
typedef ErrorCode (*ImageReader)(HWND progressWindow, const char* path, ImageHandle* image);

// RLE file kinds.
enum : BYTE {
    RLE_KIND_WINDOWS = 1,     // "BM": a Windows bitmap, read by ReadBmp
    RLE_KIND_COMPUSERVE = 10, // ESC "G" "H"/"M": CompuServe RLE, its own reader
};
// Looks at the first three bytes of an .rle file. 0, 101, 201, 202 or 600.
ErrorCode GetRleKind(const char* path, BYTE* kind);

