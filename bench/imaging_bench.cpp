// Imaging benchmark: one 3000 x 2000 24-bit picture in memory, each operation
// timed over several runs (the best run counts), megapixels per second of
// source picture. With --ppm PATH it also writes the picture for the peer tools.
//
//   imaging_bench [--ppm PATH] [--runs N] [--lookup thumbkp.dat]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/platform.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/imaging/quantize.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/imaging/resize.h"
#include "thumbkp/base/memory.h"

namespace {

constexpr LONG WIDTH = 3000;
constexpr LONG HEIGHT = 2000;

// Smooth colour fields with a little deterministic noise: thousands of
// distinct 15-bit colours, as a photograph has.
ImageHandle MakePicture() {
    ImageHandle image = nullptr;
    if (CreateImage(WIDTH, HEIGHT, 24, ERR_BAD_ARGUMENT, &image) != ERR_NONE) return nullptr;
    BYTE* block = static_cast<BYTE*>(MemLock(image));
    if (!block) {
        MemFree(image);
        return nullptr;
    }
    const DWORD stride = RowStride(*ImageHeader(block));
    BYTE* rows = ImageBits(block);
    uint32_t noise = 12345;
    for (LONG y = 0; y < HEIGHT; ++y) {
        BYTE* row = rows + size_t(y) * stride;
        for (LONG x = 0; x < WIDTH; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int jitter = int((noise >> 16) & 15) - 8;
            auto clamp = [](int v) { return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            row[3 * x] = clamp(int(x * 255 / (WIDTH - 1)) + jitter);
            row[3 * x + 1] = clamp(int(y * 255 / (HEIGHT - 1)) - jitter);
            row[3 * x + 2] = clamp(int(((x / 7 + y / 5) * 3) % 256) + jitter / 2);
        }
    }
    MemUnlock(image);
    return image;
}

bool WritePpm(ImageHandle image, const char* path) {
    MemLockGuard lock(image);
    if (!lock) return false;
    const BYTE* block = lock.as<BYTE>();
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", int(WIDTH), int(HEIGHT));
    const DWORD stride = RowStride(*ImageHeader(block));
    std::vector<BYTE> line(size_t(WIDTH) * 3);
    for (LONG y = HEIGHT - 1; y >= 0; --y) {  // PPM rows run top-down
        const BYTE* row = ImageBits(block) + size_t(y) * stride;
        for (LONG x = 0; x < WIDTH; ++x) {
            line[3 * x] = row[3 * x + 2];
            line[3 * x + 1] = row[3 * x + 1];
            line[3 * x + 2] = row[3 * x];
        }
        std::fwrite(line.data(), 1, line.size(), file);
    }
    return std::fclose(file) == 0;
}

// Best of `runs` timings of `operation` (which returns the image it made),
// each over `repeats` calls, in seconds per call.
double BestSeconds(int runs, int repeats, const std::function<ImageHandle()>& operation) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < repeats; ++r) {
            ImageHandle result = operation();
            if (!result) {
                std::fprintf(stderr, "imaging_bench: an operation failed\n");
                std::exit(1);
            }
            MemFree(result);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
        if (seconds < best) best = seconds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const char* ppm = nullptr;
    const char* lookup = nullptr;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--ppm")) ppm = argv[i + 1];
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--lookup")) lookup = argv[i + 1];
    }
    if (lookup) SetColorLookupFilePath(lookup);
    ImageHandle picture = MakePicture();
    if (!picture || (ppm && !WritePpm(picture, ppm))) {
        std::fprintf(stderr, "imaging_bench: cannot make the picture\n");
        return 1;
    }
    const double megapixels = double(WIDTH) * HEIGHT / 1e6;
    auto report = [&](const char* name, double seconds) {
        std::printf("%-10s %10.6f s %10.1f MP/s\n", name, seconds, megapixels / seconds);
    };
    // The thumbnail size samples so few pixels that one call is timed over many.
    report("resize", BestSeconds(runs, 1000, [&] {
               ImageHandle out = nullptr;
               ResizeImage(nullptr, picture, &out, 80, 53);
               return out;
           }));
    report("halve", BestSeconds(runs, 1, [&] {
               ImageHandle out = nullptr;
               ResizeImage(nullptr, picture, &out, 1500, 1000);
               return out;
           }));
    report("ordered", BestSeconds(runs, 1, [&] {
               ImageHandle out = nullptr;
               ReduceColorDepth(nullptr, picture, &out, 8, nullptr, DITHER_ORDERED, nullptr);
               return out;
           }));
    report("diffuse16", BestSeconds(runs, 1, [&] {
               ImageHandle out = nullptr;
               ReduceColorDepth(nullptr, picture, &out, 4, nullptr, DITHER_ERROR_DIFFUSION, ColorLookupFilePath());
               return out;
           }));
    report("quantize", BestSeconds(runs, 1, [&] { return QuantizeImage(nullptr, picture, 256, 8); }));
    MemFree(picture);
    return 0;
}
