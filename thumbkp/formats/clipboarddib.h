// A device-independent bitmap block as another program put it on the
// clipboard: checked against its own header before anything reads it, and
// copied into an image.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Copies the block (blockSize bytes, as the clipboard's memory object
// reports) into a new normalised image. The block must hold a 40-byte header
// with one plane and 1, 4, 8 or 24 bits per pixel, its colour table and every
// row its header claims (a biSizeImage of 0 stands for the rows' size);
// BI_RLE8 is taken at 8 bits and BI_RLE4 at 4 bits and expanded, reporting to
// progressWindow. 500 (*image 0) for any other block, which the caller passes
// over for the clipboard's next format; 100 on WMU_ABORT; 102 out of memory.
// The block itself is only read.
ErrorCode ClipboardDibToImage(HWND progressWindow, const void* block, size_t blockSize, ImageHandle* image);
