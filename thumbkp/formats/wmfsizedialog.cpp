// The "Meta Picture Import" dialog.
#include "thumbkp/formats/wmfsizedialog.h"

#include "thumbkp/resources/resource.h"

namespace {

constexpr int SMALLEST_SIZE = 5;
constexpr int UNKNOWN_SIZE = 100;

// The size shared with the dialog: set before it opens, read after it closes.
struct SharedSize {
    int width;
    int height;
    const char* name;
    double aspect;  // width / height, fixed when the dialog opens
} shared = {0, 0, nullptr, 1.0};

int AtLeastSmallest(int value) { return value < SMALLEST_SIZE ? SMALLEST_SIZE : value; }

// Empty or non-numeric text reads as 0, which the callers raise to 5. Larger numbers are capped at
// 32767 while still unsigned, so the cast to int cannot turn negative.
int FieldValue(HWND dialog, int id) {
    BOOL translated = FALSE;
    const UINT value = GetDlgItemInt(dialog, id, &translated, FALSE);
    return translated ? (int)(value > 32767 ? 32767 : value) : 0;
}

// The edit control sets its modify flag when the user types. Clearing it here makes each edit
// count once, so tabbing through an untouched field recalculates nothing.
bool FieldChanged(HWND dialog, int id) {
    HWND field = GetDlgItem(dialog, id);
    if (!SendMessage(field, EM_GETMODIFY, 0, 0)) return false;
    SendMessage(field, EM_SETMODIFY, FALSE, 0);
    return true;
}

BOOL OpenSizeDialog(HWND dialog) {
    // One side below 5 discards both. This also keeps a zero height out of the division below and
    // leaves the aspect above zero for LeaveWidthField.
    if (shared.width < SMALLEST_SIZE || shared.height < SMALLEST_SIZE) {
        shared.width = shared.height = UNKNOWN_SIZE;
        shared.aspect = 1.0;
        const char* text = shared.name ? shared.name : "";
        SetDlgItemTextA(dialog, IDC_WMF_ORIGINAL_WIDTH, text);
        SetDlgItemTextA(dialog, IDC_WMF_ORIGINAL_HEIGHT, text);
    } else {
        shared.aspect = (double)shared.width / shared.height;
        SetDlgItemInt(dialog, IDC_WMF_ORIGINAL_WIDTH, shared.width, FALSE);
        SetDlgItemInt(dialog, IDC_WMF_ORIGINAL_HEIGHT, shared.height, FALSE);
    }
    SetDlgItemInt(dialog, IDC_WMF_WIDTH, shared.width, FALSE);
    SetDlgItemInt(dialog, IDC_WMF_HEIGHT, shared.height, FALSE);
    SetFocus(GetDlgItem(dialog, IDC_WMF_WIDTH));
    return FALSE;  // the focus is set
}

// A new width keeps the aspect ratio in the height field.
void LeaveWidthField(HWND dialog) {
    if (!FieldChanged(dialog, IDC_WMF_WIDTH)) return;
    // Adding 0.5 rounds to nearest: opened at 200 × 100 the aspect is 2.0, so a width of 75 gives
    // 37.5 + 0.5 = 38. An empty width gives 0 and so a height of 5.
    const int height = AtLeastSmallest((int)(FieldValue(dialog, IDC_WMF_WIDTH) / shared.aspect + 0.5));
    SetDlgItemInt(dialog, IDC_WMF_HEIGHT, height, FALSE);
    shared.width = AtLeastSmallest(FieldValue(dialog, IDC_WMF_WIDTH));
    // Reading the height back from the field applies the 32767 cap, which the calculated value may
    // exceed when the aspect is very small.
    shared.height = AtLeastSmallest(FieldValue(dialog, IDC_WMF_HEIGHT));
}

// A new height leaves the width alone.
void LeaveHeightField(HWND dialog) {
    if (!FieldChanged(dialog, IDC_WMF_HEIGHT)) return;
    shared.height = AtLeastSmallest(FieldValue(dialog, IDC_WMF_HEIGHT));
}

// Ok and Cancel alike take the fields' values.
void CloseSizeDialog(HWND dialog, int button) {
    // Both fields are read again because pressing Enter closes the dialog without the edited field
    // losing focus, so its leave handler has not run.
    shared.width = AtLeastSmallest(FieldValue(dialog, IDC_WMF_WIDTH));
    shared.height = AtLeastSmallest(FieldValue(dialog, IDC_WMF_HEIGHT));
    EndDialog(dialog, button);
}

}  // namespace

INT_PTR CALLBACK WMFSIZEDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OpenSizeDialog(dialog);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_WMF_WIDTH:
            // Acting only on lost focus keeps the height from jumping at each digit typed.
            if (HIWORD(wParam) == EN_KILLFOCUS) LeaveWidthField(dialog);
            return TRUE;
        case IDC_WMF_HEIGHT:
            if (HIWORD(wParam) == EN_KILLFOCUS) LeaveHeightField(dialog);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            CloseSizeDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void RunMetafileSizeDialog(HWND owner, HINSTANCE instance, LONG* width, LONG* height, const char* name) {
    if (!instance || !FindResourceA(instance, "WMFsize", MAKEINTRESOURCEA(5) /* RT_DIALOG */)) return;
    // Zero or negative sizes pass through here and become 100 × 100 in OpenSizeDialog.
    shared.width = *width > 32767 ? 32767 : (int)*width;
    shared.height = *height > 32767 ? 32767 : (int)*height;
    shared.name = name;
    // The call is modal: it returns after EndDialog, when CloseSizeDialog has already stored the
    // final size in shared.
    DialogBoxParamA(instance, "WMFsize", owner ? GetAncestor(owner, GA_ROOT) : nullptr, WMFSIZEDLG, 0);
    *width = shared.width;
    *height = shared.height;
}
