// thumbkp-cli convert IN OUT: read an image as Thumbkeep does and write it in
// the format that OUT's extension (or --type) names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"
#include "thumbkp/formats/bmp.h"
#include "tools/cli/commands.h"

namespace {

const CommandRegistration registerConvert{{"convert", RunConvertCommand, "convert an image file to another format"}};

void PrintConvertHelp() {
    std::printf(
        "Usage: thumbkp-cli convert IN OUT [--type N] [--subformat K] [--pcd-size N] [--yes] [OPERATIONS...]\n"
        "Reads IN (the format from the last three characters of its name) and writes OUT.\n"
        "  --type N       the format to write (default: from OUT's extension):\n");
    for (int number = 1; number <= SAVE_TYPE_COUNT; ++number) {
        const SaveType& type = *FindSaveType(number);
        std::printf("                   %2d %s (%s)", type.number, type.listEntry, type.extension);
        if (SaveSubformatCount(type) > 0) {
            std::printf(", sub-formats:");
            for (int index = 0; index < SaveSubformatCount(type); ++index)
                std::printf(" %d %s%s", index, type.subformats[index],
                            index == DefaultSaveSubformat(type) ? " (default)" : "");
        }
        std::printf("\n");
    }
    std::printf(
        "  --subformat K  the sub-format of the type (default as above; when the default\n"
        "                 cannot hold the image as it is, the first one that can)\n"
        "  --pcd-size N   the resolution a Photo CD image is read at: 1 Base/16 (192x128),\n"
        "                 2 Base/4, 3 Base (768x512, the default), 4 4 Base, 5 16 Base (3072x2048)\n"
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
    long photoCdSize = 3;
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
            if (!hasValue || !ParseNumber(argv[++index], 1, SAVE_TYPE_COUNT, &arguments->type)) {
                PrintFailure("convert: --type needs a number from 1 to %d", SAVE_TYPE_COUNT);
                return EXIT_STATUS_USAGE;
            }
        } else if (std::strcmp(argument, "--subformat") == 0) {
            if (!hasValue || !ParseNumber(argv[++index], 0, SAVE_SUBFORMAT_MAXIMUM - 1, &arguments->subformat)) {
                PrintFailure("convert: --subformat needs a number from 0 to %d", SAVE_SUBFORMAT_MAXIMUM - 1);
                return EXIT_STATUS_USAGE;
            }
        } else if (std::strcmp(argument, "--pcd-size") == 0) {
            if (!hasValue || !ParseNumber(argv[++index], 1, 5, &arguments->photoCdSize)) {
                PrintFailure("convert: --pcd-size needs a number from 1 to 5");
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
            const ConvertOperation operation{option, value};
            if (!CheckConvertArgument(operation)) return EXIT_STATUS_USAGE;
            arguments->operations.push_back(operation);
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

// The change the image needs, as a phrase for the refusal; nullptr for none.
const char* ChangeNeededText(SaveDepthChange change) {
    switch (change) {
    case SAVE_DEPTH_INCREASE_TO_16_COLORS:
        return "its colour depth increased to 16 colours";
    case SAVE_DEPTH_DECREASE_TO_256_COLORS:
        return "its colour depth decreased to 256 colours";
    case SAVE_DEPTH_INCREASE_TO_256_COLORS:
        return "its colour depth increased to 256 colours";
    case SAVE_CHANGE_TO_COMPUSERVE_PICTURE:
        return "to be black and white at 256 by 192 or 128 by 96 pixels";
    case SAVE_DEPTH_DECREASE_TO_2_COLORS:
        return "its colour depth decreased to 2 colours";
    case SAVE_DEPTH_INCREASE_TO_256_GREYS:
        return "its colour depth increased to 256 colours and greyscaled";
    case SAVE_DEPTH_GREYSCALE:
        return "to be greyscaled";
    case SAVE_DEPTH_MACPAINT_PAGE:
        return "a width of 576 and a height of 720 in black and white";
    case SAVE_DEPTH_INCREASE_TO_16M_COLORS:
        return "its colour depth increased to 16.7 million colours";
    default:
        return nullptr;
    }
}

// Without --subformat, a default sub-format that cannot hold the image as it
// is gives way to the nearest one of the type that can (a 24-bit picture saved
// as BMP is written as Windows RGB rather than refused), with a word on stderr.
int SubformatThatHolds(const SaveType& type, int subformat, ImageHandle image, const char* output) {
    if (ImageChangeBeforeSave(type.number, subformat, image) == SAVE_DEPTH_AS_IS) return subformat;
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) return subformat;
    const int count = SaveSubformatCount(type);
    for (int distance = 1; distance < count; ++distance) {
        for (const int other : {subformat - distance, subformat + distance}) {
            if (other < 0 || other >= count || !HasSaveWriter(type.number, other) ||
                ImageChangeBeforeSave(type.number, other, image) != SAVE_DEPTH_AS_IS)
                continue;
            PrintFailure("%s: sub-format %d (%s) cannot hold this %u-bit image; writing sub-format %d (%s)",
                         output, subformat, SaveSubformatText(type, subformat), (unsigned)header.biBitCount, other,
                         SaveSubformatText(type, other));
            return other;
        }
    }
    return subformat;
}

// JPEG files are the types whose changes this tool makes itself (with --yes).
bool WritesJpeg(const SaveType& type) { return type.number == SAVE_TYPE_JIF || type.number == SAVE_TYPE_JPG; }

int Convert(const ConvertArguments& arguments) {
    const SaveType* type = arguments.type ? FindSaveType((int)arguments.type) : SaveTypeOfPath(arguments.output);
    if (!type) {
        PrintFailure("convert: %s: the extension names no format Thumbkeep writes; give --type", arguments.output);
        return EXIT_STATUS_USAGE;
    }
    int subformat = arguments.subformat >= 0 ? (int)arguments.subformat : DefaultSaveSubformat(*type);
    if (!IsSaveSubformat(*type, subformat)) {
        PrintFailure("convert: %s has no sub-format %d", type->listEntry, subformat);
        return EXIT_STATUS_USAGE;
    }

    if (RefuseToReplace(arguments.output)) return EXIT_STATUS_ERROR;

    ImageHandle image = nullptr;
    ErrorCode code =
        ReadImage(arguments.input, &image, GetReadTypeOfPath(arguments.input), CliProgressWindow(),
                  (int)arguments.photoCdSize, FALSE);
    FinishProgress();
    MemOwner owner(image);
    if (code == ERR_SET_BITS && !image && GetReadTypeOfPath(arguments.input) == READTYPE_WMF &&
        NoImageReason(READTYPE_WMF, nullptr)) {
        PrintFailure("%s: %s", arguments.input, NoImageReason(READTYPE_WMF, nullptr));
        return EXIT_STATUS_ERROR;
    }
    if (code != ERR_NONE && (code == ERR_ABORTED || !image)) {
        PrintErrorCode(arguments.input, code);
        return ExitStatusFor(code);
    }
    if (!image) {
        PrintFailure("%s: %s", arguments.input, NoImageReason(GetReadTypeOfPath(arguments.input), "no image could be read from this file"));
        return EXIT_STATUS_ERROR;
    }
    if (code != ERR_NONE) PrintErrorCode(arguments.input, code);  // the image as far as it was read
    if (code == ERR_NONE && ImageEndedEarly())
        PrintFailure("%s: warning: the file ends before the picture does; the rest is black", arguments.input);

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
    if (arguments.subformat < 0) subformat = SubformatThatHolds(*type, subformat, owner.get(), arguments.output);
    const SaveDepthChange needed = ImageChangeBeforeSave(type->number, subformat, owner.get());
    if (AnswerYes() && WritesJpeg(*type) && needed != SAVE_DEPTH_AS_IS) {
        PrintFailure("%s Yes (--yes)", SaveChangeQuestion(needed));
        HGLOBAL current = owner.get();
        code = PrepareForJpeg(needed, &current);
        if (current != owner.get()) {
            owner.Detach();
            owner.Reset(current);
        }
        if (code != ERR_NONE) {
            PrintErrorCode(arguments.output, code);
            return ExitStatusFor(code);
        }
        GetImageHeader(owner.get(), &header);
    }
    if (const char* change = ChangeNeededText(ImageChangeBeforeSave(type->number, subformat, owner.get()))) {
        PrintFailure("%s: this %u-bit image needs %s before it can be saved as %s (%s); %s",
                     arguments.output, (unsigned)header.biBitCount, change, type->listEntry,
                     SaveSubformatText(*type, subformat),
                     WritesJpeg(*type) ? "give --yes to have it changed" : "this build cannot change it");
        return EXIT_STATUS_ERROR;
    }
    if (!HasSaveWriter(type->number, subformat)) {
        PrintFailure("%s: writing %s (%s) files is not available in this build", arguments.output, type->listEntry,
                     SaveSubformatText(*type, subformat));
        return EXIT_STATUS_ERROR;
    }
    code = SaveImageFile(CliProgressWindow(), arguments.output, owner.get(), type->number, subformat);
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
