// thumbkp-cli album ...: albums from a shell over the album core (create, add,
// scan, list, merge, sort, find, set, delete, remove-orphans, update,
// thumbnail), and thumbkp-cli thumbnail IMAGE OUT.bmp. Every command that
// changes the album saves it (safely: the old file stays until the new one is
// complete) unless --dry-run is given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "errbox16/errortext.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/find.h"
#include "thumbkp/album/sort.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/base/codepage.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/imaging/palettes.h"
#include "tools/cli/commands.h"

namespace {

const CommandRegistration registerAlbum{{"album", RunAlbumCommand, "build, list, sort and search albums (.alb)"}};
const CommandRegistration registerThumbnail{
    {"thumbnail", RunThumbnailCommand, "make the 80x80 album thumbnail of an image as an 8-bit BMP"}};

void PrintAlbumHelp() {
    std::printf(
        "Usage: thumbkp-cli album SUBCOMMAND ALBUM [ARGUMENTS...] [--dry-run]\n"
        "  create ALBUM --title TEXT          a new, empty album\n"
        "  add ALBUM FILE...                  add image files; each file that is not added is\n"
        "                                     named with the reason (--show-errors is implied)\n"
        "  scan ALBUM DIR [--recursive] [--type EXT] [--show-errors] [--threads N]\n"
        "                                     add the new images of a directory; N decoding\n"
        "                                     threads (default and 0: one per core)\n"
        "  list ALBUM                         header line: title, creation time, count; then per\n"
        "                                     entry: number, path, width, height, bits, unpacked\n"
        "                                     size, file size, file date, disk ID, keywords (|),\n"
        "                                     comment (\\n, \\t, \\\\ escaped); tab-separated\n"
        "  merge ALBUM OTHER                  append the new entries of another album\n"
        "  sort ALBUM --key KEY [--descending]\n"
        "                                     KEY: width height bits size name extension location\n"
        "                                     disk date filesize\n"
        "  find ALBUM --keyword|--comment|--name TEXT [--match-case] [--whole-word] [--from N]\n"
        "                                     the numbers of the matching images (--whole-word\n"
        "                                     applies to keywords only)\n"
        "  set ALBUM N [--comment TEXT] [--keyword I=TEXT]... [--title TEXT]\n"
        "  delete ALBUM N                     remove entry N (the file stays)\n"
        "  remove-orphans ALBUM               remove the entries whose files are gone\n"
        "  update ALBUM                       re-read the images whose files changed\n"
        "  thumbnail ALBUM N OUT.bmp [--yes]  entry N's thumbnail as an 8-bit BMP\n"
        "--dry-run changes nothing on disk and says what would be done.\n"
        "Numbers count from 1. Exit status: 0 success, 1 error (add and scan: also when no image\n"
        "was added), 2 usage error, 100 aborted.\n");
}

// The operation text of the running add, for messages about its files.
std::string lastOperation;

// Installed as the task's setOperationText by MakeTask. It prints nothing and just keeps the
// latest text, from which PrintAlbumError learns which file an error belongs to.
void RememberOperation(const char* text) { lastOperation = text; }

// Installed as the showError hook by RunAlbumCommand. The hook receives a code without a file
// name, so the name is taken from the last operation text.
void PrintAlbumError(ErrorCode code) {
    char text[ERROR_MESSAGE_MAXIMUM + 1];
    FormatErrorMessage(code, text, sizeof text);
    // rfind from position 0 tests for the prefix alone, and 10 is its length: "Reading - a.jpg"
    // gives "a.jpg". A text without the prefix is used whole.
    std::string subject = lastOperation.rfind("Reading - ", 0) == 0 ? lastOperation.substr(10) : lastOperation;
    PrintFailure("%s: %s", subject.c_str(), text);
}

// The arguments of a subcommand: positional ones in order, options by name.
struct Arguments {
    // These point into argv and are not copies, so the structure must not outlive the argument
    // array.
    std::vector<const char*> positional;
    // Kept in the order given and with repeats, because SetFields applies several --keyword
    // options one after another.
    std::vector<std::pair<std::string, const char*>> options;  // name, value (0 for flags)
    // Held apart from `options`, so OnlyOptions does not see it and no subcommand has to list it
    // as allowed.
    bool dryRun = false;

    // True for a flag and for an option with a value alike. For a flag this is the way to ask,
    // since its value is a null pointer.
    bool Has(const char* name) const {
        for (const auto& option : options)
            if (option.first == name) return true;
        return false;
    }
    // The last of several equal options wins: "--title A --title B" gives B. A null pointer comes
    // back both for a missing option and for a flag.
    const char* Value(const char* name) const {
        const char* value = nullptr;
        for (const auto& option : options)
            if (option.first == name) value = option.second;
        return value;
    }
};

// Options that take a value.
bool TakesValue(const std::string& option) {
    // Each new option that takes a value must be named here. Otherwise the parser stores it as a
    // flag and its text lands among the positional arguments. An unknown option also counts as a
    // flag and is refused later by OnlyOptions.
    return option == "--title" || option == "--type" || option == "--key" || option == "--keyword" ||
           option == "--comment" || option == "--name" || option == "--from" || option == "--threads";
}

// Sorts the words from `first` on into options and positional arguments, which may be mixed in any
// order. Whether an option suits the subcommand is not decided here; that is left to OnlyOptions.
bool ParseArguments(int argc, char** argv, int first, Arguments* arguments) {
    for (int index = first; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--dry-run") {
            arguments->dryRun = true;
        } else if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            if (TakesValue(argument)) {
                if (index + 1 >= argc) {
                    PrintFailure("album: %s needs a value", argument.c_str());
                    return false;
                }
                // The next word is taken as the value whatever it looks like, and the increment
                // keeps the loop from reading it again. "--comment --yes" therefore sets the
                // comment to "--yes".
                arguments->options.emplace_back(argument, argv[++index]);
            } else {
                arguments->options.emplace_back(argument, nullptr);
            }
        } else {
            // A bare "--" and words with a single dash come here too, since an option must begin
            // with "--" and have something after it.
            arguments->positional.push_back(argv[index]);
        }
    }
    return true;
}

