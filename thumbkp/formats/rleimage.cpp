// The run-length image operations: the codec (codecs/rle.h) between an image
// whose bits are a stream and the image layout.
#include "thumbkp/formats/rleimage.h"

#include <algorithm>
#include <cstring>

#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/workbuffer.h"
#include "thumbkp/codecs/rle.h"

// Unpacks an RLE8 or RLE4 image into a new uncompressed one. Takes ownership of `compressed`:
// every return path frees it, so the caller must not touch the handle afterwards, even on failure.
// ERR_NONE does not promise an image: a null handle, or one whose header names neither RLE kind,
// leaves `*expanded` null, so test the handle as well as the code.
ErrorCode ExpandRleImage(HWND progressWindow, ImageHandle compressed, ImageHandle* expanded, unsigned from,
                         unsigned span) {
    if (!expanded) {
        if (compressed) MemFree(compressed);
        return ERR_BAD_ARGUMENT;
    }
    *expanded = nullptr;
    if (!compressed) return ERR_NONE;
    const SIZE_T blockSize = GlobalSize(compressed);
    BYTE* source = static_cast<BYTE*>(MemLock(compressed));
    if (!source) {
        // Without a lock the handle goes to MemFree; from here on the block is locked and each
        // exit uses MemKill instead.
        MemFree(compressed);
        return ERR_BAD_ARGUMENT;
    }
    const BITMAPINFOHEADER header = *ImageHeader(source);

    if (header.biCompression != BI_RLE8 && header.biCompression != BI_RLE4) {
        MemKill(compressed);
        return ERR_NONE;
    }
    uint64_t total = 0;
    const uint64_t tableBytes = ImageBitsOffset(header);
    // The block must reach past the header and colour table, or the copy of `tableBytes` below
    // would read beyond it and `blockSize - tableBytes` would wrap around.
    if (header.biSize != 40 || blockSize < tableBytes ||
        !ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, header.biClrUsed, &total)) {
        MemKill(compressed);
        return ERR_BAD_ARGUMENT;
    }

    ImageBuilder result;
    ErrorCode allocated = CheckImagePixels(header.biWidth, header.biHeight);
    if (allocated == ERR_NONE) allocated = result.Allocate(total);
    if (allocated != ERR_NONE) {
        MemKill(compressed);
        return allocated;
    }
    std::memcpy(result.block(), source, (size_t)tableBytes);

    // The stream runs from behind the colour table for biSizeImage bytes, and
    // never beyond the block.
    uint64_t streamBytes = blockSize - tableBytes;
    // A biSizeImage of 0 means no length was stated, so the rest of the block is taken. With 136
    // bytes behind the table, a stated 100 gives 100, while 0 or 500 gives 136.
    if (header.biSizeImage != 0) streamBytes = std::min<uint64_t>(streamBytes, header.biSizeImage);
    const DWORD stride = RowStride(header);
    const DWORD height = (DWORD)header.biHeight;
    const ErrorCode decoded =
        DecodeRleStream(source + tableBytes, (size_t)streamBytes,
                        header.biCompression == BI_RLE8 ? RleKind::Rle8 : RleKind::Rle4,
                        result.block() + tableBytes, stride, height, progressWindow, from, span);
    MemKill(compressed);
    if (decoded != ERR_NONE) return decoded;  // the result goes with `result`

    // The header copied from the source still describes the stream, so both fields are rewritten
    // to match the unpacked rows.
    result.header()->biCompression = BI_RGB;
    result.header()->biSizeImage = (DWORD)((uint64_t)stride * height);
    result.Deliver(expanded);
    return ERR_NONE;
}

// Packs a 4- or 8-bit image into a new RLE image. Unlike ExpandRleImage it only borrows its input,
// which stays locked until return and remains the caller's.
ErrorCode CompressRleImage(HWND progressWindow, ImageHandle image, ImageHandle* compressed, unsigned from,
                           unsigned span) {
    if (!compressed) return ERR_BAD_ARGUMENT;
    *compressed = nullptr;
    if (!image) return ERR_BAD_ARGUMENT;
    const SIZE_T blockSize = GlobalSize(image);
    MemLockGuard lock(image);
    if (!lock) return ERR_BAD_ARGUMENT;
    const BITMAPINFOHEADER header = *ImageHeader(lock.get());
    if (header.biBitCount != 4 && header.biBitCount != 8) return ERR_BAD_ARGUMENT;
    uint64_t total = 0;
    if (!ComputeImageSize(header.biWidth, header.biHeight, header.biBitCount, header.biClrUsed, &total) ||
        blockSize < total)
        return ERR_BAD_ARGUMENT;
    if (progressWindow) SendMessage(progressWindow, SBM_PROGRESS, from, 0);

    const uint64_t tableBytes = ImageBitsOffset(header);
    const DWORD stride = RowStride(header);
    const DWORD height = (DWORD)header.biHeight;
    // The encoded length is unknown beforehand, so encoding goes into a scratch buffer of
    // worst-case size.
    const uint64_t worst = RleWorstCaseBytes(stride, height);
    if (worst > IMAGE_MAX_BYTES - tableBytes) return ERR_OUT_OF_MEMORY;
    WorkBuffer stream;
    RETURN_IF_FAILED(stream.Allocate((DWORD)worst));
    size_t length = 0;
    const RleKind kind = header.biBitCount == 8 ? RleKind::Rle8 : RleKind::Rle4;
    RETURN_IF_FAILED(EncodeRleRows(ImageBits(lock.get()), stride, height, (DWORD)header.biWidth, kind, stream.data(),
                                   &length, progressWindow, from, span));

    ImageBuilder result;
    // Sized by the bytes really produced, not the worst case.
    RETURN_IF_FAILED(result.Allocate(tableBytes + length));
    std::memcpy(result.block(), lock.get(), (size_t)tableBytes);
    std::memcpy(result.block() + tableBytes, stream.data(), length);
    result.header()->biSizeImage = (DWORD)length;
    result.header()->biCompression = header.biBitCount == 8 ? BI_RLE8 : BI_RLE4;
    result.Deliver(compressed);
    return ERR_NONE;
}
