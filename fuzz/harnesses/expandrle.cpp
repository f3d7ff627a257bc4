// ExpandRleImage on a crafted stream. The input: one byte of kind (even: RLE8,
// odd: RLE4) and abort count (byte >> 1, 0: never), 16-bit width and height
// (1 to 1024), then the stream. Whatever expands is normalised, compressed
// again and expanded once more: the rows must come back exactly.
#include <cstdlib>
#include <cstring>

#include "fuzz/harness.h"
#include "thumbkp/formats/rleimage.h"

namespace {

int FuzzExpandRle(const uint8_t* data, size_t size) {
    PrepareFuzzing();
    if (size < 5) return 0;
    const bool rle4 = data[0] & 1;
    const int abortAfter = data[0] >> 1;
    const LONG width = 1 + ((data[1] | (data[2] << 8)) % 1024);
    const LONG height = 1 + ((data[3] | (data[4] << 8)) % 1024);
    const uint8_t* stream = data + 5;
    const size_t streamBytes = size - 5;

    const HandleBaseline baseline;
    const WORD bitCount = rle4 ? 4 : 8;
    const DWORD colors = FullColorCount(bitCount);
    // The block ends with the stream, as the bitmap reader leaves it.
    ImageHandle compressed = nullptr;
    {
        ImageBuilder builder;
        if (builder.Allocate(ImageBitsOffset((uint64_t)colors) + streamBytes) != ERR_NONE) std::abort();
        BYTE* block = builder.block();
        BITMAPINFOHEADER* header = ImageHeader(block);
        header->biSize = 40;
        header->biWidth = width;
        header->biHeight = height;
        header->biPlanes = 1;
        header->biBitCount = bitCount;
        header->biCompression = rle4 ? BI_RLE4 : BI_RLE8;
        header->biSizeImage = (DWORD)streamBytes;
        header->biClrUsed = header->biClrImportant = colors;
        for (DWORD index = 0; index < colors; ++index) ImageColors(block)[index].rgbRed = (BYTE)index;
        if (streamBytes) std::memcpy(ImageBits(block), stream, streamBytes);
        builder.Deliver(&compressed);
    }
    ImageHandle expanded = nullptr;
    const ErrorCode code = ExpandRleImage(FuzzProgressWindow(abortAfter), compressed, &expanded);
    if (code != ERR_NONE && expanded) std::abort();
    if (expanded) {
        expanded = NormalizeImage(expanded);
        if (!expanded) std::abort();
        CheckNormalisedImage(expanded);
        ImageHandle again = nullptr;
        if (CompressRleImage(nullptr, expanded, &again) != ERR_NONE) std::abort();
        ImageHandle round = nullptr;
        if (ExpandRleImage(nullptr, again, &round) != ERR_NONE || !round) std::abort();
        {
            MemLockGuard a(expanded), b(round);
            if (!a || !b) std::abort();
            const BITMAPINFOHEADER& header = *ImageHeader(a.get());
            if (std::memcmp(a.get(), b.get(), ImageBitsOffset(header) + header.biSizeImage) != 0) std::abort();
        }
        MemFree(round);
        MemFree(expanded);
    }
    baseline.Check();
    return 0;
}

const FuzzHarnessRegistration registerExpandRle{{"expandrle", FuzzExpandRle}};

}  // namespace
