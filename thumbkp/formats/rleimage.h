// Images whose bits are a Windows run-length stream (biCompression BI_RLE8 or
// BI_RLE4), as the bitmap file and the clipboard hold them: expanded to the
// image layout and compressed from it through the codec (codecs/rle.h).
// Progress goes to [from, from + span) of the caller's progress bar.
#pragma once

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// Expands an image whose bits are an RLE8 (biCompression 1) or RLE4 (2)
// stream of biSizeImage bytes. The given handle is consumed (released in
// every outcome). For another compression there is no image and ErrorCode 0.
ErrorCode ExpandRleImage(HWND progressWindow, ImageHandle compressed, ImageHandle* expanded, unsigned from = 0,
                         unsigned span = 100);

// Compresses a normalised 4- or 8-bit image to RLE4/RLE8; the image is left
// unchanged. The result has the same header and colour table, biCompression 2
// or 1 and biSizeImage = the stream's length. 101 for other depths.
ErrorCode CompressRleImage(HWND progressWindow, ImageHandle image, ImageHandle* compressed, unsigned from = 0,
                           unsigned span = 100);
