// Photo CD files built in memory for the tests of both builds: the header
// sector with "PCD_IPI" and the stored turn, and the base images (Base/16,
// Base/4, Base) up to a chosen one, each pixel's PhotoYCC values from a
// function of the level (0 to 2) and the stored position.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pcdfiles {

struct Ycc {
    uint8_t luma, chroma1, chroma2;
};
// Chroma is taken at the even pixel of each 2 × 2 block.
typedef std::function<Ycc(int level, int x, int y)> YccOf;

constexpr int kSector = 2048;
constexpr int kStart[3] = {4, 23, 96};
constexpr int kWidth[3] = {192, 384, 768};
constexpr int kHeight[3] = {128, 256, 512};

// The file up to the end of base image `lastLevel` (-1: the header sectors only).
inline std::vector<uint8_t> PcdFile(int lastLevel, int storedTurn, const YccOf& ycc) {
    size_t length = 3 * kSector;
    if (lastLevel >= 0) length = (size_t)kStart[lastLevel] * kSector + (size_t)kWidth[lastLevel] * kHeight[lastLevel] * 3 / 2;
    std::vector<uint8_t> file(length, 0);
    const char signature[] = "PCD_IPI";
    for (int index = 0; index < 7; ++index) file[kSector + index] = (uint8_t)signature[index];
    file[0x0E02] = (uint8_t)(storedTurn & 3);
    for (int level = 0; level <= lastLevel; ++level) {
        const int width = kWidth[level];
        size_t at = (size_t)kStart[level] * kSector;
        for (int y = 0; y < kHeight[level]; y += 2) {
            for (int half = 0; half < 2; ++half)
                for (int x = 0; x < width; ++x) file[at++] = ycc(level, x, y + half).luma;
            for (int x = 0; x < width; x += 2) file[at++] = ycc(level, x, y).chroma1;
            for (int x = 0; x < width; x += 2) file[at++] = ycc(level, x, y).chroma2;
        }
    }
    return file;
}

// Red, green, blue of PhotoYCC by the conversion in floating point.
inline void ExpectedRgb(Ycc value, int rgb[3]) {
    const double l = 1.3584 * value.luma, c1 = 2.2179 * (value.chroma1 - 156.0), c2 = 1.8215 * (value.chroma2 - 137.0);
    const double channels[3] = {l + c2, l - 0.194 * c1 - 0.509 * c2, l + c1};
    for (int index = 0; index < 3; ++index) {
        const double rounded = channels[index] + 0.5;
        rgb[index] = rounded < 0 ? 0 : rounded > 255 ? 255 : (int)rounded;
    }
}

}  // namespace pcdfiles
