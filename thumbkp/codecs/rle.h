// The Windows run-length codec (RLE8 and RLE4 bitmap streams), shared by the
// bitmap reader and writer, the clipboard-file reader and clipboard paste.
// The functions here work on a stream and rows; ExpandRleImage and
// CompressRleImage (formats/rleimage.h) apply them to images. Progress goes to
// [from, from + span) of the caller's progress bar.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"

enum class RleKind { Rle8, Rle4 };

// Decodes `length` bytes of stream into `height` rows of `stride` bytes
// (bottom row first) that the caller has zeroed. Decoding ends at the
// end-of-bitmap pair, when the row reaches `height` or when the stream runs
// out; pixels at or beyond a row's end are dropped (their bytes are still
// consumed), and no delta or run moves the output outside the rows. After each
// end of line it reports the rows done out of `height` and empties the message
// queue: ERR_ABORTED on WMU_ABORT.
ErrorCode DecodeRleStream(const BYTE* stream, size_t length, RleKind kind, BYTE* bits, DWORD stride, DWORD height,
                          HWND progressWindow, unsigned from = 0, unsigned span = 100);

// The most bytes that EncodeRleRows can produce for these rows: 2 per source
// byte, 2 per row and 2 more.
uint64_t RleWorstCaseBytes(DWORD stride, DWORD height);

// Encodes the first `width` pixels of `height` rows of `stride` bytes (bottom
// row first) into `out`, which holds at least RleWorstCaseBytes. Runs are
// found over whole bytes (so an RLE4 run is a run of equal pixel pairs, and a
// row of odd width ends in a run or literal of one pixel less); lone bytes
// gather into absolute runs of at most 254 pixels. After each row it reports
// the rows done out of `height` and empties the message queue: ERR_ABORTED on
// WMU_ABORT.
ErrorCode EncodeRleRows(const BYTE* bits, DWORD stride, DWORD height, DWORD width, RleKind kind, BYTE* out,
                        size_t* length, HWND progressWindow, unsigned from = 0, unsigned span = 100);
