// What the album dialogs share: the 3-D look, closing a dialog that only
// shows something, ending on OK or Cancel with each dialog's results, and
// running a dialog so that its caller sees IDOK or IDCANCEL.
#pragma once

#include "platform/platform.h"
#include "platform/win32/ctl3d.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/windowservices.h"

inline void LookThreeD(HWND dialog) { Ctl3dSubclassDlg(dialog, 0xFFFF); }

// Dialogs that only show something close on any command.
inline INT_PTR CloseOnCommand(HWND dialog, UINT message) {
    if (message == WM_COMMAND) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// The results a dialog ends with on OK and on Cancel, and what each does first.
struct DialogEnding {
    INT_PTR okResult;
    INT_PTR cancelResult;
    void (*accept)(HWND dialog);  // takes the controls' values; may be 0
    void (*undo)(HWND dialog);    // puts back what the dialog changed; may be 0
};

// Handles IDOK and IDCANCEL of WM_COMMAND; FALSE for every other command.
inline INT_PTR EndOnOkOrCancel(HWND dialog, WPARAM wParam, const DialogEnding& ending) {
    switch (LOWORD(wParam)) {
    case IDOK:
        if (ending.accept) ending.accept(dialog);
        EndDialog(dialog, ending.okResult);
        return TRUE;
    case IDCANCEL:
        if (ending.undo) ending.undo(dialog);
        EndDialog(dialog, ending.cancelResult);
        return TRUE;
    }
    return FALSE;
}

// A dialog that only shows something: the 3-D look and `fill` at
// WM_INITDIALOG, closed by any command.
inline INT_PTR ShowingDialog(HWND dialog, UINT message, void (*fill)(HWND dialog)) {
    if (message == WM_INITDIALOG) {
        LookThreeD(dialog);
        fill(dialog);
        return TRUE;
    }
    return CloseOnCommand(dialog, message);
}

// A dialog that asks: the 3-D look and `fill` at WM_INITDIALOG, ended on OK
// or Cancel by `ending`.
inline INT_PTR AskingDialog(HWND dialog, UINT message, WPARAM wParam, void (*fill)(HWND dialog),
                            const DialogEnding& ending) {
    switch (message) {
    case WM_INITDIALOG:
        LookThreeD(dialog);
        fill(dialog);
        return TRUE;
    case WM_COMMAND:
        return EndOnOkOrCancel(dialog, wParam, ending);
    }
    return FALSE;
}

// Runs an asking dialog from the template `name`: IDOK when it ended with
// its OK result, IDCANCEL otherwise (Cancel, or the dialog failed to run).
inline INT_PTR RunChoiceDialog(HWND owner, const char* name, DLGPROC procedure, const DialogEnding& ending) {
    return RunDialog(owner, App.instance, name, procedure) == ending.okResult ? IDOK : IDCANCEL;
}
