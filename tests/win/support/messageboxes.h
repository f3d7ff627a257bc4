// Reading a message box as the user sees it, for tests that answer boxes from
// a hook: its text, caption, icon and whether it stays on top.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

struct ShownBox {
    std::string text;
    std::string caption;
    HICON icon = nullptr;   // the icon the box shows, or 0
    bool topmost = false;   // system-modal boxes stay on top of every window
};

// True for the dialog class of message boxes (and of every dialog).
bool IsDialogWindow(HWND window);

// Reads a message box once its controls are filled.
ShownBox ReadMessageBox(HWND box);

// True when the box shows the system icon `iconName` (IDI_INFORMATION, ...).
bool ShowsSystemIcon(const ShownBox& box, LPCSTR iconName);

}  // namespace testsupport
