#include "thumbkp/view/slideshow.h"

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/view/viewcommands.h"
#include "thumbkp/view/viewerimage.h"

namespace {

SlideShowFlags flags = {};
bool waiting = false;

enum WaitResult { GO_ON, END_SHOW };

// Switches the screen saver off for the life of the show and puts back what
// it was.
class ScreenSaverOff {
public:
    ScreenSaverOff() {
        SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &wasActive_, 0);
        SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    }
    ~ScreenSaverOff() { SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, wasActive_, nullptr, 0); }
    ScreenSaverOff(const ScreenSaverOff&) = delete;
    ScreenSaverOff& operator=(const ScreenSaverOff&) = delete;

private:
    BOOL wasActive_ = FALSE;
};

struct ShowState {
    HWND window;
    SlideShowSettings settings;
    int displayBitsPerPixel;
    bool first;          // the window is not shown yet
    DWORD shownLast;     // the number (from 1) of the entry on the screen, 0 before the first
    DWORD notedTime;     // GetTickCount when the last image came up
    bool quitting;       // a WM_QUIT was taken: the show ends and posts it again
    WPARAM quitCode;
};

// Whether the message is the trigger of this show (taken, not dispatched).
bool IsTrigger(const ShowState& show, const MSG& message) {
    if (show.settings.change == CHANGE_BY_SPACE) return message.message == WM_KEYDOWN && message.wParam == VK_SPACE;
    if (show.settings.change == CHANGE_BY_BUTTON) return message.message == WM_LBUTTONDOWN;
    return false;
}

bool FlagAlreadySet(const ShowState& show) {
    bool* flag = show.settings.change == CHANGE_BY_SPACE    ? &flags.spacePressed
                 : show.settings.change == CHANGE_BY_BUTTON ? &flags.buttonPressed
                                                            : nullptr;
    if (!flag || !*flag) return false;
    *flag = false;
    return true;
}

// The time left of the image's time, in milliseconds; 0 when it is over.
DWORD TimeLeft(const ShowState& show) {
    const DWORD passed = GetTickCount() - show.notedTime;
    return passed >= show.settings.waitMilliseconds ? 0 : show.settings.waitMilliseconds - passed;
}

// Waits for the trigger of the setting Change. Between messages it sleeps
// until the next one arrives (or the time is up), so a show that waits
// costs nothing. ESC released ends the show; so does WM_QUIT, which is
// posted again afterwards so that the program still ends.
WaitResult WaitForTrigger(ShowState& show) {
    if (FlagAlreadySet(show)) return GO_ON;
    waiting = true;
    WaitResult result = GO_ON;
    for (;;) {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                show.quitting = true;
                show.quitCode = message.wParam;
                result = END_SHOW;
                break;
            }
            if (message.message == WM_KEYUP && message.wParam == VK_ESCAPE) {
                result = END_SHOW;
                break;
            }
            if (IsTrigger(show, message)) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (FlagAlreadySet(show)) break;
            continue;
        }
        DWORD timeout = INFINITE;
        if (show.settings.change == CHANGE_BY_TIME) {
            timeout = TimeLeft(show);
            if (timeout == 0) {
                show.notedTime = GetTickCount();
                break;
            }
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    waiting = false;
    return result;
}

