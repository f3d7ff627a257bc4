/*
 * Takes files dropped on the main window and either opens an album or adds images to the current
 * one. The shell's drag procedures are looked up by name at run time, so TurnOnFileDropping has to
 * load the library before a drop can be handled, and TurnOffFileDropping ends this. DropFiles
 * reads the paths through App.sharedPath, while a guard sees to it that the drop is released.
 */
#include "thumbkp/shell/filedrop.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/win32/shelldrop.h"
#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumcommands.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/shell/menus.h"

namespace {

// A shell procedure by name, as the type it has.
template <typename Procedure>
Procedure ShellProcedure(const char* name) {
    // The cast is unchecked, so Procedure must match the real signature and calling convention. A
    // null result stays null, and callers test for it.
    return reinterpret_cast<Procedure>(reinterpret_cast<void (*)()>(FindShellProcedure(App.shellLibrary, name)));
}

typedef void(WINAPI* DragAcceptFilesProcedure)(HWND, BOOL);
typedef UINT(WINAPI* DragQueryFileProcedure)(HDROP, UINT, LPSTR, UINT);
typedef void(WINAPI* DragFinishProcedure)(HDROP);

// Finishes a drop exactly once, on whichever path leaves.
class DropGuard {
public:
    // Looks up DragFinish at once, so the shell library must be loaded before a guard is made.
    explicit DropGuard(HDROP drop)
        : drop_(drop), finish_(ShellProcedure<DragFinishProcedure>("DragFinish")) {}
    ~DropGuard() { Finish(); }
    // A copy would finish the same drop a second time.
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;
    void Finish() {
        if (drop_ && finish_) finish_(drop_);
        // Makes the destructor do nothing after an early Finish.
        drop_ = nullptr;
    }

private:
    HDROP drop_;
    DragFinishProcedure finish_;
};

bool EndsWithAlb(const char* path) {
    const size_t length = std::strlen(path);
    // The length test keeps the pointer from landing before the start of a short path. Case is
    // ignored, so "TRIP.ALB" counts.
    return length >= 3 && lstrcmpiA(path + length - 3, "alb") == 0;
}

void DropAlbumFile(HWND mainWindow, DropGuard& guard) {
    if (AskToSaveAlbum(mainWindow) == IDCANCEL) return;
    // SendMessage returns only when the message has been handled, so the drop is released first.
    // DropFiles has already copied the path out of it.
    guard.Finish();
    SendMessage(mainWindow, WMU_OPENALBUM, 0, 0);
}

// A new album for the dropped images when none is open. False when the user cancelled.
bool EnsureAlbumForImages(HWND mainWindow) {
    if (theAlbum.fileName[0]) return true;
    if (!StartUntitledAlbum(mainWindow, false)) return false;
    SetMainWindowTitle(theAlbum.fileName);
    SendMessage(App.statusBar, SBM_SHOWTITLE, 0, 0);
    return true;
}

void DropImageFiles(HWND mainWindow, HDROP drop, UINT count, DragQueryFileProcedure query, DropGuard& guard) {
    if (!EnsureAlbumForImages(mainWindow)) return;
    theAlbum.creationTime = (DWORD)std::time(nullptr);
    SetOperationText("");
    BeginBusy();
    for (UINT i = 0; i < count; ++i) {
        // If the query fails, the path is empty instead of still naming the previous file.
        App.sharedPath[0] = '\0';
        query(drop, i, App.sharedPath, sizeof App.sharedPath);
        SetOperationText("Reading - ", App.sharedPath + FileNameOffset(App.sharedPath));
        const ErrorCode result = AddDroppedImage(App.sharedPath, App.statusBar);
        // Stops the remaining files but still runs the clean-up below. Any other error is shown
        // and the loop goes on.
        if (result == ERR_ABORTED) break;
        ShowErrorCode(result);
    }
    EndBusy();
    guard.Finish();
    SendMessage(mainWindow, WM_INITMENU, (WPARAM)GetMenu(mainWindow), 0);
    RefreshAlbumView();
}

}  // namespace

// 3.10 and 4.0 pass, 3.0 does not.
bool PlatformHasFileDropping(int major, int minor) { return major > 3 || (major == 3 && minor >= 10); }

void AcceptDroppedFiles(BOOL accept) {
    auto procedure = ShellProcedure<DragAcceptFilesProcedure>("DragAcceptFiles");
    if (procedure && App.mainWindow) procedure(App.mainWindow, accept);
}

void TurnOnFileDropping(HWND mainWindow) {
    const DWORD version = GetVersion();
    // The low word has the major version in its low byte and the minor in its high byte: 0x0A03 is
    // 3.10.
    if (!PlatformHasFileDropping(LOBYTE(LOWORD(version)), HIBYTE(LOWORD(version)))) return;
    App.shellLibrary = LoadShellLibrary();
    auto procedure = ShellProcedure<DragAcceptFilesProcedure>("DragAcceptFiles");
    if (procedure) procedure(mainWindow, TRUE);
}

void TurnOffFileDropping(HWND mainWindow) {
    if (!App.shellLibrary) return;
    auto procedure = ShellProcedure<DragAcceptFilesProcedure>("DragAcceptFiles");
    // Must come before the library is freed, since the procedure lives in it.
    if (procedure) procedure(mainWindow, FALSE);
    FreeShellLibrary(App.shellLibrary);
    // DropFiles and a second call of this function test for null and leave at once.
    App.shellLibrary = nullptr;
}

LRESULT DropFiles(HWND mainWindow, HDROP drop) {
    if (!App.shellLibrary || !drop || !IsWindow(mainWindow)) return 0;
    // From here on, each return releases the drop.
    DropGuard guard(drop);
    // A drop that arrives while an operation pumps messages would start a
    // second operation inside the running one: refuse it.
    if (IsBusy()) return 0;
    auto query = ShellProcedure<DragQueryFileProcedure>("DragQueryFile");
    if (!query) return 0;
    // This index asks for the number of files instead of a name.
    const UINT count = query(drop, 0xFFFFFFFF, nullptr, 0);
    if (count == 0) return 0;
    App.sharedPath[0] = '\0';
    query(drop, 0, App.sharedPath, sizeof App.sharedPath);
    // The first file alone decides: with an album in front the other files are ignored, and an
    // album further back is handled like an image.
    if (EndsWithAlb(App.sharedPath))
        DropAlbumFile(mainWindow, guard);
    else
        DropImageFiles(mainWindow, drop, count, query, guard);
    return 0;
}