// Whether every option given is one of `allowed`.
bool OnlyOptions(const Arguments& arguments, std::initializer_list<const char*> allowed, const char* subcommand) {
    // With an empty list any option is refused, while a command line without options passes. The
    // callers test this before the number of arguments, so their usage line follows the message
    // printed here.
    for (const auto& option : arguments.options) {
        bool known = false;
        for (const char* name : allowed) known = known || option.first == name;
        if (!known) {
            PrintFailure("album %s: unknown option %s", subcommand, option.first.c_str());
            return false;
        }
    }
    return true;
}

// "\n", "\t" and "\\" in a text from the command line.
std::string Unescape(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        // A backslash at the very end has nothing to escape and is kept. Before a character other
        // than n or t the backslash is dropped, so two of them give one, and a literal backslash
        // in front of other text has to be doubled.
        if (*c == '\\' && c[1]) {
            ++c;
            out += *c == 'n' ? '\n' : *c == 't' ? '\t' : *c;
        } else {
            out += *c;
        }
    }
    return out;
}

// A field for a tab-separated line: line breaks and tabs escaped, and with
// `backslashes` the backslash too (the comment, whose text is free).
std::string Escape(const char* text, bool backslashes = false) {
    // Works byte by byte, so that a field cannot break the line or the column it is printed in.
    // ListAlbum passes `backslashes` for the comment alone: there a\b prints as a\\b, while in a
    // path the backslash stays single.
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n')
            out += "\\n";
        else if (*c == '\t')
            out += "\\t";
        else if (*c == '\r')
            out += "\\r";
        else if (*c == '\\' && backslashes)
            out += "\\\\";
        else
            out += *c;
    }
    return out;
}

// The album text of an option's value (escapes undone, in the album's code
// page); false after a message when the album cannot hold it.
bool AlbumTextOption(const char* subcommand, const char* option, const char* value, std::string* out) {
    // The escapes are undone before the conversion, so the length checks of the callers count the
    // text as the album stores it: the two typed characters \n count as one.
    if (AlbumTextFromSystem(Unescape(value), out)) return true;
    PrintFailure("album %s: %s has a character that an album cannot hold (albums keep Windows-1252 text)", subcommand,
                 option);
    return false;
}

// A field of the album for printing: in the system's text, escaped.
std::string Printable(const char* albumText, bool backslashes = false) {
    return Escape(SystemTextFromAlbum(albumText).c_str(), backslashes);
}

// Accepts a whole decimal number that fits 32 bits and leaves `*number` untouched otherwise, so a
// caller's default survives a refusal. A null or empty text is refused too.
bool ParseNumber(const char* text, DWORD* number) {
    if (!text || !*text) return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // strtoul stops at the first character it cannot use, so "12x" is caught by what `end` points
    // to. It would also accept "-1" and wrap it to a huge value, hence the test for the sign.
    if (*end || value > 0xFFFFFFFFul || text[0] == '-') return false;
    *number = (DWORD)value;
    return true;
}

// Opens the album file; prints the failure.
ErrorCode OpenForCommand(const char* path) {
    // The album is loaded into the shared theAlbum, which the later steps of a command read and
    // change. Subcommands that need an existing album come through here before they look up
    // entries.
    ErrorCode code = OpenAlbum(CliProgressWindow(), path);
    FinishProgress();
    if (code != ERR_NONE) PrintErrorCode(path, code);
    return code;
}

// "3 image(s) added", or on a dry run "3 image(s) would be added".
void PrintAddedCount(const Arguments& arguments, DWORD count) {
    std::printf("%lu image(s) %s\n", (unsigned long)count, arguments.dryRun ? "would be added" : "added");
}

// Why a file named for adding cannot be added before it is read; nullptr when
// it may be.
const char* ReasonNotToAdd(const char* file) {
    // The overloads with an error_code report a failed query as false instead of throwing. A path
    // that cannot be examined therefore ends as "there is no such file".
    std::error_code error;
    const std::filesystem::path path(file);
    // Asked before the type and the existence: a directory exists as well, and would otherwise be
    // reported as an unreadable type.
    if (std::filesystem::is_directory(path, error)) return "is a directory (album scan adds the images of a directory)";
    if (!std::filesystem::exists(path, error)) return "there is no such file";
    if (!HasReader(GetReadTypeOfPath(file))) return "is not a type of image file that Thumbkeep reads";
    // Looks in the open album, so OpenForCommand must have succeeded before this function is
    // called.
    if (IsFileInAlbum(file)) return "is in the album already";
    return nullptr;
}

