// Album printing: pages of one-inch cells, each the entry's thumbnail or its
// image file, with the file name below it, the album title at the top and
// the page number at the bottom.
#include <cstdio>
#include <cstring>
#include <string>

#include "thumbkp/album/album.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/view/printgeometry.h"
#include "thumbkp/view/printing.h"

namespace {

// PrintAlbum runs the whole job: it shows the print dialog, works out the page grid and the range
// of entries, starts the document and hands each page to PrintAlbumPage, which draws cell by cell
// through DrawAlbumCell. The entry position and the count printed go by reference, so a page
// continues where the one before stopped. AlbumPrintJob takes over the device context after the
// dialog, and its destructor tidies up on each return from there. Cancelling travels through this
// flag: the abort procedure sets it, the page loop reads it after each cell, and PrintAlbum clears
// it before installing the procedure.
bool albumPrintAborted = false;

const char* const PRINTING_PREFIX = "Printing - ";

// A started document and what goes with it: on any way out before Finish,
// the document is aborted, the font deselected and deleted, the device
// context deleted and busy mode left.
class AlbumPrintJob {
public:
    explicit AlbumPrintJob(HDC dc) : dc_(dc) {}
    // The order matters: the document is aborted while its device context still exists, and the
    // font leaves the context before it is deleted, since GDI objects must not be deleted while
    // selected.
    ~AlbumPrintJob() {
        if (started_) AbortDoc(dc_);
        DeselectFont();
        if (font_) DeleteObject(font_);
        DeleteDC(dc_);
        if (busy_) EndBusy();
    }
    AlbumPrintJob(const AlbumPrintJob&) = delete;
    AlbumPrintJob& operator=(const AlbumPrintJob&) = delete;

    HDC dc() const { return dc_; }
    void EnterBusy() {
        BeginBusy();
        busy_ = true;
    }
    // Called once StartDocA has succeeded; Finished follows a successful EndDoc, so a failed
    // EndDoc still leads to AbortDoc.
    void Started() { started_ = true; }
    void Finished() { started_ = false; }
    bool CreateTextFont(LONG dpiY) {
        // The negative height asks for a character height of 10 points: at 300 dpi, 10 * 300 / 72
        // rounds to 42 device pixels.
        font_ = CreateFontA(-MulDiv(10, dpiY, 72), 0, 0, 0, 400, FALSE, FALSE, FALSE, 0, OUT_TT_PRECIS,
                            CLIP_TT_ALWAYS, PROOF_QUALITY, 0, "Helv");
        return font_ != nullptr;
    }
    void SelectFont() {
        // A second call without DeselectFont between does nothing; otherwise oldFont_ would become
        // font_ itself and the original could not be put back.
        if (font_ && !oldFont_) oldFont_ = SelectObject(dc_, font_);
    }
    void DeselectFont() {
        if (oldFont_) SelectObject(dc_, oldFont_);
        oldFont_ = nullptr;
    }

private:
    HDC dc_;
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
    bool started_ = false;
    bool busy_ = false;
};

// The text centred on x at y.
void TextCentred(HDC dc, LONG centreX, LONG y, const std::string& text) {
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str(), (int)text.size(), &size);
    TextOutA(dc, centreX - size.cx / 2, y, text.c_str(), (int)text.size());
}

std::string EntryFileName(DWORD index) {
    AlbumEntry entry;
    // An entry that cannot be read gives an empty name, so its cell has no caption and the page
    // goes on.
    if (!ReadAlbumEntry(index, &entry)) return std::string();
    // Ends the path inside its array whatever the record holds, before it is read as a string.
    entry.path[ALBUM_PATH_SIZE - 1] = '\0';
    return entry.path + FileNameOffset(entry.path);
}

// Both abort results become ERR_ABORTED, the code that a cancelled dialog also gives.
ErrorCode EndPageCode(int result) {
    switch (result) {
    case SP_OUTOFDISK: return ERR_PRINT_DISK_SPACE;
    case SP_ERROR: return ERR_PRINT_GENERAL;
    case SP_OUTOFMEMORY: return ERR_PRINT_SPOOL_MEMORY;
    case SP_APPABORT:
    case SP_USERABORT: return ERR_ABORTED;
    default: return ERR_PRINT_GENERAL;  // a failure is never passed on as success
    }
}

