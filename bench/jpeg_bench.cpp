// JPEG decoding benchmark: each file read by ReadJpeg into its image in this
// process, the best of several runs in milliseconds.
//
//   jpeg_bench [--runs N] FILE.jpg...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/jpeg.h"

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
        double best = 1e30;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            ImageHandle image = nullptr;
            const ErrorCode code = ReadJpeg(nullptr, path, &image);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (code != ERR_NONE || !image) {
                std::fprintf(stderr, "%s: error %u\n", path, (unsigned)code);
                return 1;
            }
            MemFree(image);
            if (took.count() < best) best = took.count();
        }
        std::printf("%s\t%.2f\n", path, best * 1e3);
    }
    return 0;
}
