#include "thumbkp/shell/statusbar.h"

#include <cstdio>
#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/shell/busy.h"
#include "thumbkp/shell/gdiguards.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/progress.h"

namespace {

constexpr WORD PROGRESS_UNKNOWN = 0xFFFF;
constexpr COLORREF LIGHT_GREY = RGB(192, 192, 192);
constexpr COLORREF DARK_GREY = RGB(128, 128, 128);

StatusBarMode mode = STATUS_BAR_NORMAL;
WORD progress = PROGRESS_UNKNOWN;

int TextBottom() { return App.statusTextBottom; }

void DrawSunkenPanel(HDC dc, int x1, int x2) {
    const int h = TextBottom() - 5;
    {
        GdiObject greyPen(CreatePen(PS_SOLID, 1, DARK_GREY));
        SelectedObject selected(dc, greyPen.get());
        MoveToEx(dc, x1, h + 4, nullptr);
        LineTo(dc, x1, 3);
        LineTo(dc, x2, 3);
    }
    SelectedObject selected(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, x2, 4, nullptr);
    LineTo(dc, x2, h + 5);
    LineTo(dc, x1, h + 5);
}

// Light grey over a field from `from` to `limit` (the text area's height).
void ClearField(HDC dc, int from, int limit) {
    if (from >= limit) return;
    RECT rectangle = {from, 4, limit, TextBottom()};
    FillRect(dc, &rectangle, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
}

// Draws a text at (x, 4) and clears the rest of its field up to `limit`. A
// text wider than its field (a large free-memory figure) is cut at the
// field's end rather than drawn over the panel's edge.
void DrawFieldText(HDC dc, int x, const char* text, int limit) {
    SelectedObject font(dc, App.statusFont);
    SetBkColor(dc, LIGHT_GREY);
    const int length = (int)std::strlen(text);
    RECT field = {x, 4, limit, TextBottom()};
    ExtTextOutA(dc, x, 4, ETO_CLIPPED, &field, text, (UINT)length, nullptr);
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, text, length, &extent);
    ClearField(dc, x + extent.cx, limit);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
}

void DrawBackground(HDC dc, int width, int height) {
    {
        SelectedObject pen(dc, GetStockObject(BLACK_PEN));
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, width, 0);
    }
    {
        SelectedObject pen(dc, GetStockObject(WHITE_PEN));
        MoveToEx(dc, 0, 1, nullptr);
        LineTo(dc, width, 1);
    }
    RECT rest = {0, 2, width, height};
    FillRect(dc, &rest, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
}

void PaintNormal(HDC dc, int width, int height) {
    DrawBackground(dc, width, height);
    DrawSunkenPanel(dc, 4, 195);
    DrawSunkenPanel(dc, 205, 450);
    DrawSunkenPanel(dc, 460, 625);
}

void PaintBusy(HDC dc, int width, int height) {
    DrawBackground(dc, width, height);
    DrawSunkenPanel(dc, 4, 130);
    DrawSunkenPanel(dc, 135, 360);
    DrawSunkenPanel(dc, 365, width - 5 > 365 ? width - 5 : 365);
    DrawFieldText(dc, 8, "Press ESC to abort", 130);
    DrawFieldText(dc, 139, OperationText(), 360);
    RECT bar = {365, 4, ProgressBarEnd(width, progress), TextBottom()};
    if (bar.right > bar.left) {
        GdiObject grey(CreateSolidBrush(DARK_GREY));
        FillRect(dc, &bar, (HBRUSH)grey.get());
    }
}

void PaintStatusBar(HWND bar) {
    if (mode == STATUS_BAR_BUSY && IsIconic(App.mainWindow)) {
        // The icon's title shows what is going on.
        ValidateRect(bar, nullptr);
        SetWindowTextA(App.mainWindow, OperationText());
        return;
    }
    RECT client;
    GetClientRect(bar, &client);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(bar, &paint);
    if (mode == STATUS_BAR_BUSY)
        PaintBusy(dc, client.right, client.bottom);
    else
        PaintNormal(dc, client.right, client.bottom);
    EndPaint(bar, &paint);
    if (mode == STATUS_BAR_NORMAL) {
        SendMessage(bar, SBM_SHOWTITLE, 0, 0);
        SendMessage(bar, SBM_SHOWIMAGE, 0, 0);
        SendMessage(bar, SBM_SHOWMEMORY, 0, 0);
    }
}

void ShowTitleField(HWND bar) {
    if (mode != STATUS_BAR_NORMAL) return;
    WindowDC dc(bar);
    if (theAlbum.title[0]) {
        char text[80];
        std::snprintf(text, sizeof text, "Title: %.*s", (int)ALBUM_TITLE_SIZE, theAlbum.title);
        DrawFieldText(dc.get(), 8, text, 195);
    } else {
        ClearField(dc.get(), 5, 195);
    }
}

void ShowImageField(HWND bar) {
    if (mode != STATUS_BAR_NORMAL) return;
    WindowDC dc(bar);
    AlbumEntry entry;
    if (theAlbum.count == 0 || theAlbum.current == 0 || !ReadAlbumEntry(theAlbum.current - 1, &entry)) {
        ClearField(dc.get(), 206, 450);
        return;
    }
    char width[16], height[16], colours[16], dimensions[64];
    std::snprintf(width, sizeof width, "%lu", (unsigned long)entry.width);
    std::snprintf(height, sizeof height, "%lu", (unsigned long)entry.height);
    if (entry.bitsPerPixel == 24) {
        std::snprintf(dimensions, sizeof dimensions, "%s x %s x 16 %s -", width, height, "Million");
    } else {
        std::snprintf(colours, sizeof colours, "%lu", entry.bitsPerPixel < 32 ? 1ul << entry.bitsPerPixel : 0ul);
        std::snprintf(dimensions, sizeof dimensions, "%s x %s x %s -", width, height, colours);
    }
    char text[128];
    std::snprintf(text, sizeof text, "Image: %s (%lu of %lu)", dimensions, (unsigned long)theAlbum.current,
                  (unsigned long)theAlbum.count);
    DrawFieldText(dc.get(), 209, text, 450);
}

void ShowMemoryField(HWND bar) {
    if (mode != STATUS_BAR_NORMAL) return;
    WindowDC dc(bar);
    if (AlbumHasEntryStore()) {
        char text[40];
        std::snprintf(text, sizeof text, "Album: %luK", (unsigned long)AlbumMemoryKilobytes());
        DrawFieldText(dc.get(), 464, text, 560);
    } else {
        ClearField(dc.get(), 464, 560);
    }
    char text[40];
    std::snprintf(text, sizeof text, "Free: %luK", (unsigned long)(PlatformFreeMemory() / 1024));
    DrawFieldText(dc.get(), 544, text, 625);
}

void MoveProgressBar(HWND bar, WPARAM wParam) {
    if (GetFocus() == App.mainWindow) SetFocus(bar);  // so that ESC reaches the bar
    const WORD percent = (WORD)wParam;
    if (percent == progress) return;
    RECT client;
    GetClientRect(bar, &client);
    if (percent < progress) {
        progress = percent;
        InvalidateRect(bar, nullptr, FALSE);
    } else {
        if (percent > 100) return;
        const int oldEnd = ProgressBarEnd(client.right, progress);
        const int newEnd = ProgressBarEnd(client.right, percent);
        RECT strip = {oldEnd, 4, newEnd, TextBottom()};
        InvalidateRect(bar, &strip, FALSE);
        progress = percent;
    }
    UpdateWindow(bar);
}

LRESULT PostAbortOnEscape(HWND bar, UINT message, WPARAM key, LPARAM flags) {
    // Auto-repeat of a held key does not count as another press.
    const bool repeated = (flags & (1L << 30)) != 0;
    if (key == VK_ESCAPE && mode == STATUS_BAR_BUSY) {
        if (!repeated) PostMessage(GetParent(bar), WMU_ABORT, 0, 0);
        return 0;
    }
    return DefWindowProcA(bar, message, key, flags);
}

}  // namespace

