// Answering the message boxes and dialogs that the code under test opens on
// this thread, as a user would click them, and reading a box as the user
// sees it: its text, caption, icon and whether it stays on top.
//
// One hook serves every answerer. A dialog is handed to the innermost
// answerer once it is active with its controls filled (a system-modal box
// raises itself from its WM_INITDIALOG, before its text is set: it is handed
// over when that message returns). A dialog handed over that becomes active
// again without another dialog in between (a click in it) is not handed over
// again; one that returns after another dialog closed is.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ShownBox {
    std::string text;      // the message text (control 0xFFFF)
    std::string caption;
    HICON icon = nullptr;  // the icon the box shows, or 0
    bool topmost = false;  // system-modal boxes stay on top of every window
};

// True for the dialog class of message boxes (and of every dialog).
bool IsDialogWindow(HWND window);

// Reads a message box once its controls are filled.
ShownBox ReadMessageBox(HWND box);

// True when the box shows the system icon `iconName` (IDI_INFORMATION, ...).
bool ShowsSystemIcon(const ShownBox& box, LPCSTR iconName);

// Receives the dialogs of this thread while it lives; the innermost one
// first. Not copied: the hook keeps its address.
class DialogHandler {
public:
    DialogHandler();
    virtual ~DialogHandler();
    DialogHandler(const DialogHandler&) = delete;
    DialogHandler& operator=(const DialogHandler&) = delete;

    // Takes a dialog that came up; false passes it on to the handler made
    // before this one.
    virtual bool Take(HWND dialog) = 0;

private:
    friend bool HandOver(HWND dialog);
    DialogHandler* outer_;
};

// Answers every dialog with `answer` (a command id such as IDNO) and records
// each as shown.
class DialogAnswerer : public DialogHandler {
public:
    explicit DialogAnswerer(int answer);
    bool Take(HWND dialog) override;

    std::vector<ShownBox> boxes;
    int answer;
};

// Answers the dialogs in turn: each runs the next step with the dialog's
// handle. Steps return the command to post (IDOK, IDCANCEL, ...) or 0 to post
// nothing. Captions are recorded; a dialog with no step left goes on to the
// handlers made before.
class DialogScript : public DialogHandler {
public:
    using Step = std::function<int(HWND dialog)>;
    explicit DialogScript(std::vector<Step> steps);
    bool Take(HWND dialog) override;

    std::vector<std::string> captions;
    size_t Remaining() const { return steps_.size() - next_; }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
};

}  // namespace testsupport
