// Shared pieces of the shell's window tests: a main window of our own over a
// scratch settings and data file, pixels read back from a window, drop
// handles, and the window texts the tests compare.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/messageboxes.h"
#include "thumbkp/album/album.h"
#include "thumbkp/base/application.h"
#include "thumbkp/shell/mainwindow.h"

// A scratch directory with thumbkp.ini (empty unless written) and a 32768-byte
// thumbkp.dat whose byte i is i mod 16.
class ShellScratch {
public:
    ShellScratch();
    ~ShellScratch();
    std::string dir;
    std::string ini;
    std::string dat;
    void WriteIni(const char* section, const char* key, const char* value) const;
    std::string ReadIni(const char* section, const char* key) const;
};

// Creates the main window over the scratch files (App reset first), shows it
// normal, and closes it at the end without questions, leaving no WM_QUIT
// for the next test.
class ShellWindow {
public:
    explicit ShellWindow(const ShellScratch& scratch, RECT frame = {0, 0, 640, 480});
    ~ShellWindow();
    testsupport::DialogAnswerer unexpected;  // boxes no test asked for are answered and reported
    HWND window = nullptr;
    void Close();  // WM_CLOSE without questions; window becomes 0
};

// Pumps every waiting message of the thread (WM_QUIT is dropped).
void PumpWaitingMessages();

// A visible top-level window of another process with the given class ("#32770"
// for its message boxes), or 0.
HWND FindProcessWindow(DWORD process, const char* className);

// A drop handle as the file manager hands it over: a DROPFILES header
// followed by the paths, each ending in a zero, and one more zero.
HDROP MakeDropHandle(const std::vector<std::string>& paths);

// The text in lower case, for paths and titles the system may spell either way.
std::string Lower(std::string text);
// The window's title bar text.
std::string WindowTitle(HWND window);

// An open album of `count` images of 640 x 480 x 8 bits (no thumbnails);
// count 0 gives an open empty album.
void MakeAlbum(DWORD count, bool changed, bool onDisk);

// The pixels of a window's client area, read through its device context, or
// from the screen where it shows (another process's windows read black
// through their own device context).
class WindowPixels {
public:
    explicit WindowPixels(HWND window, bool fromScreen = false);
    COLORREF At(int x, int y) const;
    int width = 0, height = 0;

private:
    std::vector<DWORD> pixels_;
};

// thumbkp.exe and its libraries copied into the scratch directory, started
// with a command line and the "normal" show command.
class ProgramRun {
public:
    ProgramRun(const ShellScratch& scratch, const std::string& arguments) {
        const std::string bin = THUMBKP_BINARY_DIR "/bin/";
        std::filesystem::copy_file(bin + "thumbkp.exe", scratch.dir + "\\thumbkp.exe",
                                   std::filesystem::copy_options::overwrite_existing);
        for (const auto& entry : std::filesystem::directory_iterator(bin)) {
            const std::string name = Lower(entry.path().filename().string());
            if (name.size() > 4 && name.substr(name.size() - 4) == ".dll" && name != "dragspy.dll")
                std::filesystem::copy_file(entry.path(), scratch.dir + "\\" + name,
                                           std::filesystem::copy_options::overwrite_existing);
        }
        std::string commandLine = "\"" + scratch.dir + "\\thumbkp.exe\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 scratch.dir.c_str(), &startup, &process_) != FALSE;
    }
    ~ProgramRun() {
        if (!started) return;
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    // The program's visible window of the class once its title reads `title`
    // (any title for 0); 0 after 30 s or when the program ended.
    HWND WaitForWindow(const char* className, const char* title = nullptr) {
        for (int attempt = 0; attempt < 600; ++attempt) {
            HWND window = FindProcessWindow(process_.dwProcessId, className);
            if (window && (!title || WindowTitle(window) == title)) return window;
            if (WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }
    HWND WaitForMainWindow(const char* title) { return WaitForWindow("ThumbKp", title); }
    DWORD WaitForExit() {
        if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }
    bool started = false;

private:
    PROCESS_INFORMATION process_ = {};
};
