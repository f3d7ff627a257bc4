// thumbkp-cli convert IN OUT: read an image as Thumbkeep does and write it in
// the format that OUT's extension (or --type) names.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "thumbkp/formats/bmp.h"
#include "tools/cli/commands.h"
#include "thumbkp/base/paths.h"

namespace {

const CommandRegistration registerConvert{{"convert", RunConvertCommand, "convert an image file to another format"}};

// The formats an image is saved in (the program's Convert dialog lists them
// in this order; the number is the position).
struct SaveTypeInfo {
    int number;
    const char* extension;
    const char* name;
    const char* subformats[3];  // 0 where there is no further choice
    int defaultSubformat;       // the program's default
};

const SaveTypeInfo kSaveTypes[] = {
    {1, ".bmp", "BMP - OS/2 or Windows Bitmap", {"OS/2", "Windows RGB Encoded", "Windows RLE Encoded"}, 2},
    {2, ".clp", "CLP - Windows Clipboard", {}, 0},
    {3, ".cut", "CUT - Dr. Halo", {}, 0},
    {4, ".dib", "DIB - OS/2 or Windows DIB", {"OS/2", "Windows RGB Encoded", "Windows RLE Encoded"}, 2},
    {5, ".gif", "GIF - CompuServe", {}, 0},
    {6, ".iff", "IFF - Amiga", {"Compressed", "Uncompressed"}, 1},
    {7, ".img", "IMG - GEM Paint", {}, 0},
    {8, ".jif", "JIF - JPEG - JFIF Compliant", {}, 0},
    {9, ".jpg", "JPG - JPEG - JFIF Compliant", {}, 0},
    {10, ".lbm", "LBM - Deluxe Paint", {"Compressed", "Uncompressed"}, 1},
    {11, ".mac", "MAC - MacPaint", {"No Header", "With Header"}, 0},
    {12, ".msp", "MSP - Microsoft Paint", {}, 0},
    {13, ".pcx", "PCX - Zsoft Paintbrush", {}, 0},
    {14, ".pic", "PIC - PC Paint", {}, 0},
    {15, ".ras", "RAS - Sun Raster Images", {}, 0},
    {16, ".rle", "RLE - CompuServe or Windows", {"CompuServe", "Windows"}, 0},
    {17, ".tga", "TGA - Truevision Targa", {"Compressed", "Uncompressed"}, 0},
    // The program's default "2" is out of range and reads as 0.
    {18, ".tif", "TIF - Tagged Image File Format", {"Compressed", "Uncompressed"}, 0},
    {19, ".wpg", "WPG - WordPerfect", {"Version 5.0", "Version 5.1"}, 0},
};
enum { SAVE_BMP = 1, SAVE_DIB = 4, SAVE_RLE = 16 };

int SubformatCount(const SaveTypeInfo& type) {
    int count = 0;
    while (count < 3 && type.subformats[count]) ++count;
    return count;
}

const SaveTypeInfo* FindSaveType(int number) {
    for (const SaveTypeInfo& type : kSaveTypes)
        if (type.number == number) return &type;
    return nullptr;
}

const SaveTypeInfo* SaveTypeOfPath(const char* path) {
    const char* name = path + FileNameOffset(path);
    const char* dot = std::strrchr(name, '.');
    if (!dot) return nullptr;
    for (const SaveTypeInfo& type : kSaveTypes) {
        const char* a = dot;
        const char* b = type.extension;
        while (*a && *b && std::tolower((unsigned char)*a) == *b) ++a, ++b;
        if (!*a && !*b) return &type;
    }
    return nullptr;
}

const char* SubformatName(const SaveTypeInfo& type, int subformat) {
    return SubformatCount(type) == 0 ? "None" : type.subformats[subformat];
}

void PrintConvertHelp() {
    std::printf(
        "Usage: thumbkp-cli convert IN OUT [--type N] [--subformat K] [--yes] [OPERATIONS...]\n"
        "Reads IN (the format from the last three characters of its name) and writes OUT.\n"
        "  --type N       the format to write (default: from OUT's extension):\n");
    for (const SaveTypeInfo& type : kSaveTypes) {
        std::printf("                   %2d %s (%s)", type.number, type.name, type.extension);
        if (SubformatCount(type) > 0) {
            std::printf(", sub-formats:");
            for (int index = 0; index < SubformatCount(type); ++index)
                std::printf(" %d %s%s", index, type.subformats[index], index == type.defaultSubformat ? " (default)" : "");
        }
        std::printf("\n");
    }
    std::printf(
        "  --subformat K  the sub-format of the type (default as above)\n"
        "  --yes          answer Yes to Thumbkeep's questions (overwriting OUT, changing the image)\n");
    for (size_t index = 0; index < ConvertOptionCount(); ++index) {
        const ConvertOption& option = ConvertOptionAt(index);
        std::printf("  %-14s %s\n", option.option, option.help);
    }
    std::printf("Exit status: 0 written, 1 error, 2 usage error, 100 aborted.\n");
}

bool ParseNumber(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (!*text || *end || number < low || number > high) return false;
    *value = number;
    return true;
}

struct ConvertArguments {
    const char* input = nullptr;
    const char* output = nullptr;
    long type = 0;
    long subformat = -1;
    std::vector<ConvertOperation> operations;
};

// 0 when the arguments are good; otherwise the exit status.
int ParseConvertArguments(int argc, char** argv, ConvertArguments* arguments, bool* help) {
    *help = false;
    std::vector<const char*> files;
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (IsHelpOption(argument)) {
            *help = true;
            return 0;
        }
        const bool hasValue = index + 1 < argc;
        if (std::strcmp(argument, "--yes") == 0 || std::strcmp(argument, "-y") == 0) {
            SetAnswerYes(true);
        } else if (std::strcmp(argument, "--type") == 0) {
            if (!hasValue || !ParseNumber(argv[++index], 1, 19, &arguments->type)) {
                PrintFailure("convert: --type needs a number from 1 to 19");
                return EXIT_STATUS_USAGE;
            }
        } else if (std::strcmp(argument, "--subformat") == 0) {
            if (!hasValue || !ParseNumber(argv[++index], 0, 2, &arguments->subformat)) {
                PrintFailure("convert: --subformat needs a number from 0 to 2");
                return EXIT_STATUS_USAGE;
            }
        } else if (const ConvertOption* option = FindConvertOption(argument)) {
            const char* value = nullptr;
            if (option->takesArgument) {
                if (!hasValue) {
                    PrintFailure("convert: %s needs a value", argument);
                    return EXIT_STATUS_USAGE;
                }
                value = argv[++index];
            }
            arguments->operations.push_back(ConvertOperation{option, value});
        } else if (argument[0] == '-' && argument[1] != '\0') {
            PrintFailure("convert: unknown option '%s' (see thumbkp-cli convert --help)", argument);
            return EXIT_STATUS_USAGE;
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2) {
        PrintFailure("convert: give one input and one output file (see thumbkp-cli convert --help)");
        return EXIT_STATUS_USAGE;
    }
    arguments->input = files[0];
    arguments->output = files[1];
    return 0;
}

// Whether the image can be written with this type and sub-format as it is;
// otherwise a sentence saying what the program would have to change.
const char* ChangeNeeded(const SaveTypeInfo& type, int subformat, WORD bitCount) {
    const bool windowsRle =
        ((type.number == SAVE_BMP || type.number == SAVE_DIB) && subformat == 2) ||
        (type.number == SAVE_RLE && subformat == 1);
    if (windowsRle) {
        if (bitCount == 1) return "its colour depth increased to 16 colours";
        if (bitCount == 24) return "its colour depth decreased to 256 colours";
    }
    return nullptr;
}

// The writer for a type and sub-format; false when this build has none.
bool WriteImageFile(const SaveTypeInfo& type, int subformat, const char* path, ImageHandle image, ErrorCode* code) {
    HWND progress = CliProgressWindow();
    switch (type.number) {
    case SAVE_BMP:
    case SAVE_DIB:
        *code = WriteBmp(progress, path, image, subformat);
        return true;
    case SAVE_RLE:
        if (subformat != 1) return false;  // CompuServe RLE
        *code = WriteBmp(progress, path, image, BMP_SUBTYPE_WINDOWS_RLE);
        return true;
    default:
        return false;
    }
}

int Convert(const ConvertArguments& arguments) {
    const SaveTypeInfo* type = arguments.type ? FindSaveType((int)arguments.type) : SaveTypeOfPath(arguments.output);
    if (!type) {
        PrintFailure("convert: %s: the extension names no format Thumbkeep writes; give --type", arguments.output);
        return EXIT_STATUS_USAGE;
    }
    int subformat = arguments.subformat >= 0 ? (int)arguments.subformat : type->defaultSubformat;
    if (subformat >= (SubformatCount(*type) > 0 ? SubformatCount(*type) : 1)) {
        PrintFailure("convert: %s has no sub-format %d", type->name, subformat);
        return EXIT_STATUS_USAGE;
    }

    std::error_code ignored;
    if (std::filesystem::exists(arguments.output, ignored) && !AnswerYes()) {
        PrintFailure("%s: This filename is in use. Give --yes to overwrite the existing file.", arguments.output);
        return EXIT_STATUS_ERROR;
    }

    ImageHandle image = nullptr;
    ErrorCode code =
        ReadImage(arguments.input, &image, GetReadTypeOfPath(arguments.input), CliProgressWindow(), 0, FALSE);
    FinishProgress();
    MemOwner owner(image);
    if (code != ERR_NONE && (code == ERR_ABORTED || !image)) {
        PrintErrorCode(arguments.input, code);
        return ExitStatusFor(code);
    }
    if (!image) {
        PrintFailure("%s: no image could be read from this file", arguments.input);
        return EXIT_STATUS_ERROR;
    }
    if (code != ERR_NONE) PrintErrorCode(arguments.input, code);  // the image as far as it was read

    for (const ConvertOperation& operation : arguments.operations) {
        HGLOBAL current = owner.get();
        code = ApplyConvertOperation(operation, &current);
        FinishProgress();
        if (current != owner.get()) {
            owner.Detach();
            owner.Reset(current);
        }
        if (code != ERR_NONE) {
            PrintErrorCode(operation.option->option, code);
            return ExitStatusFor(code);
        }
    }

    BITMAPINFOHEADER header;
    GetImageHeader(owner.get(), &header);
    if (const char* change = ChangeNeeded(*type, subformat, header.biBitCount)) {
        PrintFailure("%s: this %u-bit image needs %s before it can be saved as %s (%s); "
                     "this build cannot change it",
                     arguments.output, (unsigned)header.biBitCount, change, type->name, SubformatName(*type, subformat));
        return EXIT_STATUS_ERROR;
    }
    if (!WriteImageFile(*type, subformat, arguments.output, owner.get(), &code)) {
        PrintFailure("%s: writing %s (%s) files is not available in this build", arguments.output, type->name,
                     SubformatName(*type, subformat));
        return EXIT_STATUS_ERROR;
    }
    FinishProgress();
    PrintErrorCode(arguments.output, code);
    return ExitStatusFor(code);
}

}  // namespace

int RunConvertCommand(int argc, char** argv) {
    ConvertArguments arguments;
    bool help = false;
    const int status = ParseConvertArguments(argc, argv, &arguments, &help);
    if (help) {
        PrintConvertHelp();
        return EXIT_STATUS_OK;
    }
    if (status != 0) return status;
    return Convert(arguments);
}
