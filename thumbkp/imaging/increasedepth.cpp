/*
 * Rewrites a 1-, 4- or 8-bit image at 4, 8 or 24 bits per pixel. Each row is first unpacked to one
 * colour index per byte and then packed for the target, so the packing code need not know the
 * source depth. Indices are carried over unchanged for 4 and 8 bits, which is why the colour table
 * is copied along; for 24 bits they are replaced by the colours themselves.
 */
#include "thumbkp/imaging/increasedepth.h"

#include <cstring>

#include "thumbkp/imaging/imagerows.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"

using namespace imaging;

ImageHandle IncreaseColorDepth(HWND progressWindow, ImageHandle image, int targetBits) {
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, 0, 0);
    if (!image || (targetBits != 4 && targetBits != 8 && targetBits != 24)) return nullptr;

    MemLockGuard sourceLock(image);
    if (!sourceLock) return nullptr;
    BYTE* source = sourceLock.as<BYTE>();
    const BITMAPINFOHEADER* sourceHeader = ImageHeader(source);
    if (!IsUsableImage(image, source)) return nullptr;
    const DWORD sourceBits = sourceHeader->biBitCount;
    // The caller gets its own handle back here, not a copy, so it must compare handles before
    // freeing both.
    if (sourceBits >= DWORD(targetBits)) return image;

    const DWORD width = DWORD(sourceHeader->biWidth);
    const DWORD height = DWORD(sourceHeader->biHeight);
    const DWORD sourceStride = DWORD(RowStride64(width, sourceBits));
    const uint64_t newStride = RowStride64(width, targetBits);
    const DWORD tableEntries = FullColorCount(targetBits);

    ImageBuilder result;
    if (result.Create(sourceHeader->biWidth, sourceHeader->biHeight, WORD(targetBits), ERR_OUT_OF_MEMORY) != ERR_NONE)
        return nullptr;
    BYTE* block = result.block();
    // The source's colours through a full table: entries it does not declare are black.
    RGBQUAD colors[256] = {};
    std::memcpy(colors, ImageColors(source), 4 * size_t(sourceHeader->biClrUsed));
    // A target without a colour table skips this copy. The count follows the source depth, not
    // biClrUsed, so entries the source left undeclared are written as black.
    if (tableEntries) std::memcpy(ImageColors(block), colors, 4 * size_t(FullColorCount(sourceBits)));

    WorkBuffer workRow;
    if (workRow.Allocate(width) != ERR_NONE) return nullptr;
    BYTE* indices = workRow.data();

    const BYTE* sourceRows = ImageBits(source);
    BYTE* resultRows = ImageBits(block);
    for (DWORD j = 0; j < height; ++j) {
        const DWORD y = height - 1 - j;  // from the top row of the picture down
        if (progressWindow) {
            if (PumpMessages() == ERR_ABORTED) return nullptr;
            SendMessage(progressWindow, SBM_PROGRESS, ProgressPercent(j + 1, height), 0);
        }
        // Source and result use the same row number y, so the picture keeps its orientation
        // although the strides differ.
        const BYTE* row = sourceRows + uint64_t(y) * sourceStride;
        for (DWORD x = 0; x < width; ++x) indices[x] = PixelIndex(row, sourceBits, x);
        BYTE* out = resultRows + uint64_t(y) * newStride;
        if (targetBits == 24) {
            for (DWORD x = 0; x < width; ++x) {
                const RGBQUAD& color = colors[indices[x]];
                out[0] = color.rgbBlue;
                out[1] = color.rgbGreen;
                out[2] = color.rgbRed;
                out += 3;
            }
        } else if (targetBits == 8) {
            std::memcpy(out, indices, width);
        } else {
            // The even pixel takes the high four bits and assigns the whole byte, which clears the
            // low half; the odd pixel is then merged in. The left-to-right order therefore
            // matters: indices 1 and 1 give 0x10, then 0x11.
            for (DWORD x = 0; x < width; ++x) {
                if (x & 1)
                    out[x >> 1] |= indices[x];
                else
                    out[x >> 1] = BYTE(indices[x] << 4);
            }
        }
    }
    return result.Deliver();
}
