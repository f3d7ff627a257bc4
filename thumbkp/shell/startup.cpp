/*
 * Brings the program up in a fixed order and then runs its message loop. RunThumbkeep registers
 * the window classes, ties .alb files to the program, sets the paths, creates and shows the main
 * window, opens a first album and enters RunMessageLoop. The steps share state through App:
 * BuildProgramPaths must come before any setting is read, and the window must exist before it can
 * be shown or sent an album. A failed class registration or window creation ends the run with exit
 * code 0.
 */
#include "thumbkp/shell/startup.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/ctl3d.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/applicationsettings.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/shell/modulepath.h"
#include "thumbkp/shell/shellsettings.h"
#include "thumbkp/shell/statusbar.h"
#include "thumbkp/shell/viewerwindows.h"

namespace {

bool RegisterOneClass(HINSTANCE instance, const char* name, WNDPROC procedure, UINT style, HICON icon,
                      HCURSOR cursor, HBRUSH background, const char* menu) {
    WNDCLASSA windowClass = {};
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hCursor = cursor;
    windowClass.hbrBackground = background;
    windowClass.lpszMenuName = menu;
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass) != 0;
}

}  // namespace

bool RegisterWindowClasses(HINSTANCE instance) {
    // A second instance of the program finds its classes already there.
    WNDCLASSA existing;
    if (GetClassInfoA(instance, MAIN_CLASS_NAME, &existing)) return true;
    HBRUSH lightGrey = (HBRUSH)GetStockObject(LTGRAY_BRUSH);
    HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
    // The && chain stops at the first class that fails. The classes registered with a null cursor
    // have no default one, so their procedures set it themselves, as STATUSBARPROC does on mouse
    // moves. The + 1 is how a class names a system colour in place of a brush handle.
    return RegisterOneClass(instance, MAIN_CLASS_NAME, MAINWNDPROC, 0, LoadIconA(instance, "ICON"),
                            LoadCursor(nullptr, IDC_ARROW), lightGrey, "ALBUMMENU") &&
           RegisterOneClass(instance, "StatusBar", STATUSBARPROC, 0, nullptr, nullptr,
                            (HBRUSH)(COLOR_APPWORKSPACE + 1), nullptr) &&
           RegisterOneClass(instance, "Client", CLIENTPROC, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, nullptr, nullptr,
                            lightGrey, nullptr) &&
           RegisterOneClass(instance, "FullScreen", FULLSCREENPROC, 0, nullptr, nullptr, black, nullptr) &&
           RegisterOneClass(instance, "FitFullScreen", FITFULLSCREENPROC, 0, nullptr, nullptr, black, nullptr) &&
           RegisterOneClass(instance, "SlideShow", SLIDESHOWWNDPROC, 0, nullptr, nullptr, black, nullptr);
}

void AlbumAssociationTexts(const char* directory, char* extensionsValue, size_t extensionsSize, char* openCommand,
                           size_t openCommandSize) {
    // `directory` must end in a backslash, since nothing is put between it and the file name:
    // "C:\ALBUM\" gives "C:\ALBUM\thumbkp.exe ^.alb" here and "C:\ALBUM\thumbkp.exe %1" below,
    // where %% prints a single percent sign.
    std::snprintf(extensionsValue, extensionsSize, "%sthumbkp.exe ^.alb", directory);
    std::snprintf(openCommand, openCommandSize, "%sthumbkp.exe %%1", directory);
}

void AssociateAlbumExtension(HINSTANCE instance) {
    char directory[MODULE_PATH_SIZE];
    ModulePath(instance, directory, "");
    char extensionsValue[300], openCommand[300];
    AlbumAssociationTexts(directory, extensionsValue, sizeof extensionsValue, openCommand, sizeof openCommand);
    WriteProfileStringA("Extensions", "alb", extensionsValue);

    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, ".alb", &key) == ERROR_SUCCESS) RegCloseKey(key);
    char current[258] = "";
    // One byte less than the buffer, so the zero from the initialisation still ends the string
    // when the value fills the rest.
    LONG size = sizeof current - 1;
    const bool read = RegQueryValueA(HKEY_CLASSES_ROOT, ".alb\\shell\\open\\command", current, &size) == ERROR_SUCCESS;
    // Writes only when the stored command is missing, too long to read or different, for instance
    // after the program was moved; otherwise a start leaves the key alone.
    if (!read || std::strcmp(current, openCommand) != 0)
        RegSetValueA(HKEY_CLASSES_ROOT, ".alb\\shell\\open\\command", REG_SZ, openCommand, (DWORD)std::strlen(openCommand));
}

