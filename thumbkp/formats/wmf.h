// Windows metafiles (.wmf), with or without the 22-byte placeable header,
// imported by playing them into a bitmap. There is no writer.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// What the file's headers say: the metafile's bytes start at `dataOffset`
// (22 behind a placeable header, else 0) and take `dataBytes` of memory;
// the original size is 0 × 0 when it is not known.
struct WmfFileInfo {
    bool placeable;
    LONG originalWidth;
    LONG originalHeight;
    uint64_t dataOffset;
    uint64_t dataBytes;
};

// The original size of a placeable header's bounding box at 96 pixels per
// inch (32-bit integer arithmetic, truncated); 0 × 0 for no units per inch or
// a box that is empty or turned inside out.
void PlaceableSize(int16_t left, int16_t top, int16_t right, int16_t bottom, WORD unitsPerInch, LONG* width,
                   LONG* height);

// Reads the headers of an open file from its start: 202 when one is short,
// 319 for a metafile type other than 1 or 2. The memory for a placeable
// file's bits is twice its size in words, but never more than the file's
// length.
ErrorCode ReadWmfHeaders(class InputFile& file, WmfFileInfo* info);

// Imports the metafile as an image of the display's depth at its original
// size (100 × 100 when that is not known), or at the size the user gives in
// the "Meta Picture Import" dialog when `ask` is set and there is a progress
// window; `name` is shown there for an unknown size. Progress 0, 50 and 100;
// WMU_ABORT at 50 or 100 gives 100 and no image. 101 for an empty path or no
// `image`; 201, 202, 319 as the file says; 102 for the bits' memory; 538
// when no metafile or no bitmap can be made. Only the Win32 build plays
// metafiles: the native build checks the file and answers 538.
ErrorCode ReadWmf(HWND progressWindow, const char* path, ImageHandle* image, HINSTANCE instance, const char* name,
                  BOOL ask);
