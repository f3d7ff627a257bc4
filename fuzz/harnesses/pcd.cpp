// ReadImage on a .pcd file with a progress window. The first byte of the
// input chooses the resolution (its value modulo 5, plus 1) and after how many
// progress reports to abort the decode (its value divided by 5; 0: never);
// the rest is the file. A read that succeeds gives an image of exactly the
// choice's size.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness.h"
#include "thumbkp/formats/pcd.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pcd fuzz check failed: %s\n", what);
    std::abort();
}

int FuzzPcd(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrepareFuzzing();
    const int choice = data[0] % 5 + 1;
    const int abortAfter = data[0] / 5;
    const std::string path = WriteFuzzFile(data + 1, size - 1, "pcd");
    const HandleBaseline baseline;
    ImageHandle image = nullptr;
    const ErrorCode code = ReadImage(path.c_str(), &image, READTYPE_PCD, FuzzProgressWindow(abortAfter), choice, FALSE);
    if (code != ERR_NONE && image) Fail("a failed read delivered an image");
    if (code == ERR_NONE && !image) Fail("a read that succeeded delivered nothing");
    CheckNormalisedImage(image);
    if (image) {
        BITMAPINFOHEADER header;
        if (GetImageHeader(image, &header) != ERR_NONE) Fail("no header");
        LONG landscapeWidth = 0, landscapeHeight = 0;
        PcdChoiceSize(choice, false, &landscapeWidth, &landscapeHeight);
        const bool landscape = header.biWidth == landscapeWidth && header.biHeight == landscapeHeight;
        const bool portrait = header.biWidth == landscapeHeight && header.biHeight == landscapeWidth;
        if (header.biBitCount != 24 || !(landscape || portrait)) Fail("the image is not of the choice's size");
        MemFree(image);
    }
    baseline.Check();
    return 0;
}

const FuzzHarnessRegistration registerPcd{{"pcd", FuzzPcd}};

}  // namespace