// Saves the album over its file unless this is a dry run.
int SaveForCommand(const char* path, const Arguments& arguments) {
    // A dry run has done all its work on the album in memory by now. Leaving here skips the write
    // and keeps the flags below as they were, and still counts as success.
    if (arguments.dryRun) return EXIT_STATUS_OK;
    ErrorCode code = SaveAlbum(CliProgressWindow(), path);
    FinishProgress();
    if (code != ERR_NONE) {
        PrintErrorCode(path, code);
        return ExitStatusFor(code);
    }
    // The two flags describe the file on disk, so they are set after the write has succeeded and
    // stay as they were when it fails.
    theAlbum.changed = 0;
    theAlbum.onDisk = 1;
    return EXIT_STATUS_OK;
}

// Entry number N (from 1) of the open album, or 0 after a message.
DWORD EntryNumber(const char* text) {
    // Numbers on the command line count from 1 and the entry functions from 0, so callers pass the
    // result minus 1. With 5 entries "1" to "5" are accepted; 0 is refused, which leaves it free
    // to mean failure.
    DWORD number = 0;
    if (!ParseNumber(text, &number) || number == 0 || number > theAlbum.count) {
        PrintFailure("album: there is no entry %s (the album holds %lu)", text, (unsigned long)theAlbum.count);
        return 0;
    }
    return number;
}

// Has the signature that the task's reportSkipped callback needs, and prints one line for each
// file handed to it.
void PrintSkipped(const char* path, const char* reason) { PrintFailure("%s: %s", path, reason); }

// The common set-up of add, scan, remove-orphans and update. The last two refuse --show-errors
// before they come here, so for them showAllErrors is false.
AlbumTask MakeTask(const Arguments& arguments) {
    AlbumTask task;
    task.reportSkipped = PrintSkipped;
    task.progressWindow = CliProgressWindow();
    task.showAllErrors = arguments.Has("--show-errors");
    task.setOperationText = RememberOperation;
    return task;
}

// Makes an album with a title and a time but no entries. The arguments and the target are checked
// before the album in memory is touched.
int CreateAlbum(const Arguments& arguments) {
    if (!OnlyOptions(arguments, {"--title"}, "create") || arguments.positional.size() != 1) {
        PrintFailure("album create: usage: album create ALBUM --title TEXT");
        return EXIT_STATUS_USAGE;
    }
    const char* path = arguments.positional[0];
    std::string title;
    // Without --title the string stays empty and the album is created with an empty title.
    if (arguments.Value("--title") && !AlbumTextOption("create", "--title", arguments.Value("--title"), &title))
        return EXIT_STATUS_USAGE;
    // The size includes the terminating zero, so a title of exactly ALBUM_TITLE_SIZE characters is
    // one too long. The strcpy below relies on this check.
    if (title.size() >= ALBUM_TITLE_SIZE) {
        PrintFailure("album create: the title has more than %u characters", (unsigned)ALBUM_TITLE_SIZE - 1);
        return EXIT_STATUS_USAGE;
    }
    std::error_code error;
    // Saving replaces the file at the path, so an existing one has to be refused here. The test
    // also applies on a dry run.
    if (std::filesystem::exists(std::filesystem::path(path), error)) {
        PrintFailure("album create: %s exists already", path);
        return EXIT_STATUS_ERROR;
    }
    // Emptied first, so that the path, title and time set next belong to the new album.
    EmptyAlbum();
    SetAlbumPath(path);
    std::strcpy(theAlbum.title, title.c_str());
    theAlbum.creationTime = (DWORD)std::time(nullptr);
    return SaveForCommand(path, arguments);
}

// Needs the album and at least one file. Files that fail the checks are named and left out, and
// the rest are added in one call.
int AddFiles(const Arguments& arguments) {
    if (!OnlyOptions(arguments, {"--show-errors"}, "add") || arguments.positional.size() < 2) {
        PrintFailure("album add: usage: album add ALBUM FILE... [--show-errors]");
        return EXIT_STATUS_USAGE;
    }
    const char* path = arguments.positional[0];
    // Opened before the files are looked at, because ReasonNotToAdd asks whether each is in the
    // album already.
    if (const ErrorCode opened = OpenForCommand(path); opened != ERR_NONE) return ExitStatusFor(opened);
    // Every file named here that is not added is named with its reason: the
    // checks first, then the reader's and the album's errors.
    AlbumTask task = MakeTask(arguments);
    // Overrides what MakeTask took from the command line, so --show-errors is accepted here
    // without changing anything.
    task.showAllErrors = true;
    std::vector<const char*> files;
    for (auto named = arguments.positional.begin() + 1; named != arguments.positional.end(); ++named) {
        if (const char* reason = ReasonNotToAdd(*named))
            PrintFailure("%s: %s", *named, reason);
        else
            files.push_back(*named);
    }
    // With all files refused by the checks there is nothing to hand over, and the code stays
    // ERR_NONE. The exit status then comes from the count of added images.
    ErrorCode code = files.empty() ? (ErrorCode)ERR_NONE : AddSelectedFiles(task, files.data(), (DWORD)files.size());
    FinishProgress();
    PrintAddedCount(arguments, task.found);
    // Saves whatever was added, even when the adding ended early, because the abort is looked at
    // afterwards. With nothing added the file is not written and the status is an error.
    int status = task.found ? SaveForCommand(path, arguments) : EXIT_STATUS_ERROR;
    // An abort or an error of the adding outranks the result of saving. A file refused by the
    // checks does not count: with one refused, two added and no error code, the status is success.
    if (code == ERR_ABORTED) return EXIT_STATUS_ABORTED;
    if (code != ERR_NONE) return EXIT_STATUS_ERROR;
    return status;
}

