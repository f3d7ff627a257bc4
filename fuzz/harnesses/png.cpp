// ReadImage on a .png file with a progress window, then the writer on what was
// read. The first byte of the input says after how many progress reports to
// abort the read (its low 7 bits; 0: never) and whether to mend every chunk's
// CRC before reading (its high bit), so that mutations reach the image data
// instead of stopping at the first CRC; the rest is the file. An image that
// was read whole is written as a PNG file and read again: the pixels must
// come back unchanged.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vector>

#include <zlib.h>

#include "fuzz/harness.h"
#include "thumbkp/formats/png.h"

namespace {

// Images larger than this are not written back, to keep each run short.
constexpr DWORD ROUND_TRIP_MAXIMUM_BYTES = 1u << 20;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "png fuzz check failed: %s\n", what);
    std::abort();
}

void WriteBack(ImageHandle image) {
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) Fail("no header");
    if (header.biSizeImage > ROUND_TRIP_MAXIMUM_BYTES) return;
    const std::string path = WriteFuzzFile(nullptr, 0, "back.png");
    if (WritePng(nullptr, path.c_str(), image) != ERR_NONE) Fail("the writer refused what was read");
    ImageHandle back = nullptr;
    if (ReadImage(path.c_str(), &back, READTYPE_PNG, nullptr, 0, FALSE) != ERR_NONE || !back)
        Fail("what was written does not read");
    if (!SameImagePixels(image, back)) Fail("the written file reads to other pixels");
    MemFree(back);
}

// Rewrites the CRC of every whole chunk behind the signature.
void MendCrcs(std::vector<uint8_t>& file) {
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = (uint32_t)file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (length > file.size() - at - 12) break;
        const uint32_t crc = (uint32_t)crc32(0, file.data() + at + 4, length + 4);
        uint8_t* end = file.data() + at + 8 + length;
        end[0] = (uint8_t)(crc >> 24), end[1] = (uint8_t)(crc >> 16), end[2] = (uint8_t)(crc >> 8), end[3] = (uint8_t)crc;
        at += 12 + (size_t)length;
    }
}

int FuzzPng(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrepareFuzzing();
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 0x80) MendCrcs(file);
    const std::string path = WriteFuzzFile(file.data(), file.size(), "png");
    const HandleBaseline baseline;
    ImageHandle image = nullptr;
    const ErrorCode code =
        ReadImage(path.c_str(), &image, READTYPE_PNG, FuzzProgressWindow(data[0] & 0x7F), 0, FALSE);
    // No partial images: an image comes only with success.
    if (code != ERR_NONE && image) Fail("a failed read delivered an image");
    if (code == ERR_NONE && !image) Fail("a read that succeeded delivered nothing");
    CheckNormalisedImage(image);
    if (image) {
        WriteBack(image);
        MemFree(image);
    }
    baseline.Check();
    return 0;
}

const FuzzHarnessRegistration registerPng{{"png", FuzzPng}};

}  // namespace
