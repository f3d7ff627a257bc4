// Writes a WinHelp 3.1 file from a plain-text help source.
//
//   helpcompiler SOURCE OUTPUT
//
// A fault in the source is reported as "SOURCE:LINE: what" and no file is
// written.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/helpcompiler/helpsource.h"
#include "tools/helpcompiler/hlpwriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: helpcompiler SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "helpcompiler: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << input.rdbuf();
    HelpDocument document;
    std::string error;
    if (!ParseHelpSource(text.str(), argv[1], &document, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> file;
    if (!WriteHelpFile(document, &file, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::FILE* output = std::fopen(argv[2], "wb");
    if (!output) {
        std::fprintf(stderr, "helpcompiler: cannot create %s\n", argv[2]);
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), output) == file.size();
    if (std::fclose(output) != 0 || !written) {
        std::fprintf(stderr, "helpcompiler: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