// Leaves from and to at 0 unless a page range was chosen; ComputeAlbumPrintRange takes 0 and 0 as
// the whole album. On ERR_NONE the caller owns dialog->hDC.
ErrorCode ShowAlbumPrintDialog(HINSTANCE instance, PRINTDLGA* dialog, DWORD* from, DWORD* to) {
    *from = *to = 0;
    dialog->lStructSize = sizeof *dialog;
    dialog->hwndOwner = App.mainWindow;
    dialog->hInstance = instance;
    dialog->Flags = PD_RETURNDC | PD_NOSELECTION | PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_ENABLEPRINTTEMPLATE |
                    PD_USEDEVMODECOPIES | PD_HIDEPRINTTOFILE;
    dialog->nFromPage = 1;
    dialog->nToPage = 9999;
    dialog->nMinPage = 1;
    dialog->nMaxPage = 10000;
    dialog->lpPrintTemplateName = "PRINTALB";
    dialog->lpfnPrintHook = PRINTALBUMDLGHOOK;
    dialog->lpfnSetupHook = PRINTERSETUPDLGHOOK;
    DWORD error;
    if (!ShowPrintDialog(dialog, false, &error)) {
        if (dialog->hDC) DeleteDC(dialog->hDC);
        // No extended error means that the user cancelled, not that the dialog failed.
        return error == 0 ? ERR_ABORTED : ERR_PRINT_DIALOG;
    }
    if (dialog->Flags & PD_PAGENUMS) {
        *from = dialog->nFromPage;
        *to = dialog->nToPage;
    }
    return dialog->hDC ? ERR_NONE : ERR_PRINT_DC;
}

// Prints one page: the header, the cells of the entries first.. (at most
// one page of them, `printed` counting on over the whole print), the names
// under the cells and the page number.
ErrorCode PrintAlbumPage(AlbumPrintJob& job, HWND progressWindow, bool thumbnails, const PageMetrics& page,
                         const AlbumPageGeometry& geometry, DWORD pageNumber, const std::string& header,
                         DWORD& next, DWORD end, DWORD& printed, DWORD toPrint, const char* albumFileName) {
    HDC dc = job.dc();
    if (StartPage(dc) <= 0) return ERR_PRINT_GENERAL;
    job.SelectFont();
    TextCentred(dc, page.width / 2, 0, header);
    // Both loops also stop at end, so the last page may finish with a partly filled row.
    for (LONG row = 0; row < geometry.rows && next < end; ++row) {
        const DWORD rowFirst = next;
        for (LONG column = 0; column < geometry.columns && next < end; ++column, ++next) {
            const POINT corner = AlbumCellCorner(geometry, column, row);
            RETURN_IF_FAILED(DrawAlbumCell(dc, progressWindow, thumbnails, next, corner.x, corner.y,
                                           geometry.cellWidth, geometry.cellHeight));
            ++printed;
            if (!thumbnails) {
                // DrawAlbumCell has put "Reading - " and the image's name in the operation text,
                // so the printing text is set again.
                SetOperationText(PRINTING_PREFIX, albumFileName);
                if (progressWindow) SendMessageA(progressWindow, SBM_PROGRESS, 0, 0);
            }
            WPARAM percent = ProgressPercent(printed, toPrint);
            if (percent < 1) percent = 1;
            if (progressWindow) SendMessageA(progressWindow, SBM_PROGRESS, percent, 0);
            // Called by hand to pump messages once per cell. The flag is tested rather than the
            // result because GDI may have called the procedure too, during the drawing.
            PRINTALBUMABORTPROC(dc, 0);
            if (albumPrintAborted) return ERR_ABORTED;
        }
        // The names go under the cells once the row is drawn.
        for (DWORD index = rowFirst; index < next; ++index) {
            const LONG column = (LONG)(index - rowFirst);
            const POINT corner = AlbumCellCorner(geometry, column, row);
            const std::string name = EntryFileName(index);
            SIZE size = {};
            GetTextExtentPoint32A(dc, name.c_str(), (int)name.size(), &size);
            // The cell's bottom edge is (row + 1) * (cellHeight + gapY), and the name starts 4
            // device pixels below it: at 300 dpi the first row ends at 450 and its names start at
            // 454.
            TextOutA(dc, corner.x + geometry.cellWidth / 2 - size.cx / 2,
                     (row + 1) * (geometry.cellHeight + geometry.gapY) + 4, name.c_str(), (int)name.size());
        }
    }
    char pageText[32];
    std::snprintf(pageText, sizeof pageText, "Page %u", (unsigned)pageNumber);
    TextCentred(dc, page.width / 2, page.height - geometry.cellHeight / 2, pageText);
    job.DeselectFont();
    const int ended = EndPage(dc);
    return ended < 0 ? EndPageCode(ended) : (ErrorCode)ERR_NONE;
}

}  // namespace

