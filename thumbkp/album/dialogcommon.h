// What the album dialogs share: the 3-D look, closing a dialog that only
// shows something, and ending on OK or Cancel with each dialog's results.
#pragma once

#include "platform/platform.h"
#include "platform/win32/ctl3d.h"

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
