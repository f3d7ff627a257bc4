// The print dialog in its print and set-up modes, its hooks, and the printer
// settings kept from one dialog to the next.
#include "thumbkp/view/printing.h"

#include "platform/win32/ctl3d.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/resources/resource.h"

namespace {

PrintDialogCall showPrintDialog = PrintDlgA;
PrintDialogErrorCall printDialogError = CommDlgExtendedError;

// The Print Using choice while the dialog is open.
int printAlbumUsing = IDC_PRINT_USING_THUMBNAILS;

int StoredPrintAlbumUsing() {
    const int value = ReadSettingInt(SETTING_ALBUM_PRINT_ALBUM_USING);
    return value == IDC_PRINT_USING_FILES ? IDC_PRINT_USING_FILES : IDC_PRINT_USING_THUMBNAILS;
}

// Takes the settings the dialog handed back: both handles, or neither.
void KeepPrinterSettings(PRINTDLGA* dialog) {
    if (dialog->hDevMode && dialog->hDevNames) {
        App.printerDevMode = dialog->hDevMode;
        App.printerDevNames = dialog->hDevNames;
        return;
    }
    if (dialog->hDevMode) GlobalFree(dialog->hDevMode);
    if (dialog->hDevNames) GlobalFree(dialog->hDevNames);
    App.printerDevMode = nullptr;
    App.printerDevNames = nullptr;
}

}  // namespace

void SetPrintDialogCalls(PrintDialogCall show, PrintDialogErrorCall extendedError) {
    showPrintDialog = show ? show : PrintDlgA;
    printDialogError = extendedError ? extendedError : CommDlgExtendedError;
}

void FreeSavedPrinterSettings() {
    if (App.printerDevMode) GlobalFree(App.printerDevMode);
    if (App.printerDevNames) GlobalFree(App.printerDevNames);
    App.printerDevMode = nullptr;
    App.printerDevNames = nullptr;
}

bool ShowPrintDialog(PRINTDLGA* dialog, bool retryDefaultDifferent, DWORD* extendedError) {
    *extendedError = 0;
    for (;;) {
        dialog->hDevMode = App.printerDevMode;
        dialog->hDevNames = App.printerDevNames;
        const BOOL confirmed = showPrintDialog(dialog);
        const DWORD error = confirmed ? 0 : printDialogError();
        const bool printerGone = error == PRINT_DIALOG_PRINTER_NOT_FOUND ||
                                 (retryDefaultDifferent && error == PRINT_DIALOG_DEFAULT_DIFFERENT);
        // A dialog that failed on the saved printer is shown once more
        // without it (then there is nothing left to free).
        if (printerGone && (App.printerDevMode || App.printerDevNames)) {
            // The dialog may have replaced the handles it was given.
            if (dialog->hDevMode != App.printerDevMode && dialog->hDevMode) GlobalFree(dialog->hDevMode);
            if (dialog->hDevNames != App.printerDevNames && dialog->hDevNames) GlobalFree(dialog->hDevNames);
            FreeSavedPrinterSettings();
            continue;
        }
        KeepPrinterSettings(dialog);
        *extendedError = error;
        return confirmed != FALSE;
    }
}

void PrinterSetup(HWND owner, HINSTANCE instance) {
    PRINTDLGA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = instance;
    dialog.Flags = PD_PRINTSETUP | PD_ENABLESETUPHOOK;
    dialog.lpfnSetupHook = PRINTERSETUPDLGHOOK;
    DWORD error;
    ShowPrintDialog(&dialog, true, &error);
    if (dialog.hDC) DeleteDC(dialog.hDC);
}

extern "C" UINT_PTR CALLBACK PRINTALBUMDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Ctl3dSubclassDlg(dialog, 0xFFFF);
        printAlbumUsing = StoredPrintAlbumUsing();
        CheckRadioButton(dialog, IDC_PRINT_USING_THUMBNAILS, IDC_PRINT_USING_FILES, printAlbumUsing);
        SetFocus(dialog);
        return TRUE;
    case WM_COMMAND: {
        const int control = LOWORD(wParam);
        // The choice is kept at once: it stays even when the dialog is cancelled.
        if ((control == IDC_PRINT_USING_THUMBNAILS || control == IDC_PRINT_USING_FILES) &&
            control != printAlbumUsing) {
            printAlbumUsing = control;
            WriteSettingInt(SETTING_ALBUM_PRINT_ALBUM_USING, control);
        }
        break;
    }
    }
    return FALSE;
}

extern "C" UINT_PTR CALLBACK PRINTERSETUPDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    Ctl3dSubclassDlg(dialog, 0xFFFF);
    return TRUE;
}

extern "C" UINT_PTR CALLBACK PRINTDLGHOOK(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    Ctl3dSubclassDlg(dialog, 0xFFFF);
    SetFocus(dialog);
    return TRUE;
}
