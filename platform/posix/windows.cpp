// Windows without drawing: classes, window procedures, per-thread message
// queues, the focus and the message-box handler of the native build.
//
// A window handle is an opaque number that is never reused, so a handle kept
// after DestroyWindow is simply unknown from then on. Every call validates the
// handle; nothing is called while the table's lock is held, because window
// procedures create, destroy and post in turn.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/testhooks.h"

namespace {

// Set in every handle below the shifted window number, so the low four bits are always 8. No
// handle can therefore equal null, HWND_MESSAGE or the -1 that PeekMessage takes as a filter.
constexpr uintptr_t windowTag = 0x8;
// A GetMessage loop that keeps asking an empty queue, which nothing can fill
// in this build, would spin for ever; after this many answers of -1 in a row
// it is stopped with a message.
constexpr int emptyQueueLimit = 1000;

struct WindowClass {
    std::string name;
    WNDPROC procedure;
    HINSTANCE instance;
    int windowExtraBytes;
};

// What the table knows of one window. The procedure is copied from the class at creation, so
// calling a window needs no class lookup.
struct Window {
    // The lower-case key of the class, not its spelling at registration; UnregisterClassA compares
    // it with such a key directly.
    std::string className;
    WNDPROC procedure;
    HWND parent;
    // The creating thread, whose queue receives what any thread posts to this window.
    std::thread::id thread;
    LONG_PTR userData;
    std::vector<unsigned char> extraBytes;
    // Set before WM_DESTROY is sent, so a procedure that calls DestroyWindow again on the same
    // window gets FALSE instead of recursing.
    bool destroying;
};

// One thread's messages. The quit request is a flag beside the list, so repeated PostQuitMessage
// calls before it is fetched merge into one, with the last exit code.
struct Queue {
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
    int emptyAnswers = 0;
};

struct WindowSystem {
    // Guards the tables, queues and focus below. Code that calls a window procedure first copies
    // what it needs and lets go of the lock.
    std::recursive_mutex lock;
    std::map<std::string, WindowClass> classes;  // keyed by lower-case name
    std::map<uintptr_t, Window> windows;
    std::map<std::thread::id, Queue> queues;
    uintptr_t nextWindow = 1;
    ATOM nextAtom = 0xC000;
    HWND focus = nullptr;
};

// Built on first use, so it is ready even when another file's static initialiser calls in early.
WindowSystem& System() {
    static WindowSystem system;
    return system;
}

std::string LowerCase(const char* text) {
    std::string lower(text);
    // The cast matters: std::tolower is undefined for the negative values that a signed char gives
    // for letters above 127.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

// The pointer is good only while the lock is held, since DestroyWindow erases records. Adding
// other windows does not move it, because map entries stay in place.
Window* FindWindowRecord(WindowSystem& system, HWND hwnd) {
    if (!hwnd) return nullptr;
    auto found = system.windows.find(Key(hwnd));
    return found == system.windows.end() ? nullptr : &found->second;
}

// The procedure to call for hwnd, or null for a handle that is no window.
WNDPROC ProcedureOf(HWND hwnd) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    Window* window = FindWindowRecord(system, hwnd);
    return window ? window->procedure : nullptr;
}

// Climbs the parent links from candidate until it meets ancestor, runs out of parents or has taken
// 1000 steps. A null candidate gives false, so a thread message never matches a window filter.
bool IsSelfOrDescendant(WindowSystem& system, HWND candidate, HWND ancestor) {
    for (int depth = 0; candidate && depth < 1000; ++depth) {
        if (candidate == ancestor) return true;
        Window* window = FindWindowRecord(system, candidate);
        if (!window) return false;
        candidate = window->parent;
    }
    return false;
}

bool MatchesFilter(WindowSystem& system, const MSG& message, HWND hwnd, UINT filterMin, UINT filterMax) {
    // The handle -1 asks only for messages posted without a window.
    if (hwnd == reinterpret_cast<HWND>(intptr_t(-1))) {
        if (message.hwnd) return false;
    } else if (hwnd && !IsSelfOrDescendant(system, message.hwnd, hwnd)) {
        return false;
    }
    // A zero upper bound means no upper bound, as on the platform.
    const UINT upper = filterMax ? filterMax : ~0u;
    return message.message >= filterMin && message.message <= upper;
}

// Searches the queues of all threads, not just the window's own. Erasing from a deque invalidates
// its iterators, so the loop goes on from the one that erase returns.
void DropQueuedMessages(WindowSystem& system, HWND hwnd) {
    for (auto& entry : system.queues) {
        auto& posted = entry.second.posted;
        for (auto it = posted.begin(); it != posted.end();) {
            it = it->hwnd == hwnd ? posted.erase(it) : it + 1;
        }
    }
}

// Direct children only, in order of creation since handles grow. A copy is returned because
// destroying them changes the table being walked.
std::vector<HWND> ChildrenOf(WindowSystem& system, HWND parent) {
    std::vector<HWND> children;
    for (const auto& entry : system.windows)
        if (entry.second.parent == parent) children.push_back(reinterpret_cast<HWND>(entry.first));
    return children;
}

int DefaultMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    // Without anyone to answer, the choice that ends the operation.
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_RETRYCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

// Never null, because SetMessageBoxHandler puts the default in place of a null handler;
// MessageBoxA relies on this and calls it unchecked.
MessageBoxHandler currentMessageBoxHandler = DefaultMessageBox;

DWORD MessageTime() { return GetTickCount(); }

}  // namespace

