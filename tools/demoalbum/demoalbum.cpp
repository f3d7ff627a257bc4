// demoalbum OUTDIR: paints a dozen pictures as 24-bit BMP files into
// OUTDIR/pictures and builds the album OUTDIR/demo.alb from them with the
// album core, so that a freshly built program has something to show.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/base/memory.h"

namespace {

struct Color {
    int red, green, blue;
};

// The limits come before the conversion to int, which drops the fraction (172.5 becomes 172), so
// the result fits the byte WritePicture makes of it.
int Clamp(double value) { return value < 0 ? 0 : value > 255 ? 255 : (int)value; }

// Blends channel by channel: t = 0 gives a, t = 1 gives b, and halfway from {90, 40, 140} to {255,
// 140, 40} is {172, 90, 90}.
Color Mix(Color a, Color b, double t) {
    return {Clamp(a.red + (b.red - a.red) * t), Clamp(a.green + (b.green - a.green) * t),
            Clamp(a.blue + (b.blue - a.blue) * t)};
}

using Painter = Color (*)(int x, int y, int width, int height);

// Like the other painters, works out one pixel from its position and the picture's size, with y =
// 0 as the top row. The tests run from front to back: the first that holds gives the colour.
Color Sunset(int x, int y, int w, int h) {
    const double dx = x - w * 0.5, dy = y - h * 0.62;
    // The disc is tested before the ground, so it covers the horizon: at height 120 its centre
    // lies at y = 74.4 with radius 19.2, reaching 93.6, while the ground starts below 84.
    if (dx * dx + dy * dy < (h * 0.16) * (h * 0.16)) return {255, 220, 60};
    if (y > h * 0.7) return Mix({40, 20, 60}, {10, 10, 30}, (y - h * 0.7) / (h * 0.3));
    return Mix({90, 40, 140}, {255, 140, 40}, (double)y / (h * 0.7));
}

Color Harbour(int x, int y, int w, int h) {
    const double wave = std::sin(x * 0.15 + y * 0.02) * 3;
    if (y > h * 0.5 + wave) return Mix({30, 90, 170}, {10, 40, 90}, (double)y / h);
    if (x > w * 0.6 && x < w * 0.64 && y > h * 0.2) return {120, 80, 40};
    return Mix({170, 210, 250}, {90, 150, 230}, (double)y / h);
}

Color Forest(int x, int y, int w, int h) {
    // Where trees overlap, the lower index wins because it returns first. At 90 by 120 the centers
    // are x = 11, 33, 56 and 78, and the tops alternate between y = 24 and y = 39.
    for (int tree = 0; tree < 4; ++tree) {
        const int center = w * (2 * tree + 1) / 8;
        const int top = h / 5 + (tree % 2) * h / 8;
        const int half = (y - top) / 2;
        if (y > top && y < h * 4 / 5 && std::abs(x - center) < half) return {20, 100 + tree * 20, 40};
    }
    if (y >= h * 4 / 5) return {90, 60, 30};
    return {200, 230, 200};
}

Color Checkers(int x, int y, int, int) { return ((x / 8 + y / 8) % 2) ? Color{230, 230, 230} : Color{30, 30, 30}; }

Color Rainbow(int x, int, int w, int) {
    // x stays below w, so hue stays below 6 and sector runs from 0 to 5. At width 240, x = 60
    // gives hue 1.5, sector 1 and f = 0.5, hence {127, 255, 0}.
    const double hue = 6.0 * x / w;
    const int sector = (int)hue;
    const double f = hue - sector;
    switch (sector % 6) {
    case 0: return {255, Clamp(255 * f), 0};
    case 1: return {Clamp(255 * (1 - f)), 255, 0};
    case 2: return {0, 255, Clamp(255 * f)};
    case 3: return {0, Clamp(255 * (1 - f)), 255};
    case 4: return {Clamp(255 * f), 0, 255};
    default: return {255, 0, Clamp(255 * (1 - f))};
    }
}

Color Rings(int x, int y, int w, int h) {
    const double r = std::sqrt((x - w / 2.0) * (x - w / 2.0) + (y - h / 2.0) * (y - h / 2.0));
    return ((int)(r / 7) % 2) ? Color{200, 30, 30} : Color{250, 240, 220};
}

Color Mountains(int x, int y, int w, int h) {
    // A zigzag with two peaks, since fmod repeats at half the width. At 180 by 120 the ridge is at
    // y = 91.5 for x = 0 and climbs to y = 42 at x = 45.
    const double ridge = h * 0.35 + std::fabs(std::fmod(x * 1.0, w / 2.0) - w / 4.0) * 1.1;
    if (y > ridge) return y < ridge + h * 0.08 ? Color{245, 245, 250} : Color{110, 110, 120};
    return Mix({150, 190, 240}, {220, 235, 250}, (double)y / h);
}

Color Stripes(int x, int y, int, int) { return (((x + y) / 10) % 2) ? Color{220, 30, 40} : Color{255, 255, 255}; }

Color NightSky(int x, int y, int w, int h) {
    const unsigned hash = (unsigned)(x * 73856093u ^ y * 19349663u);
    if (hash % 97 == 0) return {255, 255, 200};
    const double dx = x - w * 0.8, dy = y - h * 0.25;
    if (dx * dx + dy * dy < 100) return {240, 240, 210};
    return Mix({5, 5, 40}, {30, 30, 90}, (double)y / h);
}

Color Desert(int x, int y, int w, int h) {
    const double dune = h * 0.55 + std::sin(x * 0.06) * h * 0.08;
    if (y > dune) return Mix({230, 190, 120}, {190, 140, 70}, (y - dune) / (h - dune + 1));
    return Mix({120, 180, 240}, {250, 220, 170}, (double)y / dune);
}

Color Flowers(int x, int y, int, int) {
    static const Color petals[] = {{250, 80, 120}, {250, 220, 60}, {150, 90, 230}, {255, 140, 40}};
    for (int i = 0; i < 7; ++i) {
        const int cx = 15 + (i * 37) % 100, cy = 15 + (i * 23) % 65;
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 64) return petals[i % 4];
    }
    return {60, 150, 60};
}

