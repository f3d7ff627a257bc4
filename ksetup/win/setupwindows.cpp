// The installer's own windows: the full-screen background with the title,
// the Exit button, and the status window with the progress bar.
#include "ksetup/win/ksetup.h"
#include "ksetup/win/resource.h"

#include <algorithm>

namespace {

// Paints and runs the installer's three windows. DrawSetupBackground renders the shaded screen and
// the title once into a bitmap, and the main window copies it at each paint. The Exit button swaps
// between two images and posts WMU_ABORT to the main window. The status window receives
// STATUS_NAMES and STATUS_PROGRESS, invalidates just the part that changed, and draws from Setup()
// and g_status. Each procedure creates its drawing objects on WM_CREATE and frees them on
// WM_DESTROY, apart from the background, which is freed on WM_CLOSE.
constexpr int EXIT_SIZE = 72;
constexpr int BAR_LEFT = 13;
constexpr int BAR_TOP = 83;
constexpr int BAR_BOTTOM = 103;
// At 100 percent the bar's right edge is 13 + 241 = 254, just short of the box's white line at
// 255.
constexpr int BAR_WIDTH = 241;
const COLORREF LIGHT_GREY = RGB(192, 192, 192);
const COLORREF GREY = RGB(128, 128, 128);
const COLORREF WHITE = RGB(255, 255, 255);

struct ExitButton {
    HBITMAP up;
    HBITMAP down;
    HICON icon;
    // Points at either up or down and owns nothing, so it is not deleted separately.
    HBITMAP shown;
} g_exit;

struct StatusWindow {
    HFONT font;
    // The first column right of the bar; equal to BAR_LEFT when the bar is empty.
    int barRight;
} g_status;

void FillColour(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// LineTo leaves out the end point, so callers pass one more where the last pixel counts. The old
// pen is selected back first, as a pen cannot be deleted while a device context holds it.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// A width of 0 lets GDI choose one in proportion to the height. The caller deletes the font.
HFONT TitleFont(int height) {
    return CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_CHARACTER_PRECIS,
                       DRAFT_QUALITY, DEFAULT_PITCH, nullptr);
}

// Travels through FitTitleHeight's untyped context, which keeps that function free of GDI.
struct TitleMeasure {
    HDC dc;
    const char* title;
};

// Builds the font for one height, measures the title and discards the font. A failed measurement
// leaves the width at 0, which ends the search in FitTitleHeight.
int TitleWidthAt(int height, void* context) {
    TitleMeasure* measure = (TitleMeasure*)context;
    HFONT font = TitleFont(height);
    HGDIOBJ old = SelectObject(measure->dc, font);
    SIZE size = {0, 0};
    GetTextExtentPoint32A(measure->dc, measure->title, lstrlenA(measure->title), &size);
    SelectObject(measure->dc, old);
    DeleteObject(font);
    return size.cx;
}

// The main window's paint: the background bitmap as it is.
void PaintBackground(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, Setup().background);
    // One pixel more in each direction, matching the size DrawSetupBackground gives the bitmap.
    BitBlt(dc, 0, 0, GetSystemMetrics(SM_CXSCREEN) + 1, GetSystemMetrics(SM_CYSCREEN) + 1, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    EndPaint(window, &paint);
}

// Frees the bitmap before the window goes; DestroyWindow then leads to WM_DESTROY and the quit
// message that ends the loop in EndSetup.
void CloseMainWindow(HWND window) {
    if (Setup().background) DeleteObject(Setup().background);
    Setup().background = nullptr;
    DestroyWindow(window);
}

void PaintExitButton(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, g_exit.shown);
    BitBlt(dc, 0, 0, EXIT_SIZE, EXIT_SIZE, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    // The icon moves two pixels right and down with the pressed image. Its 32 pixels start at 20,
    // which centres them across the 72 of the button.
    const int shift = g_exit.shown == g_exit.down ? 2 : 0;
    if (g_exit.icon) DrawIcon(dc, 20 + shift, 14 + shift, g_exit.icon);
    EndPaint(window, &paint);
}

void ShowExitImage(HWND window, HBITMAP image) {
    g_exit.shown = image;
    // No erasing is needed, because the bitmap covers the whole button.
    InvalidateRect(window, nullptr, FALSE);
}

void CreateExitImages() {
    const HINSTANCE instance = Setup().instance;
    g_exit.up = LoadBitmapA(instance, MAKEINTRESOURCEA(IDB_EXIT_UP));
    g_exit.down = LoadBitmapA(instance, MAKEINTRESOURCEA(IDB_EXIT_DOWN));
    // Loaded without sharing, so the icon is ours to destroy in DeleteExitImages.
    g_exit.icon = (HICON)LoadImageA(instance, MAKEINTRESOURCEA(IDI_EXIT), IMAGE_ICON, 32, 32, 0);
    g_exit.shown = g_exit.up;
}

void DeleteExitImages() {
    if (g_exit.up) DeleteObject(g_exit.up);
    if (g_exit.down) DeleteObject(g_exit.down);
    if (g_exit.icon) DestroyIcon(g_exit.icon);
    g_exit = ExitButton{};
}

void PressExitButton(HWND window) {
    // The capture brings the button-up message here even if the pointer has left the window, so
    // the button cannot stay pressed.
    SetCapture(window);
    ShowExitImage(window, g_exit.down);
}

void ReleaseExitButton(HWND window) {
    if (GetCapture() == window) ReleaseCapture();
    ShowExitImage(window, g_exit.up);
    // Posted rather than sent, so this returns at once and the request waits in the queue.
    PostMessageA(Setup().mainWindow, WMU_ABORT, 0, 0);
}

void CreateStatusFont() {
    g_status.font = CreateFontA(12, 6, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_CHARACTER_PRECIS,
                                PROOF_QUALITY, DEFAULT_PITCH, "Helv");
    // The bar's edge outlives the window, so a new status window has to start it empty.
    g_status.barRight = BAR_LEFT;
}

void WriteText(HDC dc, int x, int y, const char* text) {
    HGDIOBJ old = SelectObject(dc, g_status.font);
    // The text is drawn without a background of its own, so whoever changes a text must clear the
    // old one first.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, x, y, text, lstrlenA(text));
    SelectObject(dc, old);
}

// Draws the parts that stay the same: ground, frame, fixed words and the box of the bar. The names
// and the bar itself belong to PaintStatusWindow. The fixed coordinates suit the 270 by 128 pixels
// that CopyFiles asks for.
void EraseStatusWindow(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    FillColour(dc, client, LIGHT_GREY);
    const int right = client.right - 1;
    const int bottom = client.bottom - 1;
    // A raised frame, two pixels wide.
    for (int ring = 0; ring < 2; ++ring) {
        Line(dc, ring, ring, right - ring, ring, WHITE);
        Line(dc, ring, ring, ring, bottom - ring, WHITE);
        // The extra pixel fills the bottom right corner, which the vertical line below stops short
        // of.
        Line(dc, ring, bottom - ring, right - ring + 1, bottom - ring, GREY);
        Line(dc, right - ring, ring, right - ring, bottom - ring, GREY);
    }
    WriteText(dc, 8, 4, "Copying...");
    WriteText(dc, 8, 36, "to...");
    // The progress bar's sunken box.
    Line(dc, 11, 81, 257, 81, GREY);
    Line(dc, 11, 81, 11, 105, GREY);
    Line(dc, 11, 103, 257, 103, WHITE);
    Line(dc, 11, 104, 257, 104, WHITE);
    Line(dc, 255, 81, 255, 105, WHITE);
    Line(dc, 256, 81, 256, 105, WHITE);
}

void PaintStatusWindow(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    const int textRight = client.right - 10;
    RECT line = {8, 20, textRight, 34};
    // Clears the line first, or a shorter name would leave the end of a longer one showing.
    FillColour(dc, line, LIGHT_GREY);
    WriteText(dc, 8, 20, Setup().memberName);
    line = {8, 52, textRight, 66};
    FillColour(dc, line, LIGHT_GREY);
    WriteText(dc, 8, 52, Setup().memberPath);
    const RECT bar = {BAR_LEFT, BAR_TOP, g_status.barRight, BAR_BOTTOM};
    if (bar.right > bar.left) FillColour(dc, bar, RGB(0, 0, 192));
    EndPaint(window, &paint);
}

void MoveProgressBar(HWND window, WPARAM percent) {
    // WPARAM is unsigned, so a negative percentage arrives as a huge number and is dropped here
    // too.
    if (percent > 100) return;
    const int right = ProgressBarRight((int)percent);
    // Only the strip between the old and the new edge changes.
    RECT strip = {std::min(right, g_status.barRight), BAR_TOP, std::max(right, g_status.barRight), BAR_BOTTOM};
    // Stored before the repaint, as PaintStatusWindow reads it. From 25 to 50 percent the edge
    // moves from 73 to 133, and only those 60 columns are invalidated. An unchanged edge repaints
    // nothing.
    g_status.barRight = right;
    if (strip.right > strip.left) InvalidateRect(window, &strip, FALSE);
}

void ShowNewNames(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    RECT text = {8, 20, client.right - 10, 80};
    // The area takes in the fixed "to..." at row 36, so it is erased as well, which makes
    // EraseStatusWindow draw that word again.
    InvalidateRect(window, &text, TRUE);
    // Paints at once instead of waiting for the message queue to run empty, so the names show
    // before the copying goes on.
    UpdateWindow(window);
}

}  // namespace

