// The tool's progress window: a window of the platform's own kind whose
// procedure draws a one-line progress bar on stderr, and the Ctrl-C handling
// that aborts the running operation.
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>

#include "platform/posix/testhooks.h"
#endif

#include "thumbkp/base/progress.h"
#include "thumbkp/imaging/prepareimage.h"
#include "tools/cli/commands.h"

namespace {

const char PROGRESS_CLASS[] = "ConsoleProgress";
constexpr int BAR_WIDTH = 40;

HWND progressWindow = nullptr;
bool stderrIsTerminal = false;
bool barShown = false;
int lastPercent = -1;
volatile std::sig_atomic_t abortRequested = 0;
volatile std::sig_atomic_t abortPosted = 0;

void DrawProgressBar(int percent) {
    if (!stderrIsTerminal || percent == lastPercent) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    lastPercent = percent;
    char bar[BAR_WIDTH + 1];
    const int filled = percent * BAR_WIDTH / 100;
    std::memset(bar, '#', (size_t)filled);
    std::memset(bar + filled, ' ', (size_t)(BAR_WIDTH - filled));
    bar[BAR_WIDTH] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
    barShown = true;
}

// Ctrl-C was pressed: the operation that reports next finds WMU_ABORT in its
// message pump. (A signal handler may not post messages itself.)
void PostAbortIfRequested(HWND window) {
    if (abortRequested && !abortPosted) {
        abortPosted = 1;
        PostMessage(window, WMU_ABORT, 0, 0);
    }
}

LRESULT CALLBACK CONSOLEPROGRESSPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case SBM_PROGRESS:
        DrawProgressBar((int)wParam);
        PostAbortIfRequested(window);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

#ifdef _WIN32
BOOL WINAPI ConsoleControlHandler(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    if (abortRequested) return FALSE;  // a second Ctrl-C ends the program
    abortRequested = 1;
    return TRUE;
}
#else
void InterruptHandler(int) {
    if (abortRequested) {
        // A second Ctrl-C: the operation did not stop; end the program.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    abortRequested = 1;
}
#endif

int CliMessageBox(HWND, const char* text, const char* caption, UINT type) {
    FinishProgress();
    std::fprintf(stderr, "Thumbkeep: %s: %s\n", caption ? caption : "", text ? text : "");
    switch (type & 0x0F) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return AnswerYes() ? IDYES : IDNO;
    case MB_OKCANCEL:
        return AnswerYes() ? IDOK : IDCANCEL;
    default:
        return IDOK;
    }
}

}  // namespace

void InstallMessageBoxRouting() {
#ifndef _WIN32
    SetMessageBoxHandler(CliMessageBox);
#endif
    // The questions of a save are answered on every platform: --yes or No.
    SetSaveQuestionHandler(CliMessageBox);
}

bool StartProgressWindow() {
#ifdef _WIN32
    stderrIsTerminal = _isatty(_fileno(stderr)) != 0;
    HINSTANCE instance = GetModuleHandle(nullptr);
    SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
#else
    stderrIsTerminal = isatty(STDERR_FILENO) != 0;
    HINSTANCE instance = nullptr;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = InterruptHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    // A file-size limit makes a write fail, which is reported, instead of
    // ending the tool without a word.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    WNDCLASS windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = CONSOLEPROGRESSPROC;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = PROGRESS_CLASS;
    if (!RegisterClass(&windowClass)) return false;
    progressWindow = CreateWindow(PROGRESS_CLASS, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    return progressWindow != nullptr;
}

void StopProgressWindow() {
    if (progressWindow) DestroyWindow(progressWindow);
    progressWindow = nullptr;
}

HWND CliProgressWindow() { return progressWindow; }

void FinishProgress() {
    if (barShown) {
        std::fprintf(stderr, "\r%*s\r", BAR_WIDTH + 8, "");
        std::fflush(stderr);
    }
    barShown = false;
    lastPercent = -1;
}

bool AbortRequested() { return abortRequested != 0; }