// Checks all arguments and the directory before the album is opened, so a mistake on the command
// line costs no loading.
int ScanIntoAlbum(const Arguments& arguments) {
    DWORD threads = 0;
    if (!OnlyOptions(arguments, {"--recursive", "--type", "--show-errors", "--threads"}, "scan") ||
        arguments.positional.size() != 2 ||
        (arguments.Value("--threads") && (!ParseNumber(arguments.Value("--threads"), &threads) || threads > 64))) {
        PrintFailure("album scan: usage: album scan ALBUM DIR [--recursive] [--type EXT] [--show-errors] "
                     "[--threads N]");
        return EXIT_STATUS_USAGE;
    }
    int filterIndex = 1;
    if (const char* type = arguments.Value("--type")) {
        // ".bmp" and "bmp" mean the same: one leading dot is skipped.
        const char* extension = type[0] == '.' ? type + 1 : type;
        // An extension of any length but three is unknown without being looked up, so "jpeg" is
        // refused whatever GetReadType would say to it.
        ReadType readType = std::strlen(extension) == 3 ? GetReadType(extension) : (ReadType)READTYPE_UNKNOWN;
        if (readType == READTYPE_UNKNOWN) {
            PrintFailure("album scan: unknown file type '%s'", type);
            return EXIT_STATUS_USAGE;
        }
        filterIndex = readType;  // the filter index of a type is its ReadType
    }
    const char* path = arguments.positional[0];
    const char* directory = arguments.positional[1];
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(directory), error)) {
        PrintFailure("album scan: %s is not a directory", directory);
        return EXIT_STATUS_ERROR;
    }
    if (const ErrorCode opened = OpenForCommand(path); opened != ERR_NONE) return ExitStatusFor(opened);
    AlbumTask task = MakeTask(arguments);
    // ParseNumber has written this, or it is still 0 because --threads was not given. The check
    // above limits it to 64, so the cast to int loses nothing.
    task.scanThreads = (int)threads;  // 0: one decoding thread per core
    ScanDirectory(task, directory, 0, ScanPattern(filterIndex), arguments.Has("--recursive"));
    FinishProgress();
    // Comes before the tests for an abort, so the images found up to then are kept in the file.
    int status = task.found ? SaveForCommand(path, arguments) : EXIT_STATUS_OK;
    // `aborted` alone says that the scan stopped early. Together with a request from the user it
    // gives the abort status; for another cause the images are still counted below and the command
    // ends with an error.
    if (task.aborted && AbortRequested()) return EXIT_STATUS_ABORTED;
    // Reached after the abort test, so a scan that the user stops before its first image does not
    // claim that there were none.
    if (task.found == 0) {
        PrintFailure("There were no new images found in the specified directories.");
        return EXIT_STATUS_ERROR;
    }
    PrintAddedCount(arguments, task.found);
    return task.aborted ? EXIT_STATUS_ERROR : status;
}

// Prints one header line and then eleven tab-separated columns per entry. Texts go through
// Printable or Escape, so that tabs and line breaks in them do not disturb the layout.
int ListAlbum(const Arguments& arguments) {
    if (!OnlyOptions(arguments, {}, "list") || arguments.positional.size() != 1) {
        PrintFailure("album list: usage: album list ALBUM");
        return EXIT_STATUS_USAGE;
    }
    if (const ErrorCode opened = OpenForCommand(arguments.positional[0]); opened != ERR_NONE) return ExitStatusFor(opened);
    std::printf("%s\t%lu\t%lu\n", Printable(theAlbum.title).c_str(), (unsigned long)theAlbum.creationTime,
                (unsigned long)theAlbum.count);
    for (DWORD i = 0; i < theAlbum.count; ++i) {
        AlbumEntry entry;
        if (!ReadAlbumEntry(i, &entry)) break;
        char diskId[ALBUM_DISK_ID_SIZE + 1];
        DiskIdText(entry.diskId, diskId);
        std::string keywords;
        // Empty keywords keep their place between the separators, so the position in the column
        // tells the slot: "|cat" followed by bars means that slot 2 holds "cat".
        for (DWORD k = 0; k < ALBUM_KEYWORD_COUNT; ++k) {
            if (k) keywords += '|';
            keywords += Printable(entry.keywords[k]);
        }
        // The casts make each number fit %lu whatever integer type stands behind DWORD. The index
        // counts from 0 and the printed number from 1, as EntryNumber expects it.
        std::printf("%lu\t%s\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%s\t%s\t%s\n", (unsigned long)(i + 1),
                    Printable(entry.path).c_str(), (unsigned long)entry.width, (unsigned long)entry.height,
                    (unsigned long)entry.bitsPerPixel, (unsigned long)entry.unpackedSize,
                    (unsigned long)entry.fileSize, (unsigned long)entry.fileDate, Escape(diskId).c_str(),
                    keywords.c_str(), Printable(entry.comment, true).c_str());
    }
    return EXIT_STATUS_OK;
}

