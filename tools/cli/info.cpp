// thumbkp-cli info FILE...: the size and depth of each image, or why it
// cannot be read.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "errbox16/errortext.h"
#include "tools/cli/commands.h"

namespace {

// The constructor in main.cpp enters the command in the table during static initialisation, so
// FindCommand finds it by the time main looks it up.
const CommandRegistration registerInfo{{"info", RunInfoCommand, "show the width, height, depth and format of images"}};

void PrintInfoHelp() {
    std::printf(
        "Usage: thumbkp-cli info FILE...\n"
        "Reads each file as Thumbkeep does (the format from the last three characters of\n"
        "its name) and prints one line per file:\n"
        "  FILE: WIDTHxHEIGHTxBITS FORMAT\n"
        "  FILE: error CODE: TEXT\n"
        "Exit status: 0 when every file was read, 1 when one was not, 100 when aborted.\n");
}

// READTYPE_RLE covers two formats, so the file is looked at again to tell them apart. When
// GetRleKind fails, the answer falls back to "Windows bitmap".
const char* FormatName(const char* path, ReadType type) {
    if (type != READTYPE_RLE) return ReadTypeName(type);
    BYTE kind = 0;
    if (GetRleKind(path, &kind) == ERR_NONE && kind == RLE_KIND_COMPUSERVE) return "CompuServe RLE";
    return "Windows bitmap";
}

// One file; returns its ErrorCode (ERR_NONE also when nothing was read, which
// is reported as such).
ErrorCode ShowImageInfo(const char* path) {
    // With an error_code the check does not throw. A path that does not exist counts as no
    // directory and goes on to ReadImage.
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::path(path), error)) {
        std::printf("%s: is a directory\n", path);
        return ERR_OPEN_FILE;
    }
    const ReadType type = GetReadTypeOfPath(path);
    ImageHandle image = nullptr;
    ErrorCode code = ReadImage(path, &image, type, CliProgressWindow(), 0, FALSE);
    FinishProgress();
    // Nothing is printed for an abort, because main reports it once for the whole run. The image
    // is still released if there is one.
    if (code == ERR_ABORTED) {
        if (image) MemFree(image);
        return code;
    }
    BITMAPINFOHEADER header;
    // The image is tested before the code, since both may be set: the line then gives the size
    // and, in brackets, the error.
    if (image && GetImageHeader(image, &header) == ERR_NONE) {
        std::printf("%s: %ldx%ldx%u %s", path, (long)header.biWidth, (long)header.biHeight,
                    (unsigned)header.biBitCount, FormatName(path, type));
        if (code != ERR_NONE) {
            char text[ERROR_MESSAGE_MAXIMUM + 1];
            FormatErrorMessage(code, text, sizeof text);
            std::printf(" (error %u: %s)", (unsigned)code, text);
        }
        std::printf("\n");
    } else if (code == ERR_SET_BITS && type == READTYPE_WMF && NoImageReason(type, nullptr)) {
        // Outside Windows a metafile gets this reason in place of the general error text. On
        // Windows NoImageReason returns the null passed to it, so the branch below is taken.
        std::printf("%s: %s\n", path, NoImageReason(type, nullptr));
    } else if (code != ERR_NONE) {
        char text[ERROR_MESSAGE_MAXIMUM + 1];
        FormatErrorMessage(code, text, sizeof text);
        std::printf("%s: error %u: %s\n", path, (unsigned)code, text);
    } else {
        std::printf("%s: %s\n", path, NoImageReason(type, "no image in this file"));
        // Without this, a read that gave neither an image nor an error would count as a success in
        // the exit status.
        code = ERR_UNKNOWN_FORMAT;
    }
    std::fflush(stdout);
    if (image) MemFree(image);
    return code;
}

}  // namespace

// argv[0] is the command's own name, as main passes its arguments on shifted by one; the files
// start at 1.
int RunInfoCommand(int argc, char** argv) {
    if (argc < 2) {
        PrintFailure("info: no file given (see thumbkp-cli info --help)");
        return EXIT_STATUS_USAGE;
    }
    // All arguments are searched for a help option before the first file is read, so "info a.bmp
    // --help" prints only the help.
    for (int index = 1; index < argc; ++index) {
        if (IsHelpOption(argv[index])) {
            PrintInfoHelp();
            return EXIT_STATUS_OK;
        }
    }
    int status = EXIT_STATUS_OK;
    for (int index = 1; index < argc; ++index) {
        const ErrorCode code = ShowImageInfo(argv[index]);
        // The flag is checked as well as the code, because Ctrl-C may arrive when a read has
        // already finished. The remaining files are then skipped.
        if (code == ERR_ABORTED || AbortRequested()) return EXIT_STATUS_ABORTED;
        // One failure settles the exit status, but the files after it are still read.
        if (code != ERR_NONE) status = EXIT_STATUS_ERROR;
    }
    return status;
}
