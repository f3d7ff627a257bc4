// Writes the colour lookup file thumbkp.dat: for every 15-bit colour
// (red >> 3) x 1024 + (green >> 3) x 32 + (blue >> 3), the index of the
// nearest colour of the 16-colour matching palette.
//
//   makedat OUTPUT
#include <cstdio>

#include "thumbkp/imaging/palettes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedat OUTPUT\n");
        return 2;
    }
    static BYTE table[COLOR_KEY_COUNT];
    BuildColorLookupTable(table);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::fprintf(stderr, "makedat: cannot create %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(table, 1, sizeof table, file) == sizeof table;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "makedat: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