int MergeIntoAlbum(const Arguments& arguments) {
    if (!OnlyOptions(arguments, {}, "merge") || arguments.positional.size() != 2) {
        PrintFailure("album merge: usage: album merge ALBUM OTHER");
        return EXIT_STATUS_USAGE;
    }
    const char* path = arguments.positional[0];
    if (const ErrorCode opened = OpenForCommand(path); opened != ERR_NONE) return ExitStatusFor(opened);
    // The difference to the count after merging is the number of entries taken over: 40 before and
    // 52 after print 12.
    DWORD before = theAlbum.count;
    ErrorCode code = MergeAlbum(CliProgressWindow(), arguments.positional[1]);
    FinishProgress();
    // An abort is no failure here. The entries merged until then are counted and saved, and the
    // last line turns the code into the abort status.
    if (code != ERR_NONE && code != ERR_ABORTED) {
        PrintErrorCode(arguments.positional[1], code);
        return EXIT_STATUS_ERROR;
    }
    PrintAddedCount(arguments, theAlbum.count - before);
    // Set even if no entry came over, and the save below does not depend on it, so the album file
    // is then written again as well.
    theAlbum.changed = 1;
    int status = SaveForCommand(path, arguments);
    return code == ERR_ABORTED ? EXIT_STATUS_ABORTED : status;
}

int SortEntries(const Arguments& arguments) {
    // Maps the words of --key to the sort keys. A new key needs its row here and its word in both
    // the usage line below and the help text.
    static const struct {
        const char* name;
        int key;
    } keys[] = {
        {"width", SORT_BY_WIDTH}, {"height", SORT_BY_HEIGHT},     {"bits", SORT_BY_BITS},
        {"size", SORT_BY_SIZE},   {"name", SORT_BY_NAME},         {"extension", SORT_BY_EXTENSION},
        {"location", SORT_BY_LOCATION}, {"disk", SORT_BY_DISK},   {"date", SORT_BY_DATE},
        {"filesize", SORT_BY_FILE_SIZE},
    };
    const char* name = arguments.Value("--key");
    int key = 0;
    // The match is exact, including upper and lower case. A missing or unknown word leaves `key`
    // at 0, which the check below treats as a usage error, so 0 cannot serve as a sort key.
    for (const auto& k : keys)
        if (name && std::strcmp(name, k.name) == 0) key = k.key;
    if (!OnlyOptions(arguments, {"--key", "--descending"}, "sort") || arguments.positional.size() != 1 || !key) {
        PrintFailure("album sort: usage: album sort ALBUM --key width|height|bits|size|name|extension|location|"
                     "disk|date|filesize [--descending]");
        return EXIT_STATUS_USAGE;
    }
    const char* path = arguments.positional[0];
    if (const ErrorCode opened = OpenForCommand(path); opened != ERR_NONE) return ExitStatusFor(opened);
    // A failed sort returns before the save, so the album file keeps its old order.
    ErrorCode code = SortAlbum(key, arguments.Has("--descending"));
    if (code != ERR_NONE) {
        PrintErrorCode(path, code);
        return EXIT_STATUS_ERROR;
    }
    theAlbum.changed = 1;
    return SaveForCommand(path, arguments);
}

// Prints the number of each match on a line of its own. The album is opened for reading alone and
// nothing is saved.
int FindEntries(const Arguments& arguments) {
    int kind = FIND_NONE;
    const char* text = nullptr;
    int kinds = 0;
    // `kinds` counts the different kinds of search given, and exactly one is required below. The
    // same option twice counts once, and its last text is used.
    if (arguments.Has("--keyword")) kind = FIND_KEYWORD, text = arguments.Value("--keyword"), ++kinds;
    if (arguments.Has("--comment")) kind = FIND_COMMENT, text = arguments.Value("--comment"), ++kinds;
    if (arguments.Has("--name")) kind = FIND_FILE_NAME, text = arguments.Value("--name"), ++kinds;
    DWORD from = 1;
    if (!OnlyOptions(arguments, {"--keyword", "--comment", "--name", "--match-case", "--whole-word", "--from"},
                     "find") ||
        arguments.positional.size() != 1 || kinds != 1 ||
        (arguments.Value("--from") && (!ParseNumber(arguments.Value("--from"), &from) || from == 0))) {
        PrintFailure("album find: usage: album find ALBUM --keyword|--comment|--name TEXT [--match-case] "
                     "[--whole-word] [--from N]");
        return EXIT_STATUS_USAGE;
    }
    std::string searchText;
    // `text` cannot be null here: one kind was given, and the parser stores none of these three
    // options without a value.
    if (!AlbumTextOption("find", "the search text", text, &searchText)) return EXIT_STATUS_USAGE;
    if (searchText.size() >= (size_t)FIND_TEXT_SIZE) {
        PrintFailure("album find: the search text has more than %d characters", FIND_TEXT_SIZE - 1);
        return EXIT_STATUS_USAGE;
    }
    if (const ErrorCode opened = OpenForCommand(arguments.positional[0]); opened != ERR_NONE) return ExitStatusFor(opened);
    // A copy in a buffer of the fixed search size. The check above leaves room for the terminating
    // zero.
    char buffer[FIND_TEXT_SIZE];
    std::strcpy(buffer, searchText.c_str());
    bool matchCase = arguments.Has("--match-case");
    bool wholeWord = arguments.Has("--whole-word");
    DWORD matches = 0;
    // Each search starts one entry after the last match, and 0 ends the loop. With matches at 3
    // and 7 the starts are 1, 4 and 8, and the last finds nothing.
    for (DWORD number = FindInAlbum(kind, matchCase, wholeWord, buffer, from); number != 0;
         number = FindInAlbum(kind, matchCase, wholeWord, buffer, number + 1)) {
        std::printf("%lu\n", (unsigned long)number);
        ++matches;
    }
    // No match gives the error status without a message, so a script can tell from the status
    // whether anything was found.
    return matches ? EXIT_STATUS_OK : EXIT_STATUS_ERROR;
}