void Repaint(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

// Shows the viewer image: the first time by showing the window, later
// after the trigger.
WaitResult ShowImage(ShowState& show, DWORD number) {
    if (show.first) {
        show.first = false;
        EnableWindow(App.mainWindow, FALSE);
        ShowWindow(show.window, SW_SHOWNORMAL);
        // The error boxes are owned by the focus window: with the focus
        // here they stay in front of the show.
        SetFocus(show.window);
        Repaint(show.window);
        show.notedTime = GetTickCount();
        show.shownLast = number;
        return GO_ON;
    }
    if (WaitForTrigger(show) == END_SHOW) return END_SHOW;
    Repaint(show.window);
    show.shownLast = number;
    return GO_ON;
}

enum EntryResult { ENTRY_SHOWN, ENTRY_SKIPPED, ENTRY_ENDS_SHOW };

void ShowReadError(const ShowState& show, ErrorCode code) {
    if (!show.settings.showErrors || code == ERR_NONE) return;
    ShowErrorCode(code);
    if (!show.first) SetFocus(show.window);
}

// Reads the entry into the viewer image (the first one in busy mode) and
// brings it to the display.
EntryResult ReadEntry(ShowState& show, const AlbumEntry& entry) {
    const HWND progressWindow = show.first ? App.statusBar : show.window;
    if (show.first) {
        SetOperationText("Reading Image");
        BeginBusy();
    }
    ImageHandle read = nullptr;
    const ErrorCode readResult = ReadImage(FileSystemPath(entry.path).c_str(), &read, GetReadTypeOfPath(entry.path),
                                           progressWindow, 3, FALSE);
    if (readResult == ERR_ABORTED) {
        if (read) MemFree(read);
        if (show.first) EndBusy();
        return ENTRY_ENDS_SHOW;
    }
    if (!read) {
        if (show.first) EndBusy();
        ShowReadError(show, readResult);
        return ENTRY_SKIPPED;
    }
    if (show.first && ImageNeedsReduction(read, show.displayBitsPerPixel)) ShowOperationText("Decreasing Color Depth");
    ImageHandle adapted = nullptr;
    const ErrorCode adaptResult =
        AdaptImageToDisplay(show.first ? App.statusBar : nullptr, read, show.displayBitsPerPixel, &adapted);
    if (adapted != read) MemFree(read);
    if (show.first) EndBusy();
    ShowReadError(show, readResult);
    if (adaptResult == ERR_ABORTED) return ENTRY_ENDS_SHOW;
    if (!adapted) return ENTRY_SKIPPED;
    const ErrorCode adopted = AdoptViewerImage(adapted);
    if (adopted != ERR_NONE) {
        ShowReadError(show, adopted);
        return ENTRY_SKIPPED;
    }
    return ENTRY_SHOWN;
}

// One entry: its disk, its image, and showing it. False ends the show.
bool ShowEntry(ShowState& show, DWORD index) {
    AlbumEntry entry;
    ReleaseViewerImage();
    if (!ReadAlbumEntry(index, &entry)) return false;
    if (CheckDisk(App.statusBar, entry.path, index) != 0) return false;
    switch (ReadEntry(show, entry)) {
    case ENTRY_ENDS_SHOW: return false;
    case ENTRY_SKIPPED: return true;
    case ENTRY_SHOWN: break;
    }
    return ShowImage(show, index + 1) == GO_ON;
}

// The entries in rounds; true when the show ended after its last round.
bool RunRounds(ShowState& show) {
    const DWORD count = theAlbum.count;
    if (count == 0) return false;
    DWORD index = show.settings.startAtCurrent && theAlbum.current >= 1 && theAlbum.current <= count
                      ? theAlbum.current - 1
                      : 0;
    int rounds = 0;
    for (;;) {
        if (!ShowEntry(show, index)) return false;
        if (++index < count) continue;
        index = 0;
        if (show.shownLast == 0) return false;
        if (show.settings.times == 0) continue;
        if (++rounds < show.settings.times) continue;
        // The last image stays until the trigger.
        if (WaitForTrigger(show) == END_SHOW) return false;
        Repaint(show.window);
        return true;
    }
}

}  // namespace

SlideShowSettings ReadSlideShowSettings() {
    SlideShowSettings settings;
    settings.change = ReadSettingInt(SETTING_SLIDESHOW_CHANGE);
    settings.waitMilliseconds = (DWORD)ReadSettingInt(SETTING_SLIDESHOW_SECONDS) * 1000u;
    settings.times = ReadSettingInt(SETTING_SLIDESHOW_TIMES);
    settings.showErrors = ReadSettingInt(SETTING_SLIDESHOW_ERR_MSG) != 0;
    settings.startAtCurrent = ReadSettingInt(SETTING_SLIDESHOW_START_AT) != 0;
    return settings;
}

SlideShowFlags& TheSlideShowFlags() { return flags; }

bool IsSlideShowWaiting() { return waiting; }

int RunSlideShow(HWND window) {
    ScreenSaverOff screenSaver;
    ShowState show = {};
    show.window = window;
    show.settings = ReadSlideShowSettings();
    show.displayBitsPerPixel = DisplayBitsPerPixel();
    show.first = true;
    flags = {};

    const bool allRoundsShown = RunRounds(show);
    if (!allRoundsShown && show.shownLast != 0) theAlbum.current = show.shownLast;
    ReleaseViewerImage();
    if (theAlbum.current == 0 && theAlbum.count != 0) theAlbum.current = show.shownLast == 0 ? 1 : theAlbum.count;
    if (show.quitting) PostQuitMessage((int)show.quitCode);
    return 1;
}

int ShowSlideShow(HWND mainWindow) {
    HWND show = CreateWindowA("SlideShow", "", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                              GetSystemMetrics(SM_CYSCREEN), mainWindow, nullptr, App.instance, nullptr);
    if (!show) return 0;
    RunSlideShow(show);
    RefreshAlbumView();
    SendToStatusBar(SBM_SHOWIMAGE);
    EnableWindow(mainWindow, TRUE);
    DestroyWindow(show);
    return 0;
}
