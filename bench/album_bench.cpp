// Album file throughput: grows the album given on the command line to N
// entries (copies of its records under new paths), then saves and loads it
// a few times and prints the best times. Built and run by bench/album.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/base/memory.h"

namespace {

// Elapsed time from a steady clock, so a change of the system time during a run cannot distort it.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Appends copies of the first `source` records until the album holds `target`.
bool Grow(DWORD source, DWORD target) {
    std::vector<BYTE> slot(THUMBNAIL_SLOT_SIZE);
    // The store is enlarged once for all the entries, so the loop may write at any index below
    // target. When the call fails, theAlbum still holds its old handle.
    HGLOBAL store = MemReAlloc(theAlbum.entryStore, target * ALBUM_ENTRY_SIZE, GMEM_MOVEABLE);
    if (!store) return false;
    theAlbum.entryStore = store;
    for (DWORD index = source; index < target; ++index) {
        AlbumEntry entry;
        // The remainder cycles through the original records: with 3 of them, indexes 3, 4, 5 and 6
        // copy records 0, 1, 2 and 0.
        ReadAlbumEntry(index % source, &entry);
        std::snprintf(entry.path, sizeof entry.path, "z:\\bench\\copy%05lu.bmp", (unsigned long)index);
        {
            // The guard has its own block so that the store is unlocked again before the thumbnail
            // calls.
            MemLockGuard lock(theAlbum.entryStore);
            std::memcpy(lock.as<AlbumEntry>() + index, &entry, sizeof entry);
        }
        CopyThumbnail(slot.data(), index % source);
        // The slot begins with the 40-byte bitmap header; what follows it is passed separately.
        if (StoreThumbnailData(reinterpret_cast<const BITMAPINFOHEADER*>(slot.data()), slot.data() + 40, index) !=
            ERR_NONE)
            return false;
        // Raised only when both record and thumbnail are stored, so a failure leaves the count at
        // the entries completed.
        theAlbum.count = index + 1;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: album_bench SCANNED.alb ENTRIES OUT.alb\n");
        return 2;
    }
    DWORD entries = (DWORD)std::strtoul(argv[2], nullptr, 10);
    // The test for an empty album must come before Grow, which divides by the number of source
    // records.
    if (OpenAlbum(nullptr, argv[1]) != ERR_NONE || theAlbum.count == 0 || !Grow(theAlbum.count, entries)) {
        std::fprintf(stderr, "album_bench: cannot build the album\n");
        return 1;
    }
    const int rounds = 5;
    double bestSave = 1e30, bestLoad = 1e30;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (SaveAlbum(nullptr, argv[3]) != ERR_NONE) return 1;
        bestSave = std::min(bestSave, Seconds(start));
    }
    double megabytes = (double)std::filesystem::file_size(argv[3]) / 1e6;
    for (int round = 0; round < rounds; ++round) {
        // Emptying happens before the clock starts, so the figure covers loading alone.
        EmptyAlbum();
        auto start = std::chrono::steady_clock::now();
        if (OpenAlbum(nullptr, argv[3]) != ERR_NONE) return 1;
        bestLoad = std::min(bestLoad, Seconds(start));
    }
    std::printf("entries %lu\nfile_mb %.2f\nsave_seconds %.4f\nsave_mb_per_s %.1f\nload_seconds %.4f\n"
                "load_mb_per_s %.1f\n",
                (unsigned long)theAlbum.count, megabytes, bestSave, megabytes / bestSave, bestLoad,
                megabytes / bestLoad);
    EmptyAlbum();
    MemShutdown(0);
    return 0;
}