// The entry is changed in a local copy and written back after all options have passed. A bad
// option returns before the save, so the album file then keeps all its old fields.
int SetFields(const Arguments& arguments) {
    if (!OnlyOptions(arguments, {"--comment", "--keyword", "--title"}, "set") || arguments.positional.size() != 2) {
        PrintFailure("album set: usage: album set ALBUM N [--comment TEXT] [--keyword I=TEXT]... [--title TEXT]");
        return EXIT_STATUS_USAGE;
    }
    const char* path = arguments.positional[0];
    if (const ErrorCode opened = OpenForCommand(path); opened != ERR_NONE) return ExitStatusFor(opened);
    DWORD number = EntryNumber(arguments.positional[1]);
    if (!number) return EXIT_STATUS_ERROR;
    AlbumEntry entry;
    ReadAlbumEntry(number - 1, &entry);
    // Walks the list itself instead of asking Value, so that several --keyword options all take
    // effect. For the same field the later one wins.
    for (const auto& option : arguments.options) {
        if (option.first == "--comment") {
            std::string comment;
            if (!AlbumTextOption("set", "--comment", option.second, &comment)) return EXIT_STATUS_USAGE;
            // The field holds the text and its terminating zero, so a text as long as the field is
            // refused.
            if (comment.size() >= ALBUM_COMMENT_SIZE) {
                PrintFailure("album set: the comment has more than %u characters", (unsigned)ALBUM_COMMENT_SIZE - 1);
                return EXIT_STATUS_USAGE;
            }
            // The whole field is cleared first. The copy brings no terminating zero, and a shorter
            // text would otherwise keep the tail of a longer one.
            std::memset(entry.comment, 0, sizeof entry.comment);
            std::memcpy(entry.comment, comment.c_str(), comment.size());
        } else if (option.first == "--keyword") {
            // The first equals sign divides slot and text, so "3=a=b" stores "a=b" in keyword 3,
            // and "3=" empties that keyword.
            const char* equals = std::strchr(option.second, '=');
            DWORD slot = 0;
            std::string slotText = equals ? std::string(option.second, equals) : std::string();
            std::string keyword;
            if (equals && !AlbumTextOption("set", "--keyword", equals + 1, &keyword)) return EXIT_STATUS_USAGE;
            // Without an equals sign the slot text is empty and the keyword was not converted; the
            // first test refuses that case. Slots count from 1, hence the minus 1 at the array
            // below.
            if (!equals || !ParseNumber(slotText.c_str(), &slot) || slot < 1 || slot > ALBUM_KEYWORD_COUNT ||
                keyword.size() >= ALBUM_KEYWORD_SIZE) {
                PrintFailure("album set: --keyword takes I=TEXT, I from 1 to 10, at most 24 characters");
                return EXIT_STATUS_USAGE;
            }
            std::memset(entry.keywords[slot - 1], 0, ALBUM_KEYWORD_SIZE);
            std::memcpy(entry.keywords[slot - 1], keyword.c_str(), keyword.size());
        } else if (option.first == "--title") {
            std::string title;
            if (!AlbumTextOption("set", "--title", option.second, &title)) return EXIT_STATUS_USAGE;
            if (title.size() >= ALBUM_TITLE_SIZE) {
                PrintFailure("album set: the title has more than %u characters", (unsigned)ALBUM_TITLE_SIZE - 1);
                return EXIT_STATUS_USAGE;
            }
            // Unlike the entry, the title is changed directly in the open album. It reaches the
            // disk with the save at the end, or not at all if a later option fails.
            std::memset(theAlbum.title, 0, sizeof theAlbum.title);
            std::memcpy(theAlbum.title, title.c_str(), title.size());
        }
    }
    WriteAlbumEntry(number - 1, entry);
    theAlbum.changed = 1;
    return SaveForCommand(path, arguments);
}

