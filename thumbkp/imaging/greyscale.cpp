/*
 * Makes grey versions of images. ConvertToGreyscale computes new pixels for 24-bit sources, but
 * for palette images it recolours the table of a duplicate and leaves the pixels alone.
 * NormalizeGreyImage changes its argument in place, remapping 8-bit pixels so that index and grey
 * level agree. Its tests come before its first write, so a result of 0 leaves the image as it was.
 */
#include "thumbkp/imaging/greyscale.h"

#include <cstring>

#include "thumbkp/imaging/imagerows.h"
#include "thumbkp/base/memory.h"

using namespace imaging;

namespace {

void WriteGreyRamp(RGBQUAD* table) {
    for (int i = 0; i < 256; ++i) table[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
}

bool IsGrey(const RGBQUAD& color) { return color.rgbRed == color.rgbGreen && color.rgbGreen == color.rgbBlue; }

ImageHandle GreyFromTrueColor(const BYTE* source) {
    const BITMAPINFOHEADER* sourceHeader = reinterpret_cast<const BITMAPINFOHEADER*>(source);
    const DWORD width = DWORD(sourceHeader->biWidth), height = DWORD(sourceHeader->biHeight);
    const uint64_t stride = RowStride64(width, 8);
    ImageBuilder result;
    if (result.Create(sourceHeader->biWidth, sourceHeader->biHeight, 8, ERR_OUT_OF_MEMORY) != ERR_NONE) return nullptr;
    BYTE* block = result.block();
    WriteGreyRamp(ImageColors(block));
    const BYTE* sourceRows = ImageBits(source);
    const DWORD sourceStride = DWORD(RowStride64(width, 24));
    BYTE* rows = ImageBits(block);
    for (DWORD y = 0; y < height; ++y) {
        const BYTE* in = sourceRows + uint64_t(y) * sourceStride;
        BYTE* out = rows + uint64_t(y) * stride;
        // Pixels are stored blue, green, red, while GreyLevel takes red first.
        for (DWORD x = 0; x < width; ++x, in += 3) out[x] = GreyLevel(in[2], in[1], in[0]);
    }
    return result.Deliver();
}

}  // namespace

ImageHandle ConvertToGreyscale(ImageHandle image) {
    if (!image) return nullptr;
    MemLockGuard sourceLock(image);
    if (!sourceLock) return nullptr;
    const BYTE* source = sourceLock.as<BYTE>();
    if (!IsUsableImage(image, source)) return nullptr;
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(source);
    if (header->biBitCount == 24) return GreyFromTrueColor(source);

    // Read now, because header points into the locked block and must not be used once the lock is
    // released.
    const DWORD entries = header->biClrUsed;
    sourceLock.Release();
    ImageHandle copy = nullptr;
    if (DuplicateImage(image, &copy) != ERR_NONE) return nullptr;
    // From here the copy is freed on an early return, until Detach hands it to the caller.
    MemOwner owner(copy);
    MemLockGuard lock(copy);
    if (!lock) return nullptr;
    RGBQUAD* table = ImageColors(lock.get());
    for (DWORD i = 0; i < entries; ++i) {
        const BYTE grey = GreyLevel(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
        table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = grey;
    }
    lock.Release();
    return owner.Detach();
}

int NormalizeGreyImage(ImageHandle image) {
    if (!image) return 0;
    MemLockGuard lock(image);
    if (!lock) return 0;
    BYTE* block = lock.as<BYTE>();
    if (!IsUsableImage(image, block)) return 0;
    BITMAPINFOHEADER* header = ImageHeader(block);
    if (header->biBitCount != 4 && header->biBitCount != 8) return 0;
    RGBQUAD* table = ImageColors(block);
    for (DWORD i = 0; i < header->biClrUsed; ++i)
        if (!IsGrey(table[i])) return 0;
    // A 4-bit index cannot hold a grey level up to 255, so the image is accepted unchanged.
    if (header->biBitCount == 4) return 1;

    // Old index -> grey level; indices beyond the declared table show black.
    BYTE map[256] = {};
    for (DWORD i = 0; i < header->biClrUsed; ++i) map[i] = table[i].rgbBlue;
    // The rows move behind a full grey ramp when the table was shorter.
    if (header->biClrUsed != 256) {
        const uint64_t rowBytes = RowStride64(header->biWidth, 8) * DWORD(header->biHeight);
        if (ImageBitsOffset(256) + rowBytes > GlobalSize(image)) return 0;
        // Source and target can overlap, hence memmove; a 16-entry table moves the rows by 960
        // bytes. This must come before biClrUsed changes, since ImageBits then gives the new
        // place, and before the longer ramp overwrites the old one.
        std::memmove(block + ImageBitsOffset(256), ImageBits(block), size_t(rowBytes));
        header->biClrUsed = header->biClrImportant = 256;
    }
    // The old table is lost here, so map has to be filled before this.
    WriteGreyRamp(table);
    // Only the pixels are mapped: the row padding stays zero.
    const DWORD width = DWORD(header->biWidth), height = DWORD(header->biHeight);
    const DWORD stride = DWORD(RowStride64(width, 8));
    BYTE* rows = ImageBits(block);
    for (DWORD y = 0; y < height; ++y) {
        BYTE* row = rows + uint64_t(y) * stride;
        // Entries of equal grey merge: if 3 and 7 are both level 128, their pixels become 128.
        for (DWORD x = 0; x < width; ++x) row[x] = map[row[x]];
    }
    return 1;
}