// ---- classes ----------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpszClassName[0] || !wc->lpfnWndProc || wc->cbWndExtra < 0) return 0;
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    const std::string key = LowerCase(wc->lpszClassName);
    // Names differing only in case count as the same class, so registering "VIEW" after "View"
    // fails with 0.
    if (system.classes.count(key)) return 0;
    system.classes[key] = WindowClass{wc->lpszClassName, wc->lpfnWndProc, wc->hInstance, wc->cbWndExtra};
    return system.nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (!className) return FALSE;
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    const std::string key = LowerCase(className);
    auto found = system.classes.find(key);
    if (found == system.classes.end()) return FALSE;
    // A class whose windows still exist stays, as on the platform.
    for (const auto& entry : system.windows)
        if (entry.second.className == key) return FALSE;
    system.classes.erase(found);
    return TRUE;
}

// ---- windows ----------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!className) return nullptr;
    WindowSystem& system = System();
    HWND hwnd = nullptr;
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        const std::string key = LowerCase(className);
        auto found = system.classes.find(key);
        if (found == system.classes.end()) return nullptr;
        // Must come before the parent check, which would reject this special value as an unknown
        // window. The window is then stored as one without a parent.
        if (parent == HWND_MESSAGE) parent = nullptr;
        if (parent && !FindWindowRecord(system, parent)) return nullptr;
        // The first window gets (1 << 4) | 8 = 0x18, the next 0x28.
        hwnd = reinterpret_cast<HWND>((system.nextWindow++ << 4) | windowTag);
        procedure = found->second.procedure;
        // The record is in the table before WM_CREATE is sent, so the procedure can already store
        // user data, create children or post to its own handle.
        system.windows[Key(hwnd)] =
            Window{key, procedure, parent, std::this_thread::get_id(), 0,
                   std::vector<unsigned char>(static_cast<size_t>(found->second.windowExtraBytes)), false};
    }
    CREATESTRUCTA create = {param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                            windowName, className, exStyle};
    // A refusal still goes through DestroyWindow, so the procedure hears WM_DESTROY and children
    // it has made are removed. If it has destroyed the window itself, that call just returns
    // FALSE.
    if (procedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may have destroyed its own window while being created.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Works in three steps: mark the window under the lock, call procedures without it, then lock
// again to remove the record. The handle stays valid until the last step, so WM_DESTROY handlers
// can still read their window data.
BOOL DestroyWindow(HWND hwnd) {
    WindowSystem& system = System();
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        Window* window = FindWindowRecord(system, hwnd);
        if (!window || window->destroying) return FALSE;
        window->destroying = true;
        procedure = window->procedure;
    }
    // The window hears WM_DESTROY first, then its children are destroyed.
    procedure(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        // Gathered after WM_DESTROY, so children that the handler created are included and those
        // it destroyed are not.
        children = ChildrenOf(system, hwnd);
    }
    // A child may be gone by its turn if a sibling's procedure destroyed it; its handle is then
    // unknown and the call does nothing.
    for (HWND child : children) DestroyWindow(child);
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    // Done after all procedures have run, so messages they posted to this window are dropped too.
    // A PostQuitMessage from WM_DESTROY survives, because it is not in the list.
    DropQueuedMessages(system, hwnd);
    if (system.focus == hwnd) system.focus = nullptr;
    system.windows.erase(Key(hwnd));
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    return FindWindowRecord(system, hwnd) != nullptr;
}

HWND GetParent(HWND hwnd) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    Window* window = FindWindowRecord(system, hwnd);
    return window ? window->parent : nullptr;
}