extern "C" BOOL CALLBACK PRINTALBUMABORTPROC(HDC dc, int code) {
    if (PumpMessages() == ERR_NONE) return TRUE;
    albumPrintAborted = true;
    return FALSE;
}

ErrorCode PrintAlbum(HWND progressWindow, HINSTANCE instance, HPALETTE palette, const char* albumFileName) {
    PRINTDLGA dialog = {};
    DWORD from, to;
    RETURN_IF_FAILED(ShowAlbumPrintDialog(instance, &dialog, &from, &to));
    AlbumPrintJob job(dialog.hDC);
    HDC dc = job.dc();

    // Read after the dialog because its hook stores the Print Using choice at once. Any value but
    // IDC_PRINT_USING_FILES means thumbnails.
    const bool thumbnails = ReadSettingInt(SETTING_ALBUM_PRINT_ALBUM_USING) != IDC_PRINT_USING_FILES;
    if (GetDeviceCaps(dc, RASTERCAPS) == 0) return ERR_PRINT_NO_GRAPHICS;
    const PageMetrics page = {GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX),
                              GetDeviceCaps(dc, LOGPIXELSY)};
    AlbumPageGeometry geometry;
    RETURN_IF_FAILED(ComputeAlbumPage(page, theAlbum.count, &geometry));

    SetOperationText(PRINTING_PREFIX, albumFileName);
    job.EnterBusy();
    // Cleared before the procedure is installed, or a cancelled earlier print would stop this one.
    albumPrintAborted = false;
    if (SetAbortProc(dc, PRINTALBUMABORTPROC) <= 0) return ERR_PRINT_ABORT_PROC;
    RECT bounds = {0, 0, page.width, page.height};
    Escape(dc, SET_BOUNDS, sizeof bounds, reinterpret_cast<LPCSTR>(&bounds), nullptr);
    DOCINFOA document = {};
    document.cbSize = sizeof document;
    document.lpszDocName = albumFileName;
    if (StartDocA(dc, &document) <= 0) return albumPrintAborted ? ERR_ABORTED : ERR_PRINT_GENERAL;
    job.Started();
    // The palette stays the caller's; it is selected here but not deleted.
    if (palette) {
        SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    // The abort procedure may have run during StartDocA even though that succeeded.
    if (albumPrintAborted) return ERR_ABORTED;

    AlbumPrintRange range;
    // On a page of 2400 by 3150 pixels at 300 dpi, 5 columns and 6 rows make 30 cells. For 70
    // entries and page 3 alone, firstEntry is 60 and entryCount is 10, so end is 70.
    RETURN_IF_FAILED(ComputeAlbumPrintRange(geometry, theAlbum.count, from, to, &range));
    if (!job.CreateTextFont(page.dpiY)) return ERR_PRINT_GENERAL;

    // The length is bounded by the array, so a title that fills it needs no terminator.
    const std::string title(theAlbum.title, strnlen(theAlbum.title, sizeof theAlbum.title));
    const std::string header = title + " (" + albumFileName + ")";
    DWORD next = range.firstEntry;
    const DWORD end = range.firstEntry + range.entryCount;
    DWORD printed = 0;
    for (DWORD number = range.firstPage; number <= range.lastPage && next < end; ++number) {
        RETURN_IF_FAILED(PrintAlbumPage(job, progressWindow, thumbnails, page, geometry, number, header, next, end,
                                        printed, range.entryCount, albumFileName));
    }
    if (EndDoc(dc) <= 0) return ERR_PRINT_GENERAL;
    job.Finished();
    if (progressWindow) SendMessageA(progressWindow, SBM_PROGRESS, 100, 0);
    return ERR_NONE;
}