void BuildProgramPaths(HINSTANCE instance) {
    // The colour lookup file is read where the program says it stands.
    char dataPath[MODULE_PATH_SIZE];
    ModulePath(instance, dataPath, "thumbkp.dat");
    SetColorLookupFilePath(dataPath);
    ModulePath(instance, App.helpPath, "thumbkp.hlp");
    ModulePath(instance, App.settingsPath, "thumbkp.ini");
    // Has to precede ReadFrameRectangle, which reads from the settings file.
    SetSettingsPath(App.settingsPath);
}

FrameRectangle ReadFrameRectangle() {
    FrameRectangle frame;
    char size[10];
    ReadFrameSettings(&frame, size, sizeof size);
    return ClampFrameRectangle(frame, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void ShowMainWindow(int showCommand) {
    // 0 is SW_HIDE: the window and its children then stay hidden.
    if (showCommand == 0) return;
    ShowWindow(App.mainWindow, showCommand);
    // The children are shown without activation, so the main window keeps it.
    ShowWindow(App.statusBar, SW_SHOWNOACTIVATE);
    ShowWindow(App.albumView, SW_SHOWNOACTIVATE);
    InvalidateRect(App.mainWindow, nullptr, TRUE);
    UpdateWindow(App.mainWindow);
}

void OpenStartupAlbum(const char* commandLine) {
    if (commandLine && commandLine[0]) {
        std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", commandLine);
        // The whole command line is taken as one path and handed over in App.sharedPath. Sending
        // opens the album before the message loop starts.
        SendMessage(App.mainWindow, WMU_OPENALBUM, 0, 0);
        return;
    }
    if (!ReadLoadLast()) return;
    char last[PATH_BUFFER_SIZE] = "";
    ReadLastAlbum(last, sizeof last);
    if (last[0] == '\0') return;
    std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", last);
    // Posted, unlike the command-line case, so the last album opens only once RunMessageLoop
    // fetches the message; App.sharedPath must keep the path until then.
    PostMessage(App.mainWindow, WMU_OPENALBUM, 0, 0);
}

bool TranslateMainWindowKeys(MSG* message) {
    // The accelerators translate even while the main window is disabled: keys
    // meant for a viewer or the slide show must not become album commands.
    if (!App.mainWindow || !App.accelerators) return false;
    if (message->hwnd != App.mainWindow && !IsChild(App.mainWindow, message->hwnd)) return false;
    return TranslateAcceleratorA(App.mainWindow, App.accelerators, message) != 0;
}

int RunMessageLoop() {
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // The find dialog comes first, so that keys such as Tab and Enter work in it before the
        // accelerators see them. A message taken here or by the accelerators must not be
        // dispatched as well.
        if (App.findDialog && IsDialogMessageA(App.findDialog, &message)) continue;
        if (TranslateMainWindowKeys(&message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return (int)message.wParam;
}

int RunThumbkeep(HINSTANCE instance, const char* commandLine, int showCommand) {
    App.instance = instance;
    if (!RegisterWindowClasses(instance)) return 0;
    Ctl3dRegister(instance);
    Ctl3dAutoSubclass(instance);
    AssociateAlbumExtension(instance);
    BuildProgramPaths(instance);

    const FrameRectangle frame = ReadFrameRectangle();
    const RECT rectangle = {frame.left, frame.top, frame.right, frame.bottom};
    if (!CreateMainWindow(instance, rectangle)) return 0;

    // ReadFrameRectangle drops the Size text, so the settings are read again for it;
    // FrameShowCommand combines it with the show command given to the program.
    char size[10];
    FrameRectangle unused;
    ReadFrameSettings(&unused, size, sizeof size);
    ShowMainWindow(FrameShowCommand(showCommand, size));
    // Windows sends this message when a menu is about to be used; sending it here runs its
    // handling once before the first album opens.
    SendMessage(App.mainWindow, WM_INITMENU, (WPARAM)GetMenu(App.mainWindow), 0);
    OpenStartupAlbum(commandLine);
    return RunMessageLoop();
}
