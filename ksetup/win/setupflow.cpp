// The installer's flow: its script, the destination, the copying, Program
// Manager and the outcome.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ksetup/win/ksetup.h"
#include "ksetup/win/resource.h"

namespace {

// Carries an installation from start to finish: RunSetup keeps out a second copy, unpacks
// setup.inf to a temporary place, opens the windows, asks for the destination, copies the files,
// offers Program Manager entries and tells the outcome. The steps hand their results on through
// the one SetupState behind Setup(), so their order matters: the instance handle comes first, then
// the script's path, then whatever SetupInfString and SetupInfInt read from it. The dialog
// procedures answer through EndDialog, whose value RunSetupDialog returns.
SetupState g_state;

// A copy of a dialog template resource in memory of our own.
HGLOBAL CopyTemplate(int id) {
    HRSRC resource = FindResourceA(Setup().instance, MAKEINTRESOURCEA(id), (LPCSTR)RT_DIALOG);
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(Setup().instance, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(Setup().instance, resource);
    if (!bytes || size == 0) return nullptr;
    // A moveable block is known by its handle, so it must be locked for an address, here and in
    // RunSetupDialog. The caller owns the copy; RunSetup frees it at the end.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    std::memcpy(GlobalLock(copy), bytes, size);
    GlobalUnlock(copy);
    return copy;
}

// A null background brush leaves erasing to the window procedure, which then has to answer
// WM_ERASEBKGND itself.
bool RegisterSetupClass(const char* name, WNDPROC procedure, UINT style, HBRUSH background, HICON icon) {
    WNDCLASSA windowClass = {};
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Setup().instance;
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass) != 0;
}

bool RegisterSetupClasses() {
    // The chain stops at the first class that fails, and RunSetup then gives up before a window
    // exists. CS_SAVEBITS lets Windows restore what the status window covered without a repaint of
    // the main window.
    return RegisterSetupClass("SetupClass", MAINWNDPROC, 0, nullptr, LoadIconA(Setup().instance, "MyIcon")) &&
           RegisterSetupClass("Status", STATUSPROC, CS_SAVEBITS, (HBRUSH)GetStockObject(WHITE_BRUSH), nullptr) &&
           RegisterSetupClass("Exit", EXITWNDPROC, CS_SAVEBITS, nullptr, nullptr);
}

// The directory of our own program file, with a backslash only at a root.
void FindSourceDirectory() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char* slash = std::strrchr(path, '\\');
    // Cuts at the last backslash: "D:\KIT\KSETUP.EXE" becomes "D:\KIT". In "D:\KSETUP.EXE" that
    // backslash is the third character and stays, because "D:" alone would mean the current
    // directory of the drive.
    if (slash) *(slash == path + 2 && path[1] == ':' ? slash + 1 : slash) = 0;
    lstrcpynA(Setup().sourceDir, path, MAX_PATH);
}

// setup.inf goes into the directory of a temporary file name.
void FindTemporarySetupInf() {
    char directory[MAX_PATH];
    char name[MAX_PATH];
    if (!GetTempPathA(MAX_PATH, directory)) lstrcpyA(directory, ".");
    // With 0 as its number GetTempFileNameA also creates the file, so the file is deleted again;
    // just its directory is wanted.
    if (!GetTempFileNameA(directory, "kstmp", 0, name)) lstrcpyA(name, directory);
    DeleteFileA(name);
    char* slash = std::strrchr(name, '\\');
    if (slash) slash[1] = 0;
    std::string path = name;
    if (path.empty() || path.back() != '\\') path += "\\";
    // The path must name a directory, even if only ".\": the profile functions look for a bare
    // file name in the Windows directory.
    lstrcpynA(Setup().setupInfPath, (path + "setup.inf").c_str(), MAX_PATH);
}

