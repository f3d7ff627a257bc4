// An album of 100,000 entries (tests/native/support/bigalbum.h: the names
// numbered backwards, small flat thumbnails): SaveAlbum, LoadAlbum, SortAlbum
// by name (of the freshly loaded album, which the sort turns round) and a find
// of a file name that no entry has (every entry searched), best of RUNS each.
// Writes the album to OUT.alb for the peers. Built and run by bench/album100k.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/native/support/bigalbum.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/find.h"
#include "thumbkp/album/sort.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: album100k_bench ENTRIES RUNS OUT.alb\n");
        return 2;
    }
    const DWORD entries = (DWORD)std::strtoul(argv[1], nullptr, 10);
    const int runs = std::atoi(argv[2]);
    const char* path = argv[3];
    if (!testsupport::FillBigAlbum(entries, "z:\\bench\\")) {
        std::fprintf(stderr, "album100k_bench: cannot build the album\n");
        return 1;
    }
    double save = 1e30, load = 1e30, sort = 1e30, find = 1e30;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        if (SaveAlbum(nullptr, path) != ERR_NONE) return 1;
        save = std::min(save, Seconds(start));
    }
    for (int run = 0; run < runs; ++run) {
        EmptyAlbum();
        auto start = std::chrono::steady_clock::now();
        if (OpenAlbum(nullptr, path) != ERR_NONE || theAlbum.count != entries) return 1;
        load = std::min(load, Seconds(start));
        start = std::chrono::steady_clock::now();
        if (SortAlbum(SORT_BY_NAME, false) != ERR_NONE) return 1;
        sort = std::min(sort, Seconds(start));
        start = std::chrono::steady_clock::now();
        char text[FIND_TEXT_SIZE] = "nothing.bmp";
        if (FindFileName(false, false, text, 1) != 0) return 1;
        find = std::min(find, Seconds(start));
    }
    std::printf("save %.4f\nload %.4f\nsort %.4f\nfind %.4f\n", save, load, sort, find);
    EmptyAlbum();
    MemShutdown(0);
    return 0;
}
