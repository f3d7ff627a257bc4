// The "PCD Size" dialog: five radio buttons, the one last chosen remembered.
#include "thumbkp/formats/pcdsizedialog.h"

#include "thumbkp/resources/resource.h"

namespace {

// The button last chosen, for the whole run; and the choice it gave.
int rememberedButton = IDC_PCD_BASE;
// Set only when OK closes the dialog; RunPcdSizeDialog reads it after the modal call returns.
int chosenResolution = 0;

}  // namespace

INT_PTR CALLBACK PCDSIZEDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CheckRadioButton(dialog, IDC_PCD_BASE_16, IDC_PCD_16BASE, rememberedButton);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id >= IDC_PCD_BASE_16 && id <= IDC_PCD_16BASE) {
            CheckRadioButton(dialog, IDC_PCD_BASE_16, IDC_PCD_16BASE, id);
            // Stored at the click, not at OK, so a cancelled dialog still changes the button
            // preselected next time.
            rememberedButton = id;
            return TRUE;
        }
        if (id == IDOK) {
            // Needs the button ids consecutive in order of resolution: the id two above
            // IDC_PCD_BASE_16 gives 3, PCD_CHOICE_BASE.
            chosenResolution = rememberedButton - IDC_PCD_BASE_16 + 1;
            EndDialog(dialog, PCD_DIALOG_CHOSEN);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, PCD_DIALOG_CANCELLED);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

INT_PTR RunPcdSizeDialog(HWND owner, HINSTANCE instance, int* choice) {
    if (!instance || !FindResourceA(instance, "PCDsize", MAKEINTRESOURCEA(5) /* RT_DIALOG */))
        return PCD_DIALOG_CHOSEN;
    // A modal dialog disables its owner, so the top-level window is passed to block the whole
    // window, not one child.
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    const INT_PTR result = DialogBoxParamA(instance, "PCDsize", root, PCDSIZEDLG, 0);
    // DialogBoxParamA gives -1 when the dialog cannot be created; that too counts as cancelled and
    // leaves *choice alone.
    if (result != PCD_DIALOG_CHOSEN) return PCD_DIALOG_CANCELLED;
    *choice = chosenResolution;
    return PCD_DIALOG_CHOSEN;
}
