// Where the colour lookup file lives: beside the program that runs.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "thumbkp/imaging/palettes.h"
#include "thumbkp/imaging/reducedepth.h"

namespace {

// While this is not empty it takes precedence over programPath, which is worked out once and then
// kept.
std::string overridePath;
std::string programPath;

// The result ends in a separator so that a file name can be appended. On failure it is empty,
// which leaves the bare file name, relative to the current directory.
std::string ProgramDirectory() {
#ifdef _WIN32
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    std::string path(buffer, length);
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
#else
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    return program.parent_path().string() + "/";
#endif
}

}  // namespace

const char* ColorLookupFilePath() {
    if (!overridePath.empty()) return overridePath.c_str();
    if (programPath.empty()) programPath = ProgramDirectory() + "thumbkp.dat";
    return programPath.c_str();
}

// A null or empty path returns to the file beside the program. Pointers handed out earlier for an
// override must not be used after this call.
void SetColorLookupFilePath(const char* path) { overridePath = path ? path : ""; }

ErrorCode ReadColorLookupTable(const char* path, BYTE* table) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return ERR_DATA_FILE;
    // Preset to the full count, so without a table only the opening decides the result.
    size_t got = COLOR_KEY_COUNT;
    if (table) {
        got = std::fread(table, 1, COLOR_KEY_COUNT, file);
        std::memset(table + got, 0, COLOR_KEY_COUNT - got);
    }
    std::fclose(file);
    return got == COLOR_KEY_COUNT ? ERR_NONE : ERR_READ_FILE;
}