int DeleteOne(const Arguments& arguments) {
    if (!OnlyOptions(arguments, {}, "delete") || arguments.positional.size() != 2) {
        PrintFailure("album delete: usage: album delete ALBUM N");
        return EXIT_STATUS_USAGE;
    }
    const char* path = arguments.positional[0];
    if (const ErrorCode opened = OpenForCommand(path); opened != ERR_NONE) return ExitStatusFor(opened);
    DWORD number = EntryNumber(arguments.positional[1]);
    if (!number) return EXIT_STATUS_ERROR;
    // Takes the index from 0, while the command line counts from 1. EntryNumber has refused 0, so
    // the subtraction cannot wrap.
    DeleteEntry(number - 1);
    theAlbum.changed = 1;
    return SaveForCommand(path, arguments);
}

// One body for remove-orphans and update, which differ in the call they make and in the words they
// print.
int Maintain(const Arguments& arguments, bool removing) {
    const char* name = removing ? "remove-orphans" : "update";
    if (!OnlyOptions(arguments, {}, name) || arguments.positional.size() != 1) {
        PrintFailure("album %s: usage: album %s ALBUM", name, name);
        return EXIT_STATUS_USAGE;
    }
    const char* path = arguments.positional[0];
    if (const ErrorCode opened = OpenForCommand(path); opened != ERR_NONE) return ExitStatusFor(opened);
    AlbumTask task = MakeTask(arguments);
    if (removing)
        RemoveOrphans(task);
    else
        UpdateThumbnails(task);
    FinishProgress();
    std::printf("%lu image(s) %s\n", (unsigned long)task.found, removing ? "removed" : "updated");
    // Nothing in this function sets `changed`, so it relies on the call above to do so. An album
    // left as it was is not written again.
    int status = theAlbum.changed ? SaveForCommand(path, arguments) : EXIT_STATUS_OK;
    // Comes after the save, so what was done before an abort is kept although the status reports
    // the abort.
    return task.aborted ? EXIT_STATUS_ABORTED : status;
}

// Writes an 8-bit thumbnail (header and pixels, no colour table) as a BMP with
// the colour cube palette.
ErrorCode WriteThumbnailBmp(const BYTE* slot, const char* out) {
    // The slot begins with a 40-byte BITMAPINFOHEADER and the pixels follow at once. That is why
    // the copy below starts at slot + 40, without leaving room for a colour table.
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(slot);
    ImageHandle image = nullptr;
    // A failure returns at once with its code; there is no image to free yet.
    RETURN_IF_FAILED(CreateImage(header->biWidth, header->biHeight, 8, ERR_BAD_ALBUM, &image));
    {
        // The guard lives in a block of its own, so the memory is unlocked again before the image
        // is written and freed.
        MemLockGuard lock(image);
        if (!lock) {
            MemFree(image);
            return ERR_OUT_OF_MEMORY;
        }
        // The stored pixels are indices into the colour cube, so its 256 entries of 4 bytes each,
        // 1024 bytes, become the colour table of the new image.
        std::memcpy(ImageColors(lock.get()), ColorCubePalette(), 256 * sizeof(RGBQUAD));
        DWORD size = ImageHeader(lock.get())->biSizeImage;
        // The smaller of the two sizes is copied, so the size recorded in the slot cannot carry
        // the copy beyond the pixels of the new image.
        std::memcpy(ImageBits(lock.get()), slot + 40, size < header->biSizeImage ? size : header->biSizeImage);
    }
    ErrorCode code = WriteBmp(CliProgressWindow(), out, image, BMP_SUBTYPE_WINDOWS);
    FinishProgress();
    MemFree(image);
    return code;
}

// Looks at the output file before opening the album, so a refusal to replace it comes without any
// loading.
int ExportThumbnail(const Arguments& arguments) {
    if (!OnlyOptions(arguments, {"--yes"}, "thumbnail") || arguments.positional.size() != 3) {
        PrintFailure("album thumbnail: usage: album thumbnail ALBUM N OUT.bmp [--yes]");
        return EXIT_STATUS_USAGE;
    }
    // Has to come before RefuseToReplace, so that the answer given by --yes is in place when the
    // question arises.
    SetAnswerYes(arguments.Has("--yes"));
    if (RefuseToReplace(arguments.positional[2])) return EXIT_STATUS_ERROR;
    if (const ErrorCode opened = OpenForCommand(arguments.positional[0]); opened != ERR_NONE) return ExitStatusFor(opened);
    DWORD number = EntryNumber(arguments.positional[1]);
    if (!number) return EXIT_STATUS_ERROR;
    std::vector<BYTE> slot(THUMBNAIL_SLOT_SIZE, 0);
    ErrorCode code = CopyThumbnail(slot.data(), number - 1);
    // Runs if the slot could be copied; otherwise the first error is kept and reported by the
    // lines below.
    if (code == ERR_NONE) code = WriteThumbnailBmp(slot.data(), arguments.positional[2]);
    if (code != ERR_NONE) PrintErrorCode(arguments.positional[2], code);
    return ExitStatusFor(code);
}