ErrorCode DrawAlbumCell(HDC dc, HWND progressWindow, bool thumbnails, DWORD index, LONG left, LONG top,
                        LONG cellWidth, LONG cellHeight) {
    if (thumbnails) {
        MemOwner block(MemAlloc(MEM_FLAGS, THUMBNAIL_SLOT_SIZE));
        if (!block) return ERR_OUT_OF_MEMORY;
        RETURN_IF_FAILED(GetThumbnail(block.get(), index));
        MemLockGuard lock(block.get());
        if (!lock) return ERR_OUT_OF_MEMORY;
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colors[256];
        } info = {};
        info.header = *lock.as<BITMAPINFOHEADER>();
        // Zero means a full table for the bit depth, so 8-bit pixels can use all 256 colours
        // copied below.
        info.header.biClrUsed = 0;
        std::memcpy(info.colors, ColorCubePalette(), sizeof info.colors);
        const LONG width = info.header.biWidth, height = info.header.biHeight;
        // A thumbnail with sizes outside the slot leaves its cell blank without ending the print.
        if (width <= 0 || height <= 0 || width > (LONG)THUMBNAIL_SIDE || height > (LONG)THUMBNAIL_SIDE) return ERR_NONE;
        // A side of 80 pixels fills the cell: 60 by 40 in a 300 by 300 cell becomes 225 by 150, at
        // left 37 and top 75.
        const CellPlacement place = PlaceThumbnail(width, height, cellWidth, cellHeight);
        StretchDIBits(dc, left + place.left, top + place.top, place.width, place.height, 0, 0, width, height,
                      lock.as<BYTE>() + sizeof(BITMAPINFOHEADER), reinterpret_cast<BITMAPINFO*>(&info),
                      DIB_RGB_COLORS, SRCCOPY);
        return ERR_NONE;
    }

    AlbumEntry entry;
    if (!ReadAlbumEntry(index, &entry)) return ERR_BAD_ARGUMENT;
    entry.path[ALBUM_PATH_SIZE - 1] = '\0';
    if (CheckDisk(App.mainWindow, entry.path, index) != 0) return ERR_ABORTED;
    SetOperationText("Reading - ", entry.path + FileNameOffset(entry.path));
    if (progressWindow) SendMessageA(progressWindow, SBM_PROGRESS, 0, 0);
    ImageHandle read = nullptr;
    const ErrorCode result = ReadImage(entry.path, &read, GetReadTypeOfPath(entry.path), progressWindow, 3, FALSE);
    // Takes the handle before the result is tested, so a picture returned along with an error has
    // an owner too.
    MemOwner image(read);
    if (result != ERR_NONE) {
        ShowErrorCode(result);
        // Only an abort ends the print; after other errors the cell shows whatever picture was
        // read, or stays blank.
        if (result == ERR_ABORTED) return ERR_ABORTED;
    }
    if (!image) return ERR_NONE;
    MemLockGuard lock(image.get());
    if (!lock) return ERR_OUT_OF_MEMORY;
    const BITMAPINFOHEADER* header = ImageHeader(lock.get());
    // Images are shrunk to fit but not enlarged: 1200 by 600 in a 300 by 300 cell becomes 300 by
    // 150, while 100 by 50 keeps its size.
    const CellPlacement place = PlaceCellImage(header->biWidth, header->biHeight, cellWidth, cellHeight);
    StretchDIBits(dc, left + place.left, top + place.top, place.width, place.height, 0, 0, header->biWidth,
                  header->biHeight, ImageBits(lock.get()), reinterpret_cast<const BITMAPINFO*>(header),
                  DIB_RGB_COLORS, SRCCOPY);
    return ERR_NONE;
}