// Returning 0 for WM_CREATE lets creation go on, so a procedure may pass that message here.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    Window* window = FindWindowRecord(system, hwnd);
    if (!window) return 0;
    if (index == GWLP_USERDATA) return window->userData;
    // The whole value must fit. With 16 extra bytes and 8-byte values, index 8 passes (8 + 8 <=
    // 16) and index 9 does not. A refused index reads as 0, just like a stored zero.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= window->extraBytes.size()) {
        LONG_PTR value;
        // Copied bytewise because an index need not be a multiple of the value's alignment.
        std::memcpy(&value, window->extraBytes.data() + index, sizeof value);
        return value;
    }
    return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    Window* window = FindWindowRecord(system, hwnd);
    if (!window) return 0;
    LONG_PTR previous = 0;
    if (index == GWLP_USERDATA) {
        previous = window->userData;
        window->userData = value;
    } else if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= window->extraBytes.size()) {
        std::memcpy(&previous, window->extraBytes.data() + index, sizeof previous);
        std::memcpy(window->extraBytes.data() + index, &value, sizeof value);
    }
    return previous;
}

// ---- messages ---------------------------------------------------------------

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = ProcedureOf(hwnd);
    return procedure ? procedure(hwnd, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    // Without a window, the message goes to the caller's own queue.
    std::thread::id thread = std::this_thread::get_id();
    if (hwnd) {
        Window* window = FindWindowRecord(system, hwnd);
        if (!window) return FALSE;
        thread = window->thread;
    }
    MSG posted = {hwnd, message, wParam, lParam, MessageTime(), {0, 0}};
    system.queues[thread].posted.push_back(posted);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    Queue& queue = system.queues[std::this_thread::get_id()];
    queue.quitPending = true;
    queue.quitCode = exitCode;
}

// Takes the oldest message that passes the filter and leaves earlier ones that do not in their
// places. Without PM_REMOVE the same message, or the quit request, is found again next time.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlag) {
    if (!msg) return FALSE;
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    Queue& queue = system.queues[std::this_thread::get_id()];
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (!MatchesFilter(system, *it, hwnd, filterMin, filterMax)) continue;
        *msg = *it;
        if (removeFlag & PM_REMOVE) queue.posted.erase(it);
        return TRUE;
    }
    // The quit request comes once the posted messages are gone, whatever the
    // filter asks for.
    if (queue.quitPending) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, MessageTime(), {0, 0}};
        if (removeFlag & PM_REMOVE) queue.quitPending = false;
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    if (PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE)) {
        WindowSystem& system = System();
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        system.queues[std::this_thread::get_id()].emptyAnswers = 0;
        // A WM_QUIT posted as an ordinary message ends the loop as well.
        return msg->message == WM_QUIT ? 0 : 1;
    }
    // Waiting would never end: there are no timers, no input and no other
    // thread to post. Report the failure instead of blocking.
    *msg = MSG{nullptr, WM_NULL, 0, 0, MessageTime(), {0, 0}};
    int answers = 0;
    {
        WindowSystem& system = System();
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        answers = ++system.queues[std::this_thread::get_id()].emptyAnswers;
    }
    // Printed for the first failure in a row only; any message fetched resets the count, so a
    // later dry spell is reported anew.
    if (answers == 1) std::fprintf(stderr, "GetMessage: the message queue is empty and nothing can fill it\n");
    if (answers >= emptyQueueLimit) {
        std::fprintf(stderr, "GetMessage: called %d times on an empty queue; stopping\n", answers);
        std::abort();
    }
    return -1;
}

// Only tells whether the message is a key press. No WM_CHAR is posted, so code waiting for
// characters must be sent them.
BOOL TranslateMessage(const MSG* msg) { return msg && msg->message == WM_KEYDOWN ? TRUE : FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---- focus, message boxes, beeps --------------------------------------------

HWND GetFocus() {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    return FindWindowRecord(system, system.focus) ? system.focus : nullptr;
}

// Null clears the focus, while an unknown handle leaves it as it was. No focus messages are sent.
// A null result can mean failure or that no window had the focus.
HWND SetFocus(HWND hwnd) {
    WindowSystem& system = System();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    if (hwnd && !FindWindowRecord(system, hwnd)) return nullptr;
    HWND previous = FindWindowRecord(system, system.focus) ? system.focus : nullptr;
    system.focus = hwnd;
    return previous;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return currentMessageBoxHandler(owner, text, caption, type);
}

// Passing back the returned handler restores the earlier state; null selects the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = currentMessageBoxHandler;
    currentMessageBoxHandler = handler ? handler : DefaultMessageBox;
    return previous;
}

BOOL MessageBeep(UINT type) { return TRUE; }