// Compares the names exactly. Each function checks its own options and arguments, so a new
// subcommand needs its line here, its function and its place in the help text.
int RunSubcommand(const std::string& subcommand, const Arguments& arguments) {
    if (subcommand == "create") return CreateAlbum(arguments);
    if (subcommand == "add") return AddFiles(arguments);
    if (subcommand == "scan") return ScanIntoAlbum(arguments);
    if (subcommand == "list") return ListAlbum(arguments);
    if (subcommand == "merge") return MergeIntoAlbum(arguments);
    if (subcommand == "sort") return SortEntries(arguments);
    if (subcommand == "find") return FindEntries(arguments);
    if (subcommand == "set") return SetFields(arguments);
    if (subcommand == "delete") return DeleteOne(arguments);
    if (subcommand == "remove-orphans") return Maintain(arguments, true);
    if (subcommand == "update") return Maintain(arguments, false);
    if (subcommand == "thumbnail") return ExportThumbnail(arguments);
    PrintFailure("album: unknown subcommand '%s' (see thumbkp-cli album --help)", subcommand.c_str());
    return EXIT_STATUS_USAGE;
}

}  // namespace

int RunAlbumCommand(int argc, char** argv) {
    if (argc < 2) {
        PrintFailure("album: no subcommand given (see thumbkp-cli album --help)");
        return EXIT_STATUS_USAGE;
    }
    // Searched before anything is parsed, so a help option works after any subcommand and even
    // with other arguments wrong or absent.
    for (int index = 1; index < argc; ++index) {
        if (IsHelpOption(argv[index])) {
            PrintAlbumHelp();
            return EXIT_STATUS_OK;
        }
    }
    Arguments arguments;
    // Parsing starts at 2 because argv[1] is the subcommand.
    if (!ParseArguments(argc, argv, 2, &arguments)) return EXIT_STATUS_USAGE;
    // The empty braces clear all hooks, and just the one for errors is filled in. It is installed
    // before the subcommand runs, since opening and adding may already report errors.
    AlbumViewHooks hooks = {};
    hooks.showError = PrintAlbumError;
    SetAlbumViewHooks(hooks);
    int status = RunSubcommand(argv[1], arguments);
    std::fflush(stdout);
    // Reached whatever status the subcommand returned, so none of them has to empty the album on
    // its own error paths.
    EmptyAlbum();
    return status;
}

// Reads an image, makes its thumbnail and writes it, without opening an album. Each handle is
// freed as soon as the next step no longer needs it.
int RunThumbnailCommand(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        if (IsHelpOption(argv[index])) {
            std::printf(
                "Usage: thumbkp-cli thumbnail IMAGE OUT.bmp [--yes]\n"
                "Makes the thumbnail that an album keeps of IMAGE (at most 80x80, 8 bits on the\n"
                "colour cube) and writes it as an 8-bit Windows BMP. An existing OUT.bmp is\n"
                "replaced only with --yes.\n");
            return EXIT_STATUS_OK;
        }
    }
    std::vector<const char*> files;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--yes") == 0 || std::strcmp(argv[index], "-y") == 0)
            SetAnswerYes(true);
        else
            files.push_back(argv[index]);
    }
    // A name that begins with a dash is refused unless it is the dash alone. An unknown option
    // such as "--force" was collected as a file name above and is caught here.
    if (files.size() != 2 || (files[0][0] == '-' && files[0][1]) || (files[1][0] == '-' && files[1][1])) {
        PrintFailure("thumbnail: usage: thumbkp-cli thumbnail IMAGE OUT.bmp [--yes]");
        return EXIT_STATUS_USAGE;
    }
    const char* input = files[0];
    const char* output = files[1];
    if (RefuseToReplace(output)) return EXIT_STATUS_ERROR;
    ImageHandle image = nullptr;
    // Read as an album entry reads it: a large photo only as large as its
    // thumbnail needs.
    ReadReduction reduction;
    // The same object goes to ReadImage and then to MakeThumbnail, so it must stay alive and
    // unchanged between the two calls.
    reduction.choose = ThumbnailReduction;
    ErrorCode code = ReadImage(input, &image, GetReadTypeOfPath(input), CliProgressWindow(), 1, FALSE, &reduction);
    FinishProgress();
    // The handle decides, not the code. No image is a failure even with ERR_NONE, which is then
    // reported as an unknown format.
    if (!image) {
        PrintErrorCode(input, code == ERR_NONE ? (ErrorCode)ERR_UNKNOWN_FORMAT : code);
        return code == ERR_ABORTED ? EXIT_STATUS_ABORTED : EXIT_STATUS_ERROR;
    }
    // An image came with an error code, so the error is printed and the thumbnail made from what
    // was read. The next call overwrites the code, so this error does not affect the exit status.
    if (code != ERR_NONE) PrintErrorCode(input, code);
    HGLOBAL thumbnail = nullptr;
    code = MakeThumbnail(image, &thumbnail, &reduction);
    // Freed before the result is tested, so the success and the failure path both release it.
    MemFree(image);
    if (code != ERR_NONE) {
        PrintErrorCode(input, code);
        return ExitStatusFor(code);
    }
    code = WriteBmp(CliProgressWindow(), output, thumbnail, BMP_SUBTYPE_WINDOWS);
    FinishProgress();
    MemFree(thumbnail);
    if (code != ERR_NONE) PrintErrorCode(output, code);
    return ExitStatusFor(code);
}
