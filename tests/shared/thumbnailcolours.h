// The colours of album thumbnails for the tests of both builds: a slot's
// 8-bit pixels as the colour cube's colours, and their means over the 4 x 4
// cells of the ordered dither, which leave the colours the dither stands for.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "thumbkp/formats/image.h"
#include "thumbkp/imaging/palettes.h"

namespace thumbnailtest {

// An RGB picture, top row first.
struct Colours {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
};

// The pixels that follow `header` as colours of the colour cube.
inline Colours CubeColours(const BITMAPINFOHEADER& header, const BYTE* pixels) {
    Colours picture;
    picture.width = header.biWidth, picture.height = header.biHeight;
    const RGBQUAD* cube = ColorCubePalette();
    const DWORD stride = RowStride(header);
    for (LONG y = header.biHeight - 1; y >= 0; --y)
        for (LONG x = 0; x < header.biWidth; ++x) {
            const RGBQUAD& colour = cube[pixels[(size_t)y * stride + x]];
            picture.rgb.insert(picture.rgb.end(), {colour.rgbRed, colour.rgbGreen, colour.rgbBlue});
        }
    return picture;
}

// A thumbnail slot (its header, then its pixels) as colours.
inline Colours SlotColours(const BYTE* slot) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, slot, sizeof header);
    return CubeColours(header, slot + sizeof header);
}

// The mean colour of the 4 x 4 cell at (left, top), per channel.
inline void CellMean(const Colours& picture, int left, int top, double mean[3]) {
    for (int channel = 0; channel < 3; ++channel) {
        int sum = 0;
        for (int y = top; y < top + 4; ++y)
            for (int x = left; x < left + 4; ++x) sum += picture.rgb[((size_t)y * picture.width + x) * 3 + channel];
        mean[channel] = sum / 16.0;
    }
}

// The mean difference per channel of two pictures of one size over their
// whole cells.
inline double MeanDifferenceOfCells(const Colours& a, const Colours& b) {
    double total = 0;
    int cells = 0;
    for (int top = 0; top + 4 <= a.height; top += 4)
        for (int left = 0; left + 4 <= a.width; left += 4) {
            double meanA[3], meanB[3];
            CellMean(a, left, top, meanA);
            CellMean(b, left, top, meanB);
            for (int channel = 0; channel < 3; ++channel) total += std::abs(meanA[channel] - meanB[channel]);
            cells += 3;
        }
    return cells ? total / cells : 0;
}

}  // namespace thumbnailtest
