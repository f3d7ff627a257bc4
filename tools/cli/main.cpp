// thumbkp-cli: the first argument names the command; the table of commands is
// filled by the commands' own files (commands.h).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "errbox16/errortext.h"
#include "thumbkp/base/memory.h"
#include "tools/cli/commands.h"

namespace {

// A registration beyond this number is dropped without a message, so it must stay at least as
// large as the number of commands linked in.
constexpr size_t MAXIMUM_COMMANDS = 32;

struct CommandTable {
    CliCommand commands[MAXIMUM_COMMANDS];
    size_t count = 0;
};

// Built on first use, so that registrations from any file's static
// initialisation find it ready.
CommandTable& Table() {
    static CommandTable table;
    return table;
}

bool answerYes = false;

// Goes to stderr when the command is missing and to stdout when help was asked for. The commands
// appear in the order of their names, as the table is kept sorted.
void PrintToolHelp(FILE* out) {
    std::fprintf(out,
                 "Usage: thumbkp-cli COMMAND [ARGUMENTS...]\n"
                 "Thumbkeep's image formats and albums from a shell.\n\nCommands:\n");
    for (size_t index = 0; index < CommandCount(); ++index)
        std::fprintf(out, "  %-10s %s\n", CommandAt(index).name, CommandAt(index).summary);
    std::fprintf(out,
                 "\n'thumbkp-cli COMMAND --help' describes a command.\n"
                 "Exit status: 0 success, 1 error, 2 usage error, 100 aborted (Ctrl-C).\n");
}

}  // namespace

CommandRegistration::CommandRegistration(const CliCommand& command) {
    CommandTable& table = Table();
    if (table.count == MAXIMUM_COMMANDS) return;
    // Keep the table in the order of the names.
    size_t at = table.count;
    // Larger names move up one slot until the place is free: with "info" and "show" in the table,
    // "list" moves "show" from 1 to 2 and takes 1. Equal names do not move, so the one registered
    // first stays in front and is the one FindCommand returns.
    while (at > 0 && std::strcmp(table.commands[at - 1].name, command.name) > 0) {
        table.commands[at] = table.commands[at - 1];
        --at;
    }
    table.commands[at] = command;
    ++table.count;
}

size_t CommandCount() { return Table().count; }
// The index is not checked; it must be below CommandCount().
const CliCommand& CommandAt(size_t index) { return Table().commands[index]; }

// Needs the exact name, with no abbreviations or change of case. The pointer leads into the static
// table, so the caller must not free it.
const CliCommand* FindCommand(const char* name) {
    for (size_t index = 0; index < CommandCount(); ++index)
        if (std::strcmp(CommandAt(index).name, name) == 0) return &CommandAt(index);
    return nullptr;
}

// The progress bar is also drawn on stderr without a line end, so it is wiped first; otherwise the
// message would start behind it.
void PrintFailure(const char* format, ...) {
    FinishProgress();
    std::fputs("Thumbkeep: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

void PrintErrorCode(const char* subject, ErrorCode code) {
    // An abort is left to main, which prints its own line for it; a message here would tell it
    // twice.
    if (code == ERR_NONE || code == ERR_ABORTED) return;
    // The memory manager is kept quiet while a command runs (main), so this
    // is the one message of a failed allocation.
    if (code == ERR_OUT_OF_MEMORY) {
        PrintFailure("%s: Not enough memory to complete this command.", subject);
        return;
    }
    char text[ERROR_MESSAGE_MAXIMUM + 1];
    FormatErrorMessage(code, text, sizeof text);
    PrintFailure("%s: %s", subject, text);
}

int ExitStatusFor(ErrorCode code) {
    if (code == ERR_NONE) return EXIT_STATUS_OK;
    if (code == ERR_ABORTED) return EXIT_STATUS_ABORTED;
    return EXIT_STATUS_ERROR;
}

// Returns `otherwise` unless this platform has a reason of its own for the type. Callers may pass
// null to ask whether there is such a reason, as ShowImageInfo does.
const char* NoImageReason(ReadType type, const char* otherwise) {
#ifndef _WIN32
    if (type == READTYPE_CLP)
        return "this clipboard file holds a device bitmap, which the Windows build of Thumbkeep (thumbkp-cli.exe) reads";
    if (type == READTYPE_WMF)
        return "metafiles are played through the display driver, which the Windows build of Thumbkeep (thumbkp-cli.exe) does";
#else
    (void)type;
#endif
    return otherwise;
}

bool IsHelpOption(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

void SetAnswerYes(bool yes) { answerYes = yes; }
bool AnswerYes() { return answerYes; }

// True means that the caller must stop, and the message has then been printed. False means that
// the path is free or --yes was given; a check that fails counts as free.
bool RefuseToReplace(const char* path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored) || AnswerYes()) return false;
    PrintFailure("%s: This filename is in use. Give --yes to overwrite the existing file.", path);
    return true;
}

// Installs the progress window and the Ctrl-C handling (progresswindow.cpp).
bool StartProgressWindow();
void StopProgressWindow();
void InstallMessageBoxRouting();

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintToolHelp(stderr);
        return EXIT_STATUS_USAGE;
    }
    if (IsHelpOption(argv[1])) {
        PrintToolHelp(stdout);
        return EXIT_STATUS_OK;
    }
    const CliCommand* command = FindCommand(argv[1]);
    if (!command) {
        PrintFailure("unknown command '%s' (see thumbkp-cli --help)", argv[1]);
        return EXIT_STATUS_USAGE;
    }
    // The routing comes before the window and the command, so that a message box raised by either
    // already goes to the terminal.
    InstallMessageBoxRouting();
    if (!StartProgressWindow()) {
        PrintFailure("the progress window cannot be created");
        return EXIT_STATUS_ERROR;
    }
    int status = EXIT_STATUS_ERROR;
    {
        // Failed allocations are told once, by the command (PrintErrorCode).
        MemQuietOutOfMemory quiet;
        // The command sees its own name as argv[0]: "thumbkp-cli info a.bmp" arrives as argc 2
        // with "info" and "a.bmp".
        status = command->run(argc - 1, argv + 1);
    }
    FinishProgress();
    StopProgressWindow();
    MemShutdown(0);
    // A command may finish without noticing Ctrl-C, and its success then becomes 100. An error or
    // usage status is kept as it is.
    if (status == EXIT_STATUS_OK && AbortRequested()) status = EXIT_STATUS_ABORTED;
    if (status == EXIT_STATUS_ABORTED) PrintFailure("stopped by Ctrl-C");
    return status;
}