// Half the spare space goes on each side: a 270 by 128 window on a 1024 by 768 screen lands at
// 377, 320.
void CentreOnScreen(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2;
    // Moving sends WM_MOVE again: only when the window is not centred yet.
    if (rect.left != x || rect.top != y) SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Whole pixels, rounded down: 0 gives 13, 50 gives 13 + 120 = 133, 100 gives 254.
int ProgressBarRight(int percent) { return BAR_LEFT + percent * BAR_WIDTH / 100; }

// Finds a font height at which the title fits into room, starting from 100 and scaling by the
// measured width. With room 996 and a width of 1500 the next try is 996 * 100 / 1500 = 66, which
// is measured again because fonts do not scale exactly. The height never falls below 1.
int FitTitleHeight(int room, int (*widthAt)(int height, void* context), void* context) {
    int height = 100;
    // Each try shrinks the height, so the loop ends even when a font does not
    // scale with its height.
    for (int tries = 0; tries < 100 && height > 1; ++tries) {
        const int width = widthAt(height, context);
        if (width <= room || width <= 0) break;
        int next = (int)((int64_t)room * height / width);
        if (next >= height) next = height - 1;
        height = std::max(next, 1);
    }
    return height;
}

HBITMAP DrawSetupBackground(HWND window, const char* title) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(window);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context; a fresh memory context holds a monochrome bitmap and would
    // give one without colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width + 1, height + 1);
    if (!bitmap) {
        DeleteDC(dc);
        ReleaseDC(window, screen);
        return nullptr;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // Rows for each step of blue, chosen so that y / step stays within 255. At 768 rows it is 4,
    // and blue falls from 255 at the top to 255 - 192 = 63 at the bottom.
    const int step = height / 255 + 1;
    for (int y = 0; y <= height; y += 8) {
        const RECT band = {0, y, width + 1, y + 8};
        FillColour(dc, band, RGB(0, 0, 255 - (y / step) % 256));
    }
    TitleMeasure measure = {dc, title};
    // The 28 pixels keep 14 free on each side of the shadow, which starts at 14.
    HFONT font = TitleFont(FitTitleHeight(width - 28, TitleWidthAt, &measure));
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // The black shadow goes first, so the yellow title four pixels up and left lies over it.
    TextOutA(dc, 14, 14, title, lstrlenA(title));
    SetTextColor(dc, RGB(255, 255, 0));
    TextOutA(dc, 10, 10, title, lstrlenA(title));
    SelectObject(dc, oldFont);
    DeleteObject(font);
    // The bitmap has to leave the context before the context is deleted and the bitmap used
    // elsewhere. The caller owns it from here; CloseMainWindow deletes it.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    ReleaseDC(window, screen);
    return bitmap;
}

LRESULT CALLBACK MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Claims the erasing as done: the bitmap covers everything, and a cleared ground would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintBackground(window); return 0;
    case WM_CLOSE: CloseMainWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK EXITWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: CreateExitImages(); return 0;
    case WM_PAINT: PaintExitButton(window); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: PressExitButton(window); return 0;
    case WM_LBUTTONUP: ReleaseExitButton(window); return 0;
    case WM_DESTROY: DeleteExitImages(); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK STATUSPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: CreateStatusFont(); return 0;
    // Puts the window back in the centre after each move, including the first one at its creation.
    case WM_MOVE: CentreOnScreen(window); return 0;
    case WM_ERASEBKGND: EraseStatusWindow(window, (HDC)wParam); return 1;
    case WM_PAINT: PaintStatusWindow(window); return 0;
    case STATUS_PROGRESS: MoveProgressBar(window, wParam); return 0;
    case STATUS_NAMES: ShowNewNames(window); return 0;
    case WM_COMMAND:
        // A Cancel command asks for the same abort as the Exit button.
        if (LOWORD(wParam) == IDCANCEL) PostMessageA(Setup().mainWindow, WMU_ABORT, 0, 0);
        return 0;
    case WM_DESTROY:
        if (g_status.font) DeleteObject(g_status.font);
        g_status.font = nullptr;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
