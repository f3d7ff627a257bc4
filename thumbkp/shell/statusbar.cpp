/*
 * Paints the status bar and keeps its fields and progress up to date. The bar has a normal mode,
 * with title, image and memory fields, and a busy mode, with an abort hint, the operation text and
 * a progress bar; `mode`, `progress` and `fields` are shared by all the drawing code. Other code
 * drives it through SBM_ messages to STATUSBARPROC, and WM_PAINT in normal mode sends the same
 * messages to fill in the texts. CreateStatusFont has to run before the bar is drawn, because it
 * sets the font, the heights and the field layout.
 */
#include "thumbkp/shell/statusbar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/gdiguards.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/windowcolors.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/shell/statusfields.h"

namespace {

// Larger than any percentage, so the first one reported after a reset counts as a step back and
// repaints the whole bar.
constexpr WORD PROGRESS_UNKNOWN = 0xFFFF;

StatusBarMode mode = STATUS_BAR_NORMAL;
WORD progress = PROGRESS_UNKNOWN;
// With zero widths no field has to widen, so this is the standard layout until CreateStatusFont
// measures the real font.
StatusFieldLayout fields = LayOutStatusFields({0, 0, 0});

int TextBottom() { return App.statusTextBottom; }

// Dark grey on the left and top, white on the right and bottom, make the panel look sunken. With a
// font 13 high TextBottom() is 18 and h is 13: the white bottom line lies at y = 18, just below
// the text area, whose last row is 17, so clearing a field leaves the edges alone.
void DrawSunkenPanel(HDC dc, int x1, int x2) {
    const int h = TextBottom() - 5;
    {
        // The guards end in reverse order, so the pen is deselected before it is deleted.
        GdiObject greyPen(CreatePen(PS_SOLID, 1, DARK_GREY));
        SelectedObject selected(dc, greyPen.get());
        MoveToEx(dc, x1, h + 4, nullptr);
        LineTo(dc, x1, STATUS_PANEL_TOP);
        LineTo(dc, x2, STATUS_PANEL_TOP);
    }
    SelectedObject selected(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, x2, STATUS_PANEL_TOP + 1, nullptr);
    LineTo(dc, x2, h + 5);
    LineTo(dc, x1, h + 5);
}

// Light grey over a field from `from` to `limit` (the text area's height).
void ClearField(HDC dc, int from, int limit) {
    // True when a text has already filled its field, or has been cut at its end.
    if (from >= limit) return;
    RECT rectangle = {from, STATUS_TEXT_TOP, limit, TextBottom()};
    FillRect(dc, &rectangle, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
}

// Draws a text at (x, STATUS_TEXT_TOP) and clears the rest of its field up to `limit`. A
// text wider than its field (a large free-memory figure) is cut at the
// field's end rather than drawn over the panel's edge.
void DrawFieldText(HDC dc, int x, const char* text, int limit) {
    SelectedObject font(dc, App.statusFont);
    SetBkColor(dc, LIGHT_GREY);
    const int length = (int)std::strlen(text);
    RECT field = {x, STATUS_TEXT_TOP, limit, TextBottom()};
    // The text paints its own light grey background over the old one, and only the rest is cleared
    // afterwards, so the field need not be blanked first.
    ExtTextOutA(dc, x, STATUS_TEXT_TOP, ETO_CLIPPED, &field, text, (UINT)length, nullptr);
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
    DrawSunkenPanel(dc, fields.titlePanelLeft, fields.titlePanelRight);
    DrawSunkenPanel(dc, fields.imagePanelLeft, fields.imagePanelRight);
    DrawSunkenPanel(dc, fields.memoryPanelLeft, fields.memoryPanelRight);
}

void PaintBusy(HDC dc, int width, int height) {
    DrawBackground(dc, width, height);
    DrawSunkenPanel(dc, ABORT_HINT_PANEL_LEFT, ABORT_HINT_PANEL_RIGHT);
    DrawSunkenPanel(dc, OPERATION_PANEL_LEFT, OPERATION_PANEL_RIGHT);
    const int progressRight = width - PROGRESS_RIGHT_MARGIN;
    // On a bar too narrow for it the panel shrinks to no width instead of turning inside out: for
    // a width of 300 the right edge would be 295, left of PROGRESS_LEFT (365).
    DrawSunkenPanel(dc, PROGRESS_LEFT, progressRight > PROGRESS_LEFT ? progressRight : PROGRESS_LEFT);
    DrawFieldText(dc, ABORT_HINT_TEXT_LEFT, "Press ESC to abort", ABORT_HINT_PANEL_RIGHT);
    DrawFieldText(dc, OPERATION_TEXT_LEFT, OperationText(), OPERATION_PANEL_RIGHT);
    RECT bar = {PROGRESS_LEFT, STATUS_TEXT_TOP, ProgressBarEnd(width, progress), TextBottom()};
    // False at 0 percent, while the progress is unknown, and on a narrow bar, where ProgressBarEnd
    // falls left of the start: width 300 at 50 percent gives 365 - 35 = 330.
    if (bar.right > bar.left) {
        GdiObject grey(CreateSolidBrush(DARK_GREY));
        FillRect(dc, &bar, (HBRUSH)grey.get());
    }
}

void PaintStatusBar(HWND bar) {
    // There is no BeginPaint on this path, so the bar has to be validated by hand, or WM_PAINT
    // would keep coming.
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
    // The fields draw through their own device contexts, so they follow EndPaint and are not
    // clipped to the painted region. They also have to come after the background, which would
    // cover them.
    if (mode == STATUS_BAR_NORMAL) {
        SendMessage(bar, SBM_SHOWTITLE, 0, 0);
        SendMessage(bar, SBM_SHOWIMAGE, 0, 0);
        SendMessage(bar, SBM_SHOWMEMORY, 0, 0);
    }
}

void ShowTitleField(HWND bar) {
    // The title, image and memory fields leave a busy bar alone, since their positions lie over
    // the busy panels.
    if (mode != STATUS_BAR_NORMAL) return;
    WindowDC dc(bar);
    if (theAlbum.title[0]) {
        char text[80];
        // The precision stops reading after ALBUM_TITLE_SIZE characters, even if no terminator
        // came before.
        std::snprintf(text, sizeof text, "Title: %.*s", (int)ALBUM_TITLE_SIZE, theAlbum.title);
        DrawFieldText(dc.get(), fields.titleTextLeft, text, fields.titlePanelRight);
    } else {
        ClearField(dc.get(), fields.titleClearLeft, fields.titlePanelRight);
    }
}

void ShowImageField(HWND bar) {
    if (mode != STATUS_BAR_NORMAL) return;
    WindowDC dc(bar);
    AlbumEntry entry;
    // theAlbum.current counts from 1, with 0 for no current image, while ReadAlbumEntry counts
    // from 0. An entry that cannot be read clears the field too.
    if (theAlbum.count == 0 || theAlbum.current == 0 || !ReadAlbumEntry(theAlbum.current - 1, &entry)) {
        ClearField(dc.get(), fields.imageClearLeft, fields.imagePanelRight);
        return;
    }
    char width[16], height[16], colours[16], dimensions[64];
    std::snprintf(width, sizeof width, "%lu", (unsigned long)entry.width);
    std::snprintf(height, sizeof height, "%lu", (unsigned long)entry.height);
    if (entry.bitsPerPixel == 24) {
        std::snprintf(dimensions, sizeof dimensions, "%s x %s x 16 %s -", width, height, "Million");
    } else {
        // The number of colours is 2 to the power of the depth: 4 bits give 16, 8 bits give 256.
        // From 32 bits on, the shift could exceed the width of unsigned long, so 0 is shown.
        std::snprintf(colours, sizeof colours, "%lu", entry.bitsPerPixel < 32 ? 1ul << entry.bitsPerPixel : 0ul);
        std::snprintf(dimensions, sizeof dimensions, "%s x %s x %s -", width, height, colours);
    }
    char text[128];
    std::snprintf(text, sizeof text, "Image: %s (%lu of %lu)", dimensions, (unsigned long)theAlbum.current,
                  (unsigned long)theAlbum.count);
    DrawFieldText(dc.get(), fields.imageTextLeft, text, fields.imagePanelRight);
}

// The album's figure has to be drawn first: its field reaches 16 pixels into the free-memory text,
// which is then drawn over that end.
void ShowMemoryField(HWND bar) {
    if (mode != STATUS_BAR_NORMAL) return;
    WindowDC dc(bar);
    if (AlbumHasEntryStore()) {
        char text[40];
        std::snprintf(text, sizeof text, "Album: %luK", (unsigned long)AlbumMemoryKilobytes());
        DrawFieldText(dc.get(), fields.albumMemoryTextLeft, text, fields.albumMemoryTextRight);
    } else {
        ClearField(dc.get(), fields.albumMemoryTextLeft, fields.albumMemoryTextRight);
    }
    char text[40];
    std::snprintf(text, sizeof text, "Free: %luK", (unsigned long)(PlatformFreeMemory() / 1024));
    DrawFieldText(dc.get(), fields.freeMemoryTextLeft, text, fields.memoryPanelRight);
}

void MoveProgressBar(HWND bar, WPARAM wParam) {
    if (GetFocus() == App.mainWindow) SetFocus(bar);  // so that ESC reaches the bar
    const WORD percent = (WORD)wParam;
    if (percent == progress) return;
    RECT client;
    GetClientRect(bar, &client);
    // A step back, or the first figure after unknown, needs the grey bar shortened or the busy
    // panels drawn, so everything is repainted.
    if (percent < progress) {
        progress = percent;
        InvalidateRect(bar, nullptr, FALSE);
    } else {
        // A rise beyond 100 is ignored and the old figure stays.
        if (percent > 100) return;
        const int oldEnd = ProgressBarEnd(client.right, progress);
        const int newEnd = ProgressBarEnd(client.right, percent);
        // Only the newly covered strip is repainted. On a bar 640 wide, going from 0 to 10 percent
        // invalidates x = 365 to 392.
        RECT strip = {oldEnd, STATUS_TEXT_TOP, newEnd, TextBottom()};
        InvalidateRect(bar, &strip, FALSE);
        progress = percent;
    }
    // Paints at once instead of waiting for the message queue; `progress` must already hold the
    // new value, as PaintBusy reads it.
    UpdateWindow(bar);
}

// Escape counts only in busy mode, where it is posted to the parent as WMU_ABORT; a repeat is
// swallowed. Other keys, and Escape in normal mode, get the default handling.
LRESULT PostAbortOnEscape(HWND bar, UINT message, WPARAM key, LPARAM flags) {
    // Auto-repeat of a held key does not count as another press.
    const bool repeated = (flags & (1L << 30)) != 0;
    if (key == VK_ESCAPE && mode == STATUS_BAR_BUSY) {
        if (!repeated) PostMessage(GetParent(bar), WMU_ABORT, 0, 0);
        return 0;
    }
    return DefWindowProcA(bar, message, key, flags);
}

// The face asked for, or the narrow sans serif that stands for it where the
// display has neither it nor a substitute of it.
const char* StatusFontFace() { return HasFontFace("Helv") ? "Helv" : "MS Sans Serif"; }

HFONT CreateStatusFontOfWidth(const char* face, int width) {
    return CreateFontA(12, width, 0, 0, 100, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS,
                       CLIP_CHARACTER_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

int TextWidth(HDC dc, const char* text) {
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, text, (int)std::strlen(text), &extent);
    return extent.cx;
}

// The status font for the face, tried on `screen`. A raster face is used at its own width: stretched to width 6 (as
// Wine does, where Windows keeps a bitmap face's own width) it no longer fits
// the fields made for it.
HFONT CreateStatusFontOn(HDC screen, const char* face) {
    HFONT font = CreateStatusFontOfWidth(face, 6);
    TEXTMETRICA metrics;
    bool raster = false;
    {
        // The inner block deselects the font before DeleteObject below, since a font still
        // selected into a device context cannot be deleted properly.
        SelectedObject selected(screen, font);
        // TMPF_VECTOR is set for vector and TrueType fonts, so its absence marks a raster face. If
        // the metrics cannot be read, the font of width 6 is kept.
        raster = GetTextMetricsA(screen, &metrics) && !(metrics.tmPitchAndFamily & TMPF_VECTOR);
    }
    if (!raster) return font;
    DeleteObject(font);
    // Width 0 leaves the choice of width to the font mapper.
    return CreateStatusFontOfWidth(face, 0);
}

}  // namespace

void CreateStatusFont() {
    const char* face = StatusFontFace();
    int characterHeight = 12;
    StatusTextWidths widths = {0, 0, 0};
    WindowDC screen(nullptr);
    // Without a screen to measure on, the height stays at 12 and the widths at 0, which gives the
    // standard layout.
    if (!screen.get()) {
        App.statusFont = CreateStatusFontOfWidth(face, 6);
    } else {
        App.statusFont = CreateStatusFontOn(screen.get(), face);
        SelectedObject font(screen.get(), App.statusFont);
        TEXTMETRICA metrics;
        if (GetTextMetricsA(screen.get(), &metrics)) characterHeight = metrics.tmHeight;
        widths = {TextWidth(screen.get(), WIDEST_IMAGE_TEXT), TextWidth(screen.get(), WIDEST_ALBUM_MEMORY_TEXT),
                  TextWidth(screen.get(), WIDEST_FREE_MEMORY_TEXT)};
        // The guard restores the font before the DC goes back.
    }
    fields = LayOutStatusFields(widths);
    // A font 13 high gives a text area ending at 18 and a bar 20 high, which leaves room for the
    // panels' bottom line at y = 18.
    App.statusTextBottom = characterHeight + 5;
    App.statusBarHeight = characterHeight + 7;
}

// Worked example with widths of 260, 90 and 95: the image panel ends at 209 + 260 + 2 = 471
// instead of 450, so the shift is 21. The album text moves to 485, and the free-memory text to
// 583, the larger of 565 and 485 + 90 + 8. The memory panel ends at 680, the larger of 646 and 583
// + 95 + 2.
StatusFieldLayout LayOutStatusFields(const StatusTextWidths& widths) {
    const int imagePanelRight = std::max(IMAGE_PANEL_RIGHT, IMAGE_TEXT_LEFT + widths.image + STATUS_TEXT_MARGIN);
    // The memory panel keeps its place beside the image panel and at least its width.
    const int shift = imagePanelRight - IMAGE_PANEL_RIGHT;
    const int albumMemoryTextLeft = ALBUM_MEMORY_TEXT_LEFT + shift;
    const int freeMemoryTextLeft =
        std::max(FREE_MEMORY_TEXT_LEFT + shift, albumMemoryTextLeft + widths.albumMemory + MEMORY_TEXT_GAP);
    return StatusFieldLayout{
        .titlePanelLeft = TITLE_PANEL_LEFT,
        .titlePanelRight = TITLE_PANEL_RIGHT,
        .titleTextLeft = TITLE_TEXT_LEFT,
        .titleClearLeft = TITLE_CLEAR_LEFT,
        .imagePanelLeft = IMAGE_PANEL_LEFT,
        .imagePanelRight = imagePanelRight,
        .imageTextLeft = IMAGE_TEXT_LEFT,
        .imageClearLeft = IMAGE_CLEAR_LEFT,
        .memoryPanelLeft = MEMORY_PANEL_LEFT + shift,
        .memoryPanelRight =
            std::max(MEMORY_PANEL_RIGHT + shift, freeMemoryTextLeft + widths.freeMemory + STATUS_TEXT_MARGIN),
        .albumMemoryTextLeft = albumMemoryTextLeft,
        .albumMemoryTextRight = freeMemoryTextLeft + (ALBUM_MEMORY_TEXT_RIGHT - FREE_MEMORY_TEXT_LEFT),
        .freeMemoryTextLeft = freeMemoryTextLeft,
    };
}

const StatusFieldLayout& StatusFields() { return fields; }

// Does not repaint by itself. After a change to busy mode the first progress message redraws the
// whole bar, because the progress is reset.
void SetStatusBarMode(StatusBarMode newMode) {
    mode = newMode;
    if (newMode == STATUS_BAR_BUSY) progress = PROGRESS_UNKNOWN;
}

StatusBarMode GetStatusBarMode() { return mode; }
WORD GetStatusBarProgress() { return progress; }

int ProgressBarEnd(int width, WORD percent) {
    // Unknown counts as 0, which gives an empty bar. At 50 percent on a bar 640 wide the end is
    // 365 + 270 * 50 / 100 = 500.
    const int p = percent == PROGRESS_UNKNOWN ? 0 : percent;
    return PROGRESS_LEFT + (width - PROGRESS_LEFT - PROGRESS_RIGHT_MARGIN) * p / 100;
}

extern "C" LRESULT CALLBACK STATUSBARPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The mode outlives the window, so a new bar must not inherit an old one.
        mode = STATUS_BAR_NORMAL;
        return 0;
    case WM_PAINT:
        PaintStatusBar(window);
        return 0;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        PaintStatusBar(window);
        return 0;
    // DrawBackground covers the whole client area, so erasing first in the class colour would only
    // cause flicker.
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
    case SBM_SETMODE:
        SetStatusBarMode((StatusBarMode)wParam);
        return 0;
    case WM_KEYDOWN:
        return PostAbortOnEscape(window, message, wParam, lParam);
    case WM_DESTROY:
        // The bar frees the font that CreateStatusFont made; clearing the handle keeps it from
        // being used or deleted again.
        if (App.statusFont) DeleteObject(App.statusFont);
        App.statusFont = nullptr;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
