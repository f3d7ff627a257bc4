// Targa reading benchmark: each file read by ReadTga (the reader alone) and
// by ReadImage (the reader and the normalisation every caller gets), beside
// reading the same file into a new block of memory of its size with read(2)
// in pieces of 128 KiB, as cat does; the best of several runs counts.
//
//   tga_bench [--runs N] FILE.tga...
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/platform.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/tga.h"

namespace {

double BestSeconds(int runs, const std::function<bool()>& run) {
    double best = 1e30;
    for (int index = 0; index < runs; ++index) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return -1;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

// The whole file into a new block, 128 KiB at a time.
bool ReadIntoMemory(const char* path) {
    const int file = open(path, O_RDONLY);
    if (file < 0) return false;
    const off_t length = lseek(file, 0, SEEK_END);
    lseek(file, 0, SEEK_SET);
    char* block = static_cast<char*>(std::calloc(1, (size_t)length + 1));
    size_t done = 0;
    for (ssize_t got; block && (got = read(file, block + done, std::min<size_t>(131072, (size_t)length + 1 - done))) > 0;)
        done += (size_t)got;
    close(file);
    std::free(block);
    return block && done == (size_t)length;
}

bool ReadWith(bool normalise, const char* path) {
    ImageHandle image = nullptr;
    const ErrorCode code = normalise ? ReadImage(path, &image, READTYPE_TGA, nullptr, 0, FALSE)
                                     : ReadTga(nullptr, path, &image);
    if (image) MemFree(image);
    return code == ERR_NONE && image;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    std::vector<const char*> files;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--runs") == 0 && index + 1 < argc)
            runs = std::atoi(argv[++index]);
        else
            files.push_back(argv[index]);
    }
    for (const char* path : files) {
        const double memory = BestSeconds(runs, [&] { return ReadIntoMemory(path); });
        const double reader = BestSeconds(runs, [&] { return ReadWith(false, path); });
        const double image = BestSeconds(runs, [&] { return ReadWith(true, path); });
        if (memory < 0 || reader < 0 || image < 0) {
            std::fprintf(stderr, "%s: could not be read\n", path);
            return 1;
        }
        std::printf("%s\tmemory_ms %.2f\treadtga_ms %.2f\treadimage_ms %.2f\treadtga_ratio %.2f\treadimage_ratio %.2f\n",
                    path, memory * 1e3, reader * 1e3, image * 1e3, reader / memory, image / memory);
    }
    return 0;
}
