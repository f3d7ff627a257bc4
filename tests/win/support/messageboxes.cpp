#include "support/messageboxes.h"

namespace testsupport {

namespace {

// The box's icon is its one static control of the icon kind (its id differs
// between systems).
BOOL CALLBACK FindIconControl(HWND control, LPARAM found) {
    char className[32] = {};
    GetClassNameA(control, className, sizeof(className));
    if (lstrcmpiA(className, "Static") == 0 && (GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HWND*>(found) = control;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool IsDialogWindow(HWND window) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof(className));
    return lstrcmpA(className, "#32770") == 0;
}

ShownBox ReadMessageBox(HWND box) {
    ShownBox shown;
    char text[1024] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    shown.text = text;
    char caption[256] = {};
    GetWindowTextA(box, caption, sizeof(caption));
    shown.caption = caption;
    shown.topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    HWND iconControl = nullptr;
    EnumChildWindows(box, FindIconControl, reinterpret_cast<LPARAM>(&iconControl));
    if (iconControl) shown.icon = reinterpret_cast<HICON>(SendMessageA(iconControl, STM_GETICON, 0, 0));
    return shown;
}

bool ShowsSystemIcon(const ShownBox& box, LPCSTR iconName) {
    return box.icon != nullptr && box.icon == LoadIcon(nullptr, iconName);
}

}  // namespace testsupport
