// Where the colour lookup file lives: beside the program that runs.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "thumbkp/imaging/reducedepth.h"

namespace {

std::string overridePath;
std::string programPath;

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

void SetColorLookupFilePath(const char* path) { overridePath = path ? path : ""; }
