// The command-line tool's commands. main.cpp dispatches the first argument
// through a table of commands; each command lives in its own file and adds
// itself to the table with a file-scope CommandRegistration:
//
//   static const CommandRegistration registerAlbum{{"album", RunAlbumCommand, "album files: list, add, ..."}};
#pragma once

#include <cstddef>

#include "thumbkp/formats/readimage.h"
#include "thumbkp/base/errorcode.h"

// Exit statuses of the tool.
enum : int {
    EXIT_STATUS_OK = 0,
    EXIT_STATUS_ERROR = 1,
    EXIT_STATUS_USAGE = 2,
    EXIT_STATUS_ABORTED = 100,
};

// A command gets its own arguments (argv[0] is the command's name) and returns
// the exit status.
typedef int (*CommandFunction)(int argc, char** argv);

struct CliCommand {
    const char* name;
    CommandFunction run;
    const char* summary;  // one line for the tool's --help
};

class CommandRegistration {
public:
    explicit CommandRegistration(const CliCommand& command);
};

// The registered commands, in the order of their names.
size_t CommandCount();
const CliCommand& CommandAt(size_t index);
const CliCommand* FindCommand(const char* name);

// Commands of this folder.
int RunInfoCommand(int argc, char** argv);     // info.cpp
int RunConvertCommand(int argc, char** argv);  // convert.cpp
// Album commands (albumcommands.cpp registers them once it exists).
int RunAlbumCommand(int argc, char** argv);
int RunThumbnailCommand(int argc, char** argv);

// ---- shared by the commands ---------------------------------------------------

// "Thumbkeep: " and the text, on stderr.
void PrintFailure(const char* format, ...);
// "Thumbkeep: SUBJECT: TEXT" with the ERRBOX16 text of the code (nothing for
// 100, which is the user's own doing).
void PrintErrorCode(const char* subject, ErrorCode code);
// The exit status for an ErrorCode: 0, 100 for an abort, otherwise 1.
int ExitStatusFor(ErrorCode code);
// Why reading a file of this type gave no image and no error, when there is
// more to say than that: natively, a clipboard file's device bitmap, which
// the Windows build reads. `otherwise` for every other case.
const char* NoImageReason(ReadType type, const char* otherwise);
// True when argv[index] is -h or --help.
bool IsHelpOption(const char* argument);

// Whether the questions that the program would ask are answered Yes (--yes).
void SetAnswerYes(bool yes);
bool AnswerYes();
// True (after saying so) when `path` exists and --yes was not given.
bool RefuseToReplace(const char* path);

// The tool's progress window: SBM_PROGRESS draws a one-line bar on stderr
// when stderr is a terminal; Ctrl-C makes the running operation find
// WMU_ABORT in its message pump. Created by main before any command runs.
HWND CliProgressWindow();
// Ends the bar's line (call when an operation is over).
void FinishProgress();
// True once Ctrl-C has been pressed.
bool AbortRequested();

// ---- convert operations (convertoperations.cpp) -------------------------------
// Options of `convert` that change the image between reading and writing
// (--resize, --grey, ...). They are applied in the order given.

struct ConvertOption {
    const char* option;     // "--resize"
    bool takesArgument;     // the option's value is the next argument
    const char* help;       // one line for convert --help
};

struct ConvertOperation {
    const ConvertOption* option;
    const char* argument;   // 0 when the option takes none
};

// The table of convert options (possibly empty).
size_t ConvertOptionCount();
const ConvertOption& ConvertOptionAt(size_t index);
const ConvertOption* FindConvertOption(const char* option);

// Whether the operation's value is one it takes; prints what is wrong when
// not. The command checks every value before it reads anything.
bool CheckConvertArgument(const ConvertOperation& operation);

// Applies one operation to *image; on success *image is the new image (the
// old one released) or unchanged. On failure *image is left as it was.
ErrorCode ApplyConvertOperation(const ConvertOperation& operation, HGLOBAL* image);

