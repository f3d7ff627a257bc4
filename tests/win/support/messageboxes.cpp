/*
 * Hooks on the current thread notice dialogs coming up and pass them along a linked list of
 * handlers, starting with the newest. A dialog that becomes active is offered at once, unless its
 * WM_INITDIALOG is still running; then it is noted and offered when that message returns. Offer
 * filters out repeats, and HandOver walks the list until a Take returns true. Everything shares
 * `hooks`, which is filled when the first handler is made and cleared when the outermost goes, so
 * handlers must be destroyed in the reverse order of their creation.
 */
#include "support/messageboxes.h"

#include <set>

namespace testsupport {

// Offers a dialog to the handlers, innermost first; true when one took it.
bool HandOver(HWND dialog);

namespace {

// The box's icon is its one static control of the icon kind (its id differs
// between systems).
BOOL CALLBACK FindIconControl(HWND control, LPARAM found) {
    char className[32] = {};
    GetClassNameA(control, className, sizeof(className));
    // The static's type is a number in the low style bits, not a set of flags, so it is masked and
    // compared whole. SS_ICON is 3; testing its bits alone would also match SS_CENTER, which is 1.
    if (lstrcmpiA(className, "Static") == 0 && (GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HWND*>(found) = control;
        return FALSE;
    }
    return TRUE;
}

// What the hooks know while any handler lives.
struct HookState {
    DialogHandler* innermost = nullptr;
    HHOOK activation = nullptr;    // WH_CBT: dialogs becoming active
    HHOOK messages = nullptr;      // WH_CALLWNDPROC: WM_INITDIALOG begins
    HHOOK messagesDone = nullptr;  // WH_CALLWNDPROCRET: WM_INITDIALOG returned, windows destroyed
    std::set<HWND> initialising;   // inside their WM_INITDIALOG
    std::set<HWND> activatedEarly; // activated while initialising
    HWND lastHandedOver = nullptr;
} hooks;

// Marked before it is handed over, so that a step that activates its own
// dialog again is not handed the same dialog a second time.
void Offer(HWND dialog) {
    if (dialog == hooks.lastHandedOver) return;  // active again: no new dialog
    const HWND before = hooks.lastHandedOver;
    hooks.lastHandedOver = dialog;
    // When no handler takes the dialog the earlier mark comes back, so its next activation offers
    // it again.
    if (!HandOver(dialog)) hooks.lastHandedOver = before;
}

// The result of the next hook is returned because a nonzero value here would stop the activation.
LRESULT CALLBACK WatchActivation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (IsDialogWindow(window)) {
            if (hooks.initialising.count(window)) hooks.activatedEarly.insert(window);
            else Offer(window);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs before the window procedure gets the message, so the mark is already there if the procedure
// activates the dialog.
LRESULT CALLBACK WatchInitialisation(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_INITDIALOG && IsDialogWindow(message->hwnd))
        hooks.initialising.insert(message->hwnd);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK WatchInitialised(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_INITDIALOG) {
        // Cleared before the offer: an activation caused by a handler then goes to Offer, which
        // ignores it as a repeat, instead of being noted as early again.
        hooks.initialising.erase(message->hwnd);
        // The erase gives 1 only if the dialog was activated early; with 0 it is left to
        // WatchActivation.
        if (hooks.activatedEarly.erase(message->hwnd)) Offer(message->hwnd);
    } else if (code == HC_ACTION && message->message == WM_NCDESTROY) {
        hooks.initialising.erase(message->hwnd);
        hooks.activatedEarly.erase(message->hwnd);
        // Windows can reuse a handle, so a later dialog with the same value must not pass for this
        // one.
        if (message->hwnd == hooks.lastHandedOver) hooks.lastHandedOver = nullptr;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void InstallHooks() {
    const DWORD thread = GetCurrentThreadId();
    hooks.activation = SetWindowsHookExA(WH_CBT, WatchActivation, nullptr, thread);
    hooks.messages = SetWindowsHookExA(WH_CALLWNDPROC, WatchInitialisation, nullptr, thread);
    hooks.messagesDone = SetWindowsHookExA(WH_CALLWNDPROCRET, WatchInitialised, nullptr, thread);
}

void RemoveHooks() {
    UnhookWindowsHookEx(hooks.activation);
    UnhookWindowsHookEx(hooks.messages);
    UnhookWindowsHookEx(hooks.messagesDone);
    hooks = HookState{};
}

// Posted, not sent, so that the hook returns before the dialog handles the answer. IDNO is 7 and
// BN_CLICKED 0, which makes wParam 7.
void PostAnswer(HWND dialog, int answer) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0); }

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
    // System icons are shared, so equal handles mean the same icon. The null test keeps a box
    // without an icon from matching a failed load.
    return box.icon != nullptr && box.icon == LoadIcon(nullptr, iconName);
}

bool HandOver(HWND dialog) {
    for (DialogHandler* handler = hooks.innermost; handler; handler = handler->outer_)
        if (handler->Take(dialog)) return true;
    return false;
}

DialogHandler::DialogHandler() : outer_(hooks.innermost) {
    // Only a handler with none outside it installs the hooks; nested ones reuse them.
    if (!outer_) InstallHooks();
    hooks.innermost = this;
}

DialogHandler::~DialogHandler() {
    hooks.innermost = outer_;
    if (!outer_) RemoveHooks();
}

DialogAnswerer::DialogAnswerer(int answerWith) : answer(answerWith) {}

bool DialogAnswerer::Take(HWND dialog) {
    // Read before the answer is posted, while the box still exists.
    boxes.push_back(ReadMessageBox(dialog));
    PostAnswer(dialog, answer);
    return true;
}

DialogScript::DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {}

bool DialogScript::Take(HWND dialog) {
    if (next_ == steps_.size()) return false;
    char caption[128] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    captions.push_back(caption);
    // The index moves on before the step runs, so a dialog opened inside step 0 gets step 1.
    const int answer = steps_[next_++](dialog);
    if (answer) PostAnswer(dialog, answer);
    return true;
}

}  // namespace testsupport
