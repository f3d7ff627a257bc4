// The folder of tests/fixtures/quadrants/ (written by
// tests/fixtures/make_quadrant_fixtures.py) for the tests of both builds:
// bitmaps, PNG and JPEG files as today's cameras and programs save them, each
// upright picture in four quadrants of its own colour, and the check that a
// thumbnail shows each quadrant where the upright picture has it.
#pragma once

#include <cstdio>
#include <string>

#include "shared/thumbnailcolours.h"

namespace quadrants {

struct Picture {
    const char* name;
    DWORD width, height;  // upright, full size
    DWORD bitsPerPixel;   // the entry's
    bool transparent;     // the bottom right quadrant has alpha 0
};

constexpr Picture kPictures[] = {
    {"alpha-v5.bmp", 90, 60, 24, true},
    {"masks-565.bmp", 70, 100, 24, false},
    {"topdown-24.bmp", 101, 64, 24, false},
    {"rgba.png", 96, 72, 24, true},
    {"rgb16.png", 64, 90, 24, false},
    {"palette-adam7.png", 75, 50, 4, false},
    {"progressive.jpg", 120, 88, 24, false},
    {"photo-o3.jpg", 1000, 680, 24, false},
    {"photo-o6.jpg", 680, 1000, 24, false},
    {"photo-o8.jpg", 680, 1000, 24, false},
    {"progressive-o6.jpg", 648, 720, 24, false},
};
constexpr int kPictureCount = sizeof kPictures / sizeof kPictures[0];

inline std::string Folder() { return std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/quadrants"; }

// The picture named last in `path`, or nullptr.
inline const Picture* PictureOf(const std::string& path) {
    for (const Picture& picture : kPictures) {
        const std::string name = picture.name;
        if (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
            (path[path.size() - name.size() - 1] == '\\' || path[path.size() - name.size() - 1] == '/'))
            return &picture;
    }
    return nullptr;
}

// Each quadrant's colour is within this of the upright picture's in the mean
// of the dither cell at the quadrant's centre (the cube's steps are 51 apart;
// a quadrant in the wrong place is 255 away in some channel).
constexpr double kQuadrantTolerance = 40;

// "" when each quadrant of the thumbnail has its colour (white where the
// picture is transparent), else which quadrant does not.
inline std::string MisplacedQuadrant(const thumbnailtest::Colours& thumbnail, const Picture& picture) {
    struct Quadrant {
        const char* name;
        int column, row;
        double red, green, blue;
    } quadrants[] = {
        {"top left (red)", 0, 0, 255, 0, 0},
        {"top right (blue)", 1, 0, 0, 0, 255},
        {"bottom left (green)", 0, 1, 0, 255, 0},
        {picture.transparent ? "bottom right (white)" : "bottom right (yellow)", 1, 1, 255, 255,
         picture.transparent ? 255.0 : 0.0},
    };
    if (thumbnail.width < 16 || thumbnail.height < 16) return "a thumbnail too small for its quadrants";
    for (const Quadrant& quadrant : quadrants) {
        // The cell around the quadrant's centre.
        const int left = ((2 * quadrant.column + 1) * thumbnail.width / 4 - 2) & ~3;
        const int top = ((2 * quadrant.row + 1) * thumbnail.height / 4 - 2) & ~3;
        double mean[3];
        thumbnailtest::CellMean(thumbnail, left, top, mean);
        const double expected[3] = {quadrant.red, quadrant.green, quadrant.blue};
        for (int channel = 0; channel < 3; ++channel)
            if (std::fabs(mean[channel] - expected[channel]) > kQuadrantTolerance) {
                char text[160];
                std::snprintf(text, sizeof text, "%s quadrant is %.0f,%.0f,%.0f", quadrant.name, mean[0], mean[1],
                              mean[2]);
                return text;
            }
    }
    return "";
}

}  // namespace quadrants