void CreateStatusFont() {
    App.statusFont = CreateFontA(12, 6, 0, 0, 100, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS,
                                 CLIP_CHARACTER_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Helv");
    int characterHeight = 12;
    HDC screen = GetDC(nullptr);
    if (screen) {
        SelectedObject font(screen, App.statusFont);
        TEXTMETRICA metrics;
        if (GetTextMetricsA(screen, &metrics)) characterHeight = metrics.tmHeight;
        // The guard restores the font before the DC goes back.
    }
    if (screen) ReleaseDC(nullptr, screen);
    App.statusTextBottom = characterHeight + 5;
    App.statusBarHeight = characterHeight + 7;
}

void SetStatusBarMode(StatusBarMode newMode) {
    mode = newMode;
    if (newMode == STATUS_BAR_BUSY) progress = PROGRESS_UNKNOWN;
}

StatusBarMode GetStatusBarMode() { return mode; }
WORD GetStatusBarProgress() { return progress; }

int ProgressBarEnd(int width, WORD percent) {
    const int p = percent == PROGRESS_UNKNOWN ? 0 : percent;
    return 365 + (width - 370) * p / 100;
}

extern "C" LRESULT CALLBACK STATUSBARPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        mode = STATUS_BAR_NORMAL;
        return 0;
    case WM_PAINT:
        PaintStatusBar(window);
        return 0;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        PaintStatusBar(window);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case SBM_SHOWTITLE:
        ShowTitleField(window);
        return 0;
    case SBM_SHOWIMAGE:
        ShowImageField(window);
        return 0;
    case SBM_SHOWMEMORY:
        ShowMemoryField(window);
        return 0;
    case SBM_PROGRESS:
        MoveProgressBar(window, wParam);
        return 0;
    case WM_KEYDOWN:
        return PostAbortOnEscape(window, message, wParam, lParam);
    case WM_DESTROY:
        if (App.statusFont) DeleteObject(App.statusFont);
        App.statusFont = nullptr;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
