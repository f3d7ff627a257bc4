// ReadImage on a .tga file with a progress window, then the writer on what was
// read. The first byte of the input says after how many progress reports to
// abort the read (its low 7 bits; 0: never) and whether to write back run-
// length coded (its high bit); the rest is the file. An image that was read
// whole is written in the pixel kind of its depth and read again: the pixels
// must come back unchanged.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/harness.h"
#include "thumbkp/formats/tga.h"

namespace {

// Images larger than this are not written back, to keep each run short.
constexpr DWORD ROUND_TRIP_MAXIMUM_BYTES = 1u << 20;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "tga fuzz check failed: %s\n", what);
    std::abort();
}

void WriteBack(ImageHandle image, bool compress) {
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) Fail("no header");
    if (header.biSizeImage > ROUND_TRIP_MAXIMUM_BYTES) return;
    const int kind = header.biBitCount == 8 ? TGA_PIXELS_MAPPED_8 : TGA_PIXELS_RGB_24;
    const std::string path = WriteFuzzFile(nullptr, 0, "back.tga");
    if (WriteTga(nullptr, path.c_str(), image, kind, compress) != ERR_NONE) Fail("the writer refused what was read");
    ImageHandle back = nullptr;
    if (ReadImage(path.c_str(), &back, READTYPE_TGA, nullptr, 0, FALSE) != ERR_NONE || !back)
        Fail("what was written does not read");
    if (!SameImagePixels(image, back)) Fail("the written file reads to other pixels");
    MemFree(back);
}

int FuzzTga(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrepareFuzzing();
    const int abortAfter = data[0] & 0x7F;
    const bool compress = (data[0] & 0x80) != 0;
    const std::string path = WriteFuzzFile(data + 1, size - 1, "tga");
    const HandleBaseline baseline;
    ImageHandle image = nullptr;
    const ErrorCode code = ReadImage(path.c_str(), &image, READTYPE_TGA, FuzzProgressWindow(abortAfter), 0, FALSE);
    if (code != ERR_NONE && image) Fail("a failed read delivered an image");
    CheckNormalisedImage(image);
    if (image) {
        WriteBack(image, compress);
        MemFree(image);
    }
    baseline.Check();
    return 0;
}

const FuzzHarnessRegistration registerTga{{"tga", FuzzTga}};

}  // namespace