Color Tiles(int x, int y, int, int) {
    return {Clamp(x * 255.0 / 47), Clamp(y * 255.0 / 47), Clamp(255 - (x + y) * 2.5)};
}

struct Picture {
    const char* name;
    int width, height;
    Painter painter;
};

const Picture PICTURES[] = {
    {"sunset.bmp", 160, 120, Sunset},    {"harbour.bmp", 200, 100, Harbour},  {"forest.bmp", 90, 120, Forest},
    {"checkers.bmp", 64, 64, Checkers},  {"rainbow.bmp", 240, 60, Rainbow},   {"rings.bmp", 120, 120, Rings},
    {"mountains.bmp", 180, 120, Mountains}, {"stripes.bmp", 100, 100, Stripes}, {"nightsky.bmp", 160, 100, NightSky},
    {"desert.bmp", 150, 90, Desert},     {"flowers.bmp", 120, 90, Flowers},   {"tiles.bmp", 48, 48, Tiles},
};

void PutLittleEndian(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back((unsigned char)(value >> (8 * i)));
}

bool WritePicture(const std::string& path, const Picture& picture) {
    // BMP rows take a multiple of four bytes: 90 pixels need 270 and get a stride of 272, the
    // padding loop below adding the other 2.
    const int stride = (picture.width * 3 + 3) & ~3;
    std::vector<unsigned char> file = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header. The same figure follows as the
    // offset of the pixels, so the two must change together.
    PutLittleEndian(file, 54 + stride * picture.height, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, 54, 4);
    PutLittleEndian(file, 40, 4);
    PutLittleEndian(file, picture.width, 4);
    // A positive height declares the rows bottom-up, which the row loop must match.
    PutLittleEndian(file, picture.height, 4);
    PutLittleEndian(file, 1, 2);
    PutLittleEndian(file, 24, 2);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, stride * picture.height, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 0, 4);  // colours used
    PutLittleEndian(file, 0, 4);  // colours important
    for (int row = picture.height - 1; row >= 0; --row) {  // bottom-up
        for (int x = 0; x < picture.width; ++x) {
            const Color c = picture.painter(x, row, picture.width, picture.height);
            file.push_back((unsigned char)c.blue);
            file.push_back((unsigned char)c.green);
            file.push_back((unsigned char)c.red);
        }
        for (int pad = picture.width * 3; pad < stride; ++pad) file.push_back(0);
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose stands first so that it runs even after a short write. It also flushes the buffer, so
    // a full disk may show up only here.
    return std::fclose(out) == 0 && written;
}

// Builds the album; everything it allocated is released by main.
int BuildDemoAlbum(const char* outDirectory) {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::absolute(outDirectory, error);
    // The error_code form does not throw. A directory that could not be made shows up when
    // WritePicture fails to open its file.
    std::filesystem::create_directories(directory / "pictures", error);
    std::vector<std::string> paths;
    for (const Picture& picture : PICTURES) {
        const std::string path = (directory / "pictures" / picture.name).string();
        if (!WritePicture(path, picture)) {
            std::fprintf(stderr, "demoalbum: cannot write %s\n", path.c_str());
            return 1;
        }
        paths.push_back(path);
    }
    // The pointers are taken only after paths is complete, since a growing vector moves its
    // strings and could leave earlier c_str() pointers dangling.
    std::vector<const char*> list;
    for (const std::string& path : paths) list.push_back(path.c_str());

    EmptyAlbum();
    std::snprintf(theAlbum.title, sizeof theAlbum.title, "%s", "Demo Album");
    AlbumTask task;
    const ErrorCode added = AddSelectedFiles(task, list.data(), (DWORD)list.size());
    // The count is compared too, so that an album with fewer or more pictures than asked for stops
    // here even when no error code came back.
    if (added != ERR_NONE || theAlbum.count != list.size()) {
        std::fprintf(stderr, "demoalbum: adding the pictures failed (%u, %lu added)\n", (unsigned)added,
                     (unsigned long)theAlbum.count);
        return 1;
    }
    const std::string album = (directory / "demo.alb").string();
    const ErrorCode saved = SaveAlbum(nullptr, album.c_str());
    if (saved != ERR_NONE) {
        std::fprintf(stderr, "demoalbum: saving %s failed (%u)\n", album.c_str(), (unsigned)saved);
        return 1;
    }
    std::printf("%s: %lu pictures\n", album.c_str(), (unsigned long)theAlbum.count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demoalbum OUTDIR\n");
        return 2;
    }
    const int status = BuildDemoAlbum(argv[1]);
    // Both calls run whether or not the build succeeded, since BuildDemoAlbum returns early on
    // failure. The album is emptied before MemShutdown, and nothing touches it afterwards.
    EmptyAlbum();
    MemShutdown(0);
    return status;
}
