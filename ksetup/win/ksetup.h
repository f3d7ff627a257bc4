// KSETUP.EXE: the installer's operations, windows and dialogs, and the
// process-wide state they share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Posted to the main window when the user stops the copying.
#define WMU_ABORT 1026
// To the status window: wParam is the percentage done.
#define STATUS_PROGRESS 1025
// To the status window: the member's name and destination have changed.
#define STATUS_NAMES 1027
// To the DDE client window: lParam is a command block to execute.
#define DDE_EXECUTE_COMMAND 1000

struct SetupState {
    HINSTANCE instance;
    HWND mainWindow;
    HWND exitWindow;
    HWND statusWindow;
    HBITMAP background;
    char appName[50];
    char setupAppName[35];
    char defaultDir[257];
    char sourceDir[MAX_PATH];
    char setupInfPath[MAX_PATH];  // the expanded copy in the temporary directory
    char destination[MAX_PATH];   // ends with a backslash once accepted
    char memberName[256];         // what the status window shows
    char memberPath[MAX_PATH];
    // Templates 10 and 11, copied so that the dialogs still work once the
    // first disk has left the drive.
    HGLOBAL directoryTemplate;
    HGLOBAL groupsTemplate;
};

SetupState& Setup();

// setup.inf in the temporary directory.
std::string SetupInfString(const char* section, const char* key, size_t maxChars);
int SetupInfInt(const char* section, const char* key, int defaultValue);

// The flow (setupflow.cpp).
int RunSetup(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int show);
int CreateDirectoryPath(const char* path);
INT_PTR CALLBACK TARGETDIRDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SOURCEDIRDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int ShowSetupMessage(HWND owner, const std::string& text, UINT type);
INT_PTR RunSetupDialog(HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure, LPARAM parameter);
// The free kilobytes of the drive whose root is given ("c:\"); a stand-in in tests.
typedef uint64_t (*FreeKilobytesFunction)(const char* root);
uint64_t DriveFreeKilobytes(const char* root);
// Checks a destination typed by the user and lower-cases it; on success a
// backslash is appended. Returns the message that refuses it, or "".
std::string CheckDestination(char* path, uint64_t totalBytes, FreeKilobytesFunction freeKilobytes);

// Extraction (extract.cpp).
int ExpandSetupInf(const char* sourcePath, const char* targetPath);
int ExtractArchives();
// The replacement rule of a member: 0 always, 1 only when absent, 2 only
// when absent or not newer than the member's stamp.
bool ShouldWriteMember(int replaceRule, const char* path, uint32_t timeStamp);
bool SetFileStamp(const char* path, uint32_t timeStamp);

// Program Manager (progman.cpp).
int AddToProgramManager();
LRESULT CALLBACK DDECLIENTWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK GROUPSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The group list: the default group, CR LF, then the groups Program Manager
// returned, each ending with CR LF; empty entries left out.
std::string BuildGroupList(const std::string& defaultGroup, const char* returned);

// Windows (setupwindows.cpp).
HBITMAP DrawSetupBackground(HWND window, const char* title);
LRESULT CALLBACK MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EXITWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK STATUSPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Moves a window to the middle of the screen (when it is not there yet).
void CentreOnScreen(HWND window);
// The right edge of the progress bar at `percent`.
int ProgressBarRight(int percent);
// The title's font height that fits `room` pixels, given a measure of the
// title's width at a height.
int FitTitleHeight(int room, int (*widthAt)(int height, void* context), void* context);
