// The one way the album reads an image file that becomes, or refreshes, an
// entry, and the read results that stop the whole add or update.
#pragma once

#include <string>

#include "platform/platform.h"
#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/readimage.h"

// Reads `path`: a large photo is decoded only as large as its thumbnail needs
// (the reduction says how it was read, for the entry's sizes and thumbnail).
ErrorCode ReadForAlbum(const std::string& path, ReadType type, HWND progressWindow, ImageHandle* image,
                       ReadReduction* reduction);

// Whether a read's code stops the whole add or update: ESC, or memory running
// out (a read says so in its own words).
bool ReadStopsTheWork(ErrorCode read);

// The stop code for such a read: 100 or 102, the read's own message shown
// once for memory (the memory manager kept quiet during the read).
ErrorCode StopCodeOfRead(ErrorCode read);
