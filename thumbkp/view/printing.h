// Album printing and image printing: the print dialogs and their hooks, the
// abort procedures, the album's pages of cells and an image on one page.
#pragma once

#include "platform/platform.h"

#include <commdlg.h>

#include "thumbkp/base/errorcode.h"
#include "thumbkp/formats/image.h"

// ---- the print dialogs (printdialogs.cpp) -----------------------------------
extern "C" UINT_PTR CALLBACK PRINTALBUMDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" UINT_PTR CALLBACK PRINTERSETUPDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" UINT_PTR CALLBACK PRINTDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The extended errors of the print dialog after which it is shown again
// without the saved printer settings.
constexpr DWORD PRINT_DIALOG_PRINTER_NOT_FOUND = 4107;
constexpr DWORD PRINT_DIALOG_DEFAULT_DIFFERENT = 4108;

// Shows the print dialog with the saved printer settings (App.printerDevMode
// and printerDevNames). When it fails with 4107, or with 4108 when
// `retryDefaultDifferent` is set, the saved settings are freed and it is shown
// again. The settings it returns become the saved ones (both or none).
// Returns whether the user confirmed; *extendedError is the dialog's
// extended error (0 when the user cancelled).
bool ShowPrintDialog(PRINTDLGA* dialog, bool retryDefaultDifferent, DWORD* extendedError);

// The dialog call and its extended-error call, replaceable by tests (0
// restores the platform's).
typedef BOOL(WINAPI* PrintDialogCall)(LPPRINTDLGA dialog);
typedef DWORD(WINAPI* PrintDialogErrorCall)();
void SetPrintDialogCalls(PrintDialogCall show, PrintDialogErrorCall extendedError);

// Frees the saved printer settings.
void FreeSavedPrinterSettings();

// The Printer Setup command: the print dialog in setup mode.
void PrinterSetup(HWND owner, HINSTANCE instance);

// ---- album printing (printalbum.cpp) ----------------------------------------
extern "C" BOOL CALLBACK PRINTALBUMABORTPROC(HDC dc, int code);

// Prints the album as pages of cells (thumbnails or the image files, as
// [Album] PrintAlbumUsing says). 0; 100 stopped without an error; 903-910;
// 102 and reading errors from the cells.
ErrorCode PrintAlbum(HWND progressWindow, HINSTANCE instance, HPALETTE palette, const char* albumFileName);

// Draws album entry `index` into the cell at (left, top), cellWidth x cellHeight.
ErrorCode DrawAlbumCell(HDC dc, HWND progressWindow, bool thumbnails, DWORD index, LONG left, LONG top,
                        LONG cellWidth, LONG cellHeight);

// ---- image printing (printimage.cpp) ----------------------------------------
extern "C" BOOL CALLBACK PRINTDIBABORTPROC(HDC dc, int code);

// Shows the print dialog and prints the image on one page, 640 image pixels
// to the page width.
ErrorCode PrintImage(HWND progressWindow, HINSTANCE instance, ImageHandle image, HPALETTE palette,
                     const char* fileName);

// Prints the image into the rectangle top, left, width, height (hundredths of
// an inch) of one page of its own document, with an optional line of text.
ErrorCode PrintDib(HWND progressWindow, HINSTANCE instance, HDC dc, ImageHandle image, HPALETTE palette,
                   const char* documentName, LONG top, LONG left, LONG width, LONG height, bool withText,
                   const char* text, int textX, int textY);

// What a banding printer answers about its bands. The escapes BANDINFO
// exchanges, laid out as the drivers take them.
struct PrinterBandInfo {
    BOOL graphics;
    BOOL text;
    RECT graphicsRectangle;
};

// Where PrintDib's bands come from: the printer's own escapes, or a script
// in tests.
class BandSource {
public:
    virtual ~BandSource() = default;
    virtual int RasterCapabilities(HDC dc) = 0;
    // The NEXTBAND escape: its result; an empty rectangle ends the page.
    virtual int NextBand(HDC dc, RECT* band) = 0;
    // The BANDINFO escape: > 0 when answered, otherwise not supported.
    virtual int BandInfo(HDC dc, const PrinterBandInfo* request, PrinterBandInfo* answer) = 0;
};
// 0 restores the printer's own escapes.
void UseBandSource(BandSource* source);