bool CreateSetupWindows() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    Setup().mainWindow = CreateWindowA("SetupClass", Setup().setupAppName, WS_POPUP, 0, 0, width, height, nullptr,
                                       nullptr, Setup().instance, nullptr);
    if (!Setup().mainWindow) return false;
    // The button is 72 pixels square and starts 100 from the right and bottom edges, which leaves
    // a margin of 28. It is created hidden, and RunSetup shows it after the main window.
    Setup().exitWindow = CreateWindowA("Exit", "", WS_CHILD, width - 100, height - 100, 72, 72, Setup().mainWindow,
                                       (HMENU)1, Setup().instance, nullptr);
    // Drawn before the window is first shown, since its paint handler does no more than copy this
    // bitmap.
    Setup().background = DrawSetupBackground(Setup().mainWindow, Setup().appName);
    return true;
}

// Tells the outcome, then closes the main window and pumps messages until it is gone. The posted
// WM_CLOSE makes MAINWNDPROC destroy the window, WM_DESTROY posts the quit message, and
// GetMessageA returns 0 and ends the loop.
void EndSetup(bool installed) {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    const std::string outcome = std::string(Setup().appName) + (installed ? " has been installed." : " has NOT been installed.");
    ShowSetupMessage(Setup().mainWindow, outcome, MB_OK | MB_ICONINFORMATION);
    PostMessageA(Setup().mainWindow, WM_CLOSE, 0, 0);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// A script without AddToProgMan counts as 1, so the user is asked; 0 skips the question. A failure
// here is reported but does not undo the installation: RunSetup still counts it as installed.
void OfferProgramManager() {
    if (SetupInfInt("General", "AddToProgMan", 1) == 0) return;
    const std::string question = std::string("Would you like to add ") + Setup().appName + " to your program manager?";
    if (ShowSetupMessage(Setup().mainWindow, question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const int added = AddToProgramManager();
    SetCursor(old);
    if (!added)
        ShowSetupMessage(Setup().mainWindow,
                         std::string("An error occured while adding ") + Setup().appName + " to your program manager.",
                         MB_OK | MB_ICONEXCLAMATION);
}

bool CopyFiles() {
    // Created at 0, 0 and centred by its own WM_MOVE handler. The copying goes on without it if it
    // cannot be created.
    Setup().statusWindow = CreateWindowA("Status", "", WS_POPUP | WS_VISIBLE, 0, 0, 270, 128, Setup().mainWindow,
                                         nullptr, Setup().instance, nullptr);
    const int result = ExtractArchives();
    if (Setup().statusWindow) DestroyWindow(Setup().statusWindow);
    // Cleared so that later code does not send to a destroyed window.
    Setup().statusWindow = nullptr;
    return result == 0;
}

// Both directory dialogs share one template, so the caption, the prompt and the initial text are
// filled in here.
void InitDirectoryDialog(HWND dialog, const std::string& prompt, const char* field) {
    SetWindowTextA(dialog, Setup().setupAppName);
    SetDlgItemTextA(dialog, IDC_PROMPT, prompt.c_str());
    SetDlgItemTextA(dialog, IDC_FIELD, field);
    CentreOnScreen(dialog);
}

// Ends the dialog with 1 once CheckDestination has accepted the path and created the directory.
// With a problem the dialog stays open, so the user can correct the entry.
void AcceptDestination(HWND dialog) {
    char path[MAX_PATH] = "";
    // At most 255 characters and the terminator are taken, which leaves room in the buffer for the
    // backslash that CheckDestination may append.
    GetDlgItemTextA(dialog, IDC_FIELD, path, 256);
    const uint64_t total = std::strtoull(SetupInfString("General", "TotalBytes", 31).c_str(), nullptr, 10);
    const std::string problem = CheckDestination(path, total, DriveFreeKilobytes);
    if (!problem.empty()) {
        ShowSetupMessage(dialog, problem, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Copied after the check, because CheckDestination rewrites the path in place.
    lstrcpynA(Setup().destination, path, MAX_PATH);
    EndDialog(dialog, 1);
}

}  // namespace

SetupState& Setup() { return g_state; }

// Returns at most maxChars characters and cuts a longer value. The size handed to Windows includes
// the terminator, so 49 for AppName asks for 50 bytes.
std::string SetupInfString(const char* section, const char* key, size_t maxChars) {
    char value[512] = "";
    GetPrivateProfileStringA(section, key, "", value, (DWORD)std::min<size_t>(sizeof value, maxChars + 1),
                             Setup().setupInfPath);
    return value;
}

int SetupInfInt(const char* section, const char* key, int defaultValue) {
    return (int)GetPrivateProfileIntA(section, key, defaultValue, Setup().setupInfPath);
}

int ShowSetupMessage(HWND owner, const std::string& text, UINT type) {
    return MessageBoxA(owner, text.c_str(), Setup().setupAppName, type);
}

// Returns the value given to EndDialog, or -1 without a template, which is also what Windows
// returns when the dialog cannot be made. The block stays locked while the dialog runs.
INT_PTR RunSetupDialog(HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure, LPARAM parameter) {
    if (!dialogTemplate) return -1;
    const DLGTEMPLATE* bytes = (const DLGTEMPLATE*)GlobalLock(dialogTemplate);
    const INT_PTR result = DialogBoxIndirectParamA(Setup().instance, bytes, owner, procedure, parameter);
    GlobalUnlock(dialogTemplate);
    return result;
}

uint64_t DriveFreeKilobytes(const char* root) {
    // In 64 bits: clusters times sectors times bytes overflows 32 bits on
    // any disk of today.
    ULARGE_INTEGER available;
    // Counts the space available to the current user, which a quota can make smaller than the free
    // space of the disk. A failure gives 0, which CheckDestination treats as a full drive.
    if (!GetDiskFreeSpaceExA(root, &available, nullptr, nullptr)) return 0;
    return available.QuadPart / 1024;
}

// Returns an empty string when the path can be used, else the message to show. The directory is
// created last, after the cheaper tests, as it is the one step that changes the disk. The path is
// altered in place, "C:\Games" becoming "c:\games\", so the buffer must hold MAX_PATH characters.
std::string CheckDestination(char* path, uint64_t totalBytes, FreeKilobytesFunction freeKilobytes) {
    if (!std::isalpha((unsigned char)path[0]) || path[1] != ':' || path[2] != '\\') return "Invalid destination drive.";
    CharLowerA(path);
    const char root[4] = {path[0], ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR)
        return std::string("Unable to find the destination drive, ") + path[0] + ".";
    // Whole kilobytes, rounded down: 1500000 bytes give 1464.
    const uint64_t needed = totalBytes / 1024;
    if (freeKilobytes(root) < needed)
        return std::string("Destination drive, ") + path[0] + ", does not contain enough room.\n" +
               std::to_string(needed) + "k is needed.";
    if (CreateDirectoryPath(path) != 0) return "Unable to create the destination directory.";
    const size_t length = std::strlen(path);
    // The prefix test above ensures at least three characters, so length - 1 is a valid index. A
    // bare root such as "c:\" already ends in a backslash and gets no second one.
    if (length + 1 < MAX_PATH && path[length - 1] != '\\') lstrcatA(path, "\\");
    return "";
}

// Returns 0 when the whole path exists at the end, 1 at the first level that cannot be made;
// levels created before that stay. For "c:\games\doom" it tries "c:\games", then "c:\games\doom".
int CreateDirectoryPath(const char* path) {
    std::string full = path;
    while (full.size() > 3 && full.back() == '\\') full.pop_back();
    // Each level after the drive's root, then the whole path.
    for (size_t at = 3; at <= full.size(); ++at) {
        if (at < full.size() && full[at] != '\\') continue;
        const std::string level = full.substr(0, at);
        if (level.size() <= 3) continue;
        const DWORD attributes = GetFileAttributesA(level.c_str());
        // An existing directory is passed over, as CreateDirectoryA would fail on it. A plain file
        // of that name is not, so the creation fails and ends the walk.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!CreateDirectoryA(level.c_str(), nullptr)) return 1;
    }
    return 0;
}

INT_PTR CALLBACK TARGETDIRDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitDirectoryDialog(dialog,
                            std::string("Please enter the drive and directory where you would like ") +
                                Setup().appName + " to be placed.",
                            Setup().defaultDir);
        return TRUE;
    case WM_SIZE: CentreOnScreen(dialog); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) AcceptDestination(dialog);
        // Cancel gives 0, which RunSetup takes as no destination, so nothing is copied.
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// Asks for the source directory. The dialog parameter must point to the prompt text. The results
// run the other way round from TARGETDIRDLG: 0 for OK, 1 for Cancel.
INT_PTR CALLBACK SOURCEDIRDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: InitDirectoryDialog(dialog, (const char*)lParam, Setup().sourceDir); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            GetDlgItemTextA(dialog, IDC_FIELD, Setup().sourceDir, 256);
            EndDialog(dialog, 0);
        }
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

// Returns 0 after an installation, and also when it stops before the script is unpacked; 1 when
// the script was there but the installation was not completed.
int RunSetup(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int show) {
    // A previous instance is never given on Win32: a named mutex tells.
    HANDLE running = CreateMutexA(nullptr, TRUE, "KsetupInstallerRunning");
    // An existing mutex still yields a valid handle, so the error code has to be read straight
    // after CreateMutexA, and the handle closed.
    if (previousInstance || !running || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (running) CloseHandle(running);
        return 0;
    }
    Setup().instance = instance;
    if (!RegisterSetupClasses()) {
        CloseHandle(running);
        return 0;
    }
    FindSourceDirectory();
    FindTemporarySetupInf();
    // The source directory ends in a backslash only at a root, so one is added elsewhere: "D:\"
    // gives "D:\setup.inf", "D:\KIT" gives "D:\KIT\setup.inf".
    const std::string packedInf = std::string(Setup().sourceDir) +
                                  (Setup().sourceDir[lstrlenA(Setup().sourceDir) - 1] == '\\' ? "" : "\\") + "setup.inf";
    if (ExpandSetupInf(packedInf.c_str(), Setup().setupInfPath) != 0) {
        DeleteFileA(Setup().setupInfPath);
        CloseHandle(running);
        return 0;
    }
    // Both names are read before the windows are created, because the caption and the painted
    // title use them.
    lstrcpynA(Setup().appName, SetupInfString("General", "AppName", 49).c_str(), sizeof Setup().appName);
    lstrcpynA(Setup().setupAppName, SetupInfString("General", "SetupAppName", 34).c_str(), sizeof Setup().setupAppName);
    bool installed = false;
    if (CreateSetupWindows()) {
        lstrcpynA(Setup().defaultDir, SetupInfString("General", "DefaultDir", 256).c_str(), sizeof Setup().defaultDir);
        ShowWindow(Setup().mainWindow, SW_SHOWMAXIMIZED);
        ShowWindow(Setup().exitWindow, SW_SHOW);
        UpdateWindow(Setup().mainWindow);
        Setup().directoryTemplate = CopyTemplate(IDD_DIRECTORY);
        Setup().groupsTemplate = CopyTemplate(IDD_GROUPS);
        // Copying starts only if the dialog ended with 1; Cancel and a failed dialog both fall
        // through to EndSetup.
        if (RunSetupDialog(Setup().directoryTemplate, Setup().mainWindow, TARGETDIRDLG, 0) == 1 && CopyFiles()) {
            OfferProgramManager();
            installed = true;
        }
        EndSetup(installed);
    }
    // The temporary script goes last, since the copying and Program Manager steps may still read
    // settings from it.
    DeleteFileA(Setup().setupInfPath);
    if (Setup().directoryTemplate) GlobalFree(Setup().directoryTemplate);
    if (Setup().groupsTemplate) GlobalFree(Setup().groupsTemplate);
    Setup().directoryTemplate = Setup().groupsTemplate = nullptr;
    CloseHandle(running);
    return installed ? 0 : 1;
}
