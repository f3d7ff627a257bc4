// thumbkp-cli convert IN OUT: read an image as Thumbkeep does and write it in
// the format that OUT's extension (or --type) names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "thumbkp/imaging/prepareimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"
#include "thumbkp/formats/bmp.h"
#include "tools/cli/commands.h"

namespace {

const CommandRegistration registerConvert{{"convert", RunConvertCommand, "convert an image file to another format"}};

// The type list and the operations come from the same tables that parsing and writing use, so a
// new save type or convert option shows up here without an edit. The option texts above and below
// them are fixed strings and must be kept in step with ParseConvertArguments by hand.
void PrintConvertHelp() {
    std::printf(
        "Usage: thumbkp-cli convert IN OUT [--type N] [--subformat K] [--pcd-size N] [--yes] [OPERATIONS...]\n"
        "Reads IN (the format from the last three characters of its name) and writes OUT.\n"
        "  --type N       the format to write (default: from OUT's extension):\n");
    // Save types are numbered from 1 without gaps: the result of FindSaveType is dereferenced
    // unchecked, so a missing number in this range would crash the help.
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

// Accepts a whole decimal number within low..high and leaves *value alone otherwise. The end
// pointer must reach the terminator, so "8" passes and "8x" fails; the empty text is refused
// separately because strtol would stop at its terminator too. A number too large for long comes
// back from strtol clamped to the limit, which the range test then refuses.
bool ParseNumber(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (!*text || *end || number < low || number > high) return false;
    *value = number;
    return true;
}

// The result of parsing. The strings are not copied: input, output and the operations' arguments
// point into argv, and each operation's option points into the static option table.
struct ConvertArguments {
    const char* input = nullptr;
    const char* output = nullptr;
    // 0 means that --type was not given, which is unambiguous because the option accepts numbers
    // from 1 up; Convert then goes by the extension of the output.
    long type = 0;
    // -1 means that --subformat was not given. 0 could not serve, being a valid sub-format.
    // Convert tests this twice: to take the default, and later to decide whether it may pick
    // another sub-format.
    long subformat = -1;
    long photoCdSize = 3;
    std::vector<ConvertOperation> operations;
};

// 0 when the arguments are good; otherwise the exit status.
int ParseConvertArguments(int argc, char** argv, ConvertArguments* arguments, bool* help) {
    *help = false;
    std::vector<const char*> files;
    // Options and file names may be mixed in any order. A repeated --type, --subformat or
    // --pcd-size overwrites the earlier value, while repeated operations add up and run one after
    // another.
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        if (IsHelpOption(argument)) {
            *help = true;
            // Help ends parsing at once, so missing file names don't matter, but a bad argument
            // standing before it is still reported as a usage error.
            return 0;
        }
        // Options with a value consume the next argument whatever it looks like, so "--type
        // --help" is a bad number and not a request for help.
        const bool hasValue = index + 1 < argc;
        if (std::strcmp(argument, "--yes") == 0 || std::strcmp(argument, "-y") == 0) {
            SetAnswerYes(true);
        } else if (std::strcmp(argument, "--type") == 0) {
            // The short circuit matters: index moves on only when a next argument exists, so argv
            // is not read past its end.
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
            // Checking the value during parsing makes a mistyped operation fail before the input
            // is opened or a long conversion has begun.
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

// Without --subformat, a default sub-format that cannot hold the image as it
// is gives way to the nearest one of the type that can (a 24-bit picture saved
// as BMP is written as Windows RGB rather than refused), with a word on stderr.
int SubformatThatHolds(const SaveType& type, int subformat, ImageHandle image, const char* output) {
    // A sub-format that takes the image unchanged is kept. The search below is only for images
    // that would otherwise have to be altered.
    if (ImagePreparationOf(type.number, subformat, image) == PREPARE_AS_IS) return subformat;
    BITMAPINFOHEADER header;
    if (GetImageHeader(image, &header) != ERR_NONE) return subformat;
    const int count = SaveSubformatCount(type);
    // Looks outwards from the default, the lower neighbour first: with 5 sub-formats and default 2
    // the order is 1, 3, 0, 4. Numbers outside the range and sub-formats without a writer are
    // skipped. Distances up to count - 1 reach every sub-format even from either end.
    for (int distance = 1; distance < count; ++distance) {
        for (const int other : {subformat - distance, subformat + distance}) {
            if (other < 0 || other >= count || !HasSaveWriter(type.number, other) ||
                ImagePreparationOf(type.number, other, image) != PREPARE_AS_IS)
                continue;
            PrintFailure("%s: sub-format %d (%s) cannot hold this %u-bit image; writing sub-format %d (%s)",
                         output, subformat, SaveSubformatText(type, subformat), (unsigned)header.biBitCount, other,
                         SaveSubformatText(type, other));
            return other;
        }
    }
    // Nothing holds the image as it is, so the default stays and Convert goes on to
    // PrepareImageForSaveType, which may change the image.
    return subformat;
}

// Settles everything that depends on the arguments alone, then reads, applies the operations,
// adapts the image to the sub-format and writes. Type, sub-format and the existing output are
// checked first so that a refusal costs no reading.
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
    // Takes ownership before any result is examined, so the early returns below release a partly
    // read image as well.
    MemOwner owner(image);
    // This case comes before the general error report because NoImageReason can say more than the
    // text of the code. Passing nullptr as the fallback turns it into a test: a null result means
    // there is no special reason, and the general path handles the error.
    if (code == ERR_SET_BITS && !image && GetReadTypeOfPath(arguments.input) == READTYPE_WMF &&
        NoImageReason(READTYPE_WMF, nullptr)) {
        PrintFailure("%s: %s", arguments.input, NoImageReason(READTYPE_WMF, nullptr));
        return EXIT_STATUS_ERROR;
    }
    // An abort discards even a partial image. Other errors end the command only when there is no
    // image at all; with one, the error is printed below and the conversion carries on.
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
        // The handle is taken over before code is tested, since Dither and Quantize may already
        // have swapped in a promoted image when a later step of theirs fails. Replace has freed
        // the old handle by then, so the owner must detach it instead of releasing it a second
        // time.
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
    // Read after the operations, so the bit counts in the messages below describe the image being
    // written, not the input file.
    GetImageHeader(owner.get(), &header);
    // An explicit --subformat is never exchanged for another. The search has to wait until here
    // because the operations may have changed the depth.
    if (arguments.subformat < 0) subformat = SubformatThatHolds(*type, subformat, owner.get(), arguments.output);
    if (!HasSaveWriter(type->number, subformat)) {
        PrintFailure("%s: writing %s (%s) files is not available in this build", arguments.output, type->listEntry,
                     SaveSubformatText(*type, subformat));
        return EXIT_STATUS_ERROR;
    }
    // The program's questions go to stderr and are answered by --yes.
    const bool asked = ImagePreparationOf(type->number, subformat, owner.get()) != PREPARE_AS_IS;
    ErrorCode resizeError = ERR_NONE;
    ImageHandle prepared =
        PrepareImageForSaveType(CliProgressWindow(), owner.get(), type->number, subformat, &resizeError);
    FinishProgress();
    // No image to write has several causes, told apart in this order: an error code from the
    // preparation, Ctrl-C, a question left unanswered for want of --yes, and lastly a change that
    // failed although it was allowed.
    if (prepared == nullptr) {
        if (resizeError != ERR_NONE) {
            PrintErrorCode(arguments.output, resizeError);
            return ExitStatusFor(resizeError);
        }
        if (AbortRequested()) return EXIT_STATUS_ABORTED;
        if (asked && !AnswerYes()) {
            PrintFailure("%s: nothing written; give --yes to change this %u-bit image for %s (%s)", arguments.output,
                         (unsigned)header.biBitCount, type->listEntry, SaveSubformatText(*type, subformat));
        } else {
            PrintFailure("%s: this %u-bit image could not be changed for %s (%s); nothing written", arguments.output,
                         (unsigned)header.biBitCount, type->listEntry, SaveSubformatText(*type, subformat));
        }
        return EXIT_STATUS_ERROR;
    }
    // Preparation may hand back the very same handle, which owner already releases. Only a
    // different one gets its own owner, otherwise the image would be freed twice.
    MemOwner preparedOwner(prepared != owner.get() ? prepared : nullptr);
    code = SaveImageFile(CliProgressWindow(), arguments.output, prepared, type->number, subformat);
    FinishProgress();
    PrintErrorCode(arguments.output, code);
    return ExitStatusFor(code);
}

}  // namespace

int RunConvertCommand(int argc, char** argv) {
    ConvertArguments arguments;
    bool help = false;
    const int status = ParseConvertArguments(argc, argv, &arguments, &help);
    // Help has to be tested before status, because parsing returns 0 for it while input and output
    // may still be null.
    if (help) {
        PrintConvertHelp();
        return EXIT_STATUS_OK;
    }
    if (status != 0) return status;
    return Convert(arguments);
}
