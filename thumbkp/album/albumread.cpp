/*
 * Hooks the thumbnail's own choice of reduction into the image reader and sorts out failed reads:
 * ReadStopsTheWork tests the code, then StopCodeOfRead translates it.
 */
#include "thumbkp/album/albumread.h"

#include "thumbkp/album/album.h"
#include "thumbkp/album/thumbnail.h"

ErrorCode ReadForAlbum(const std::string& path, ReadType type, HWND progressWindow, ImageHandle* image,
                       ReadReduction* reduction) {
    *reduction = ReadReduction();
    reduction->choose = ThumbnailReduction;
    return ReadImage(path.c_str(), image, type, progressWindow, 1, FALSE, reduction);
}

bool ReadStopsTheWork(ErrorCode read) {
    return read == ERR_ABORTED || read == ERR_OUT_OF_MEMORY || read == ERR_IMAGE_NO_MEMORY;
}

ErrorCode StopCodeOfRead(ErrorCode read) {
    if (read != ERR_IMAGE_NO_MEMORY) return read;
    ShowAlbumError(read);
    return ERR_OUT_OF_MEMORY;
}
