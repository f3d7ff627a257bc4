// A folder of pictures in many formats, written by our own writers, for the
// scan tests of both builds: 1-, 8- and 24-bit patterns of many sizes (most
// larger than a thumbnail), a sub-folder, a file that is not the picture its
// name says and a truncated one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "thumbkp/base/memory.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/gif.h"
#include "thumbkp/formats/iff.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/jpegwrite.h"
#include "thumbkp/formats/msp.h"
#include "thumbkp/formats/pcx.h"
#include "thumbkp/formats/ras.h"
#include "thumbkp/formats/tga.h"

namespace testsupport {

// An image of w x h and `bits` whose pixels follow picture number `seed`.
inline ImageHandle MixedPattern(LONG width, LONG height, WORD bits, int seed) {
    ImageHandle image = nullptr;
    if (CreateImage(width, height, bits, ERR_BAD_ARGUMENT, &image) != ERR_NONE) return nullptr;
    MemLockGuard lock(image);
    BYTE* block = lock.as<BYTE>();
    const DWORD colors = ImageHeader(block)->biClrUsed;
    for (DWORD i = 0; i < colors; ++i)
        ImageColors(block)[i] = RGBQUAD{(BYTE)(i * 7 + seed), (BYTE)(255 - i), (BYTE)(i * 3), 0};
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = ImageRow(block, (DWORD)y);
        for (LONG x = 0; x < width; ++x) {
            const int v = (int)(x * 5 + y * 3 + seed * 17 + ((x ^ y) & 31));
            if (bits == 24) {
                row[3 * x] = (BYTE)v;
                row[3 * x + 1] = (BYTE)(y * 4 + seed);
                row[3 * x + 2] = (BYTE)(x * 2 - y);
            } else if (bits == 8) {
                row[x] = (BYTE)v;
            } else if ((v / 9) & 1) {
                row[x / 8] |= (BYTE)(0x80 >> (x % 8));
            }
        }
    }
    return image;
}

// Writes the folder under `directory` (made as needed); returns the number of
// pictures that an album scan of it adds, recursively.
inline int WriteMixedFolder(const std::string& directory) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(directory) / "more");
    struct Kind {
        const char* extension;
        WORD bits;
        ErrorCode (*write)(const char* path, ImageHandle image);
    };
    static const Kind kinds[] = {
        {"bmp", 24, [](const char* p, ImageHandle i) { return WriteBmp(nullptr, p, i, BMP_SUBTYPE_WINDOWS); }},
        {"dib", 8, [](const char* p, ImageHandle i) { return WriteBmp(nullptr, p, i, BMP_SUBTYPE_WINDOWS_RLE); }},
        {"pcx", 24, [](const char* p, ImageHandle i) { return WritePcx(nullptr, p, i, 5, 150); }},
        {"pcx", 8, [](const char* p, ImageHandle i) { return WritePcx(nullptr, p, i, 5, 150); }},
        {"tga", 24, [](const char* p, ImageHandle i) { return WriteTga(nullptr, p, i, TGA_PIXELS_RGB_24, true); }},
        {"tga", 8, [](const char* p, ImageHandle i) { return WriteTga(nullptr, p, i, TGA_PIXELS_MAPPED_8, false); }},
        {"gif", 8, [](const char* p, ImageHandle i) { return WriteGif(nullptr, p, i, 1, 0); }},
        {"lbm", 8, [](const char* p, ImageHandle i) { return WriteIff(nullptr, p, i, true); }},
        {"ras", 24, [](const char* p, ImageHandle i) { return WriteRas(nullptr, p, i); }},
        {"msp", 1, [](const char* p, ImageHandle i) { return WriteMsp(nullptr, p, i); }},
        {"jpg", 24, [](const char* p, ImageHandle i) { return WriteJpeg(nullptr, p, i, 75); }},
        {"bmp", 1, [](const char* p, ImageHandle i) { return WriteBmp(nullptr, p, i, BMP_SUBTYPE_WINDOWS); }},
    };
    int pictures = 0;
    for (int n = 0; n < 60; ++n) {
        const Kind& kind = kinds[n % (sizeof kinds / sizeof kinds[0])];
        const LONG width = 7 + (n * 37) % 300, height = 5 + (n * 53) % 210;
        char name[40];
        std::snprintf(name, sizeof name, "%s%02d.%s", n % 3 ? "pic" : "more/pic", n, kind.extension);
        ImageHandle image = MixedPattern(width, height, kind.bits, n);
        if (!image) continue;
        const std::string path = (fs::path(directory) / name).string();
        if (kind.write(path.c_str(), image) == ERR_NONE) ++pictures;
        MemFree(image);
    }
    // A text under a picture's name, and a picture cut short inside its header.
    std::ofstream(fs::path(directory) / "notes.gif", std::ios::binary) << "not a picture";
    {
        std::ifstream whole(fs::path(directory) / "pic01.dib", std::ios::binary);
        std::vector<char> bytes(30);
        whole.read(bytes.data(), (std::streamsize)bytes.size());
        std::ofstream(fs::path(directory) / "short.bmp", std::ios::binary).write(bytes.data(), whole.gcount());
    }
    return pictures;
}

}  // namespace testsupport
