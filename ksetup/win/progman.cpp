// The Program Manager group and items, by a DDE conversation carried by a
// hidden window of class "DDEClient".
#include <windows.h>
#include <dde.h>

#include <cstring>
#include <string>

#include "ksetup/win/ksetup.h"
#include "ksetup/win/resource.h"

namespace {

// No answer from the server in this time counts as a failure: a server that
// has gone away must not hang the installer.
constexpr DWORD ANSWER_MILLISECONDS = 10000;
constexpr DWORD TERMINATE_MILLISECONDS = 3000;

struct Conversation {
    // True only while the initiate broadcast runs. It tells the window procedure that a WM_DDE_ACK
    // answers the initiate, whose lParam holds two plain atoms, and not a later message, whose
    // lParam is packed.
    bool initiating;
    HWND server;
};
Conversation g_conversation;

// The server's window handle lives in the client window's extra bytes; null means there is no
// conversation.
HWND Server(HWND client) { return (HWND)GetWindowLongPtrA(client, 0); }
void SetServer(HWND client, HWND server) { SetWindowLongPtrA(client, 0, (LONG_PTR)server); }

// The next DDE message for the client within the time, or false.
bool WaitForDdeMessage(HWND client, UINT first, UINT last, MSG* message, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (PeekMessageA(message, client, first, last, PM_REMOVE)) return true;
        // Unsigned subtraction stays right when the tick count wraps. After 4000 of 10000
        // milliseconds the wait below lasts at most 6000.
        const DWORD waited = GetTickCount() - start;
        if (waited >= milliseconds) return false;
        // An unwanted message can end this wait too, so the loop looks again and still measures
        // from the start. Sent messages must wake it because PeekMessageA is what delivers them.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - waited, QS_POSTMESSAGE | QS_SENDMESSAGE);
    }
}

// Servers answer by sending WM_DDE_ACK back while the broadcast is still running, so once this
// returns Server(client) is set if one of them answered.
void Initiate(HWND client, ATOM application, ATOM topic) {
    g_conversation.initiating = true;
    SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, (WPARAM)client, MAKELPARAM(application, topic));
    g_conversation.initiating = false;
}

void StartConversation(HWND client, const CREATESTRUCTA* creation) {
    const ATOM* atoms = (const ATOM*)creation->lpCreateParams;
    SetServer(client, nullptr);
    Initiate(client, atoms[0], atoms[1]);
    if (!Server(client)) {
        // Nobody answered, so Program Manager is started and asked once more. WinExec returns when
        // the new program begins to read its messages or a time limit passes, which gives the
        // second broadcast a window to find.
        WinExec("PROGMAN", SW_RESTORE);
        Initiate(client, atoms[0], atoms[1]);
    }
}

void TakeAcknowledgement(HWND client, WPARAM wParam, LPARAM lParam) {
    // An initiate's answer carries the server's atoms, which are ours to delete.
    GlobalDeleteAtom(LOWORD(lParam));
    GlobalDeleteAtom(HIWORD(lParam));
    // The first server to answer is kept; a later one is told at once that its conversation is
    // over.
    if (!Server(client))
        SetServer(client, (HWND)wParam);
    else
        PostMessageA((HWND)wParam, WM_DDE_TERMINATE, (WPARAM)client, 0);
}

// Posts the command block and waits for the acknowledgement of that block:
// other acknowledgements (a server may acknowledge its own data once more)
// are let go.
LRESULT ExecuteCommand(HWND client, HGLOBAL commands) {
    HWND server = Server(client);
    if (!server) return 0;
    if (!PostMessageA(server, WM_DDE_EXECUTE, (WPARAM)client, PackDDElParam(WM_DDE_EXECUTE, 0, (UINT_PTR)commands)))
        return 0;
    MSG message;
    // The time limit starts afresh after each acknowledgement that is let go.
    while (WaitForDdeMessage(client, WM_DDE_ACK, WM_DDE_ACK, &message, ANSWER_MILLISECONDS)) {
        UINT_PTR status = 0;
        UINT_PTR block = 0;
        UnpackDDElParam(WM_DDE_ACK, message.lParam, &status, &block);
        FreeDDElParam(WM_DDE_ACK, message.lParam);
        // The acknowledgement brings back the handle of the block it answers, which is how the two
        // are matched. Bit 0x8000 set means the server accepted the commands.
        if ((HGLOBAL)block == commands) return (status & 0x8000) ? 1 : 0;
    }
    return 0;
}

void ForgetData(LPARAM lParam) {
    UINT_PTR data = 0;
    UINT_PTR item = 0;
    UnpackDDElParam(WM_DDE_DATA, lParam, &data, &item);
    FreeDDElParam(WM_DDE_DATA, lParam);
    if (data) GlobalFree((HGLOBAL)data);
    if (item) GlobalDeleteAtom((ATOM)item);
}

// Runs from WM_DESTROY, while the window can still receive messages. It posts the terminate, then
// reads the queue until the server's own terminate arrives or the time is up. If the server has
// already ended the conversation there is nothing to do.
void EndConversation(HWND client) {
    HWND server = Server(client);
    if (!server) return;
    PostMessageA(server, WM_DDE_TERMINATE, (WPARAM)client, 0);
    SetServer(client, nullptr);
    MSG message;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < TERMINATE_MILLISECONDS) {
        if (!WaitForDdeMessage(client, WM_DDE_FIRST, WM_DDE_LAST, &message,
                               TERMINATE_MILLISECONDS - (GetTickCount() - start)))
            break;
        if (message.message == WM_DDE_TERMINATE && (HWND)message.wParam == server) break;
        if (message.message == WM_DDE_DATA) ForgetData(message.lParam);
    }
}

// Sends one command to the client window; the result is its answer.
int Execute(HWND client, const std::string& command) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, command.size() + 1);
    if (!block) return 0;
    std::memcpy(GlobalLock(block), command.c_str(), command.size() + 1);
    GlobalUnlock(block);
    // Sent, not posted: the call comes back after ExecuteCommand has finished waiting, and only
    // then is the block freed.
    const int result = (int)SendMessageA(client, DDE_EXECUTE_COMMAND, 0, (LPARAM)block);
    GlobalFree(block);
    return result;
}

// Asks the server for its groups; the list for the dialog, or "" when it
// did not answer with text.
std::string RequestGroups(HWND client, const std::string& defaultGroup) {
    HWND server = Server(client);
    if (!server) return "";
    const ATOM item = GlobalAddAtomA("PROGMAN");
    if (!PostMessageA(server, WM_DDE_REQUEST, (WPARAM)client, PackDDElParam(WM_DDE_REQUEST, CF_TEXT, item))) {
        GlobalDeleteAtom(item);
        return "";
    }
    MSG message;
    if (!WaitForDdeMessage(client, WM_DDE_ACK, WM_DDE_DATA, &message, ANSWER_MILLISECONDS)) return "";
    // Anything but data is a refusal. The high half of its packed lParam is the item atom, which
    // comes back with the answer and is deleted here.
    if (message.message != WM_DDE_DATA) {
        UINT_PTR low = 0;
        UINT_PTR high = 0;
        UnpackDDElParam(message.message, message.lParam, &low, &high);
        FreeDDElParam(message.message, message.lParam);
        if (high) GlobalDeleteAtom((ATOM)high);
        return "";
    }
    UINT_PTR dataHandle = 0;
    UINT_PTR itemAtom = 0;
    UnpackDDElParam(WM_DDE_DATA, message.lParam, &dataHandle, &itemAtom);
    FreeDDElParam(WM_DDE_DATA, message.lParam);
    std::string list;
    bool answered = false;
    bool release = false;
    bool ackRequested = false;
    if (dataHandle) {
        DDEDATA* data = (DDEDATA*)GlobalLock((HGLOBAL)dataHandle);
        if (data) {
            ackRequested = data->fAckReq;
            release = data->fRelease;
            if (data->cfFormat == CF_TEXT) {
                // The text ends with the block; take no more than it holds.
                const size_t room = GlobalSize((HGLOBAL)dataHandle) - offsetof(DDEDATA, Value);
                list = BuildGroupList(defaultGroup, std::string((const char*)data->Value, strnlen((const char*)data->Value, room)).c_str());
                answered = true;
            }
            GlobalUnlock((HGLOBAL)dataHandle);
        }
    }
    // An acknowledgement carries the item atom back to the server; without one the atom is deleted
    // here. Readable text is acknowledged only on request, with 0x8000; anything else is answered
    // with 0 even unasked.
    const WORD status = (answered && ackRequested) ? 0x8000 : 0;
    if (ackRequested || !answered)
        PostMessageA(server, WM_DDE_ACK, (WPARAM)client, PackDDElParam(WM_DDE_ACK, status, itemAtom));
    else if (itemAtom)
        GlobalDeleteAtom((ATOM)itemAtom);
    if (dataHandle && (release || !answered)) GlobalFree((HGLOBAL)dataHandle);
    return answered ? list : "";
}

std::string ChooseGroup(const std::string& defaultGroup, const std::string& list) {
    // BuildGroupList puts at least the default group's line in its result, so an empty list means
    // no server or no text, and the default is taken without asking.
    if (list.empty()) return defaultGroup;
    const INT_PTR choice = RunSetupDialog(Setup().groupsTemplate, Setup().mainWindow, GROUPSDLG, (LPARAM)list.c_str());
    // The entry at the dialog's result; 0 (and a failed dialog) is the default.
    size_t start = 0;
    // For the entries Main, Games and Tools and a choice of 2, `start` goes from 0 to 6 to 13 and
    // the name cut out is Tools. A choice beyond the last entry gives the default group.
    for (INT_PTR index = 0; index < choice; ++index) {
        const size_t end = list.find("\r\n", start);
        if (end == std::string::npos) return defaultGroup;
        start = end + 2;
    }
    const size_t end = list.find("\r\n", start);
    if (choice <= 0 || end == std::string::npos) return defaultGroup;
    return list.substr(start, end - start);
}

void FillGroupList(HWND dialog, const char* list) {
    HWND box = GetDlgItem(dialog, IDC_FIELD);
    SendMessageA(box, CB_SETEXTENDEDUI, TRUE, 0);
    SendMessageA(box, WM_SETREDRAW, FALSE, 0);
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    // Empty entries are added too, so that a position in the box matches the one ChooseGroup
    // counts in the same list.
    for (const char* entry = list; *entry;) {
        const char* end = std::strstr(entry, "\r\n");
        const size_t length = end ? (size_t)(end - entry) : std::strlen(entry);
        const std::string name(entry, length);
        SendMessageA(box, CB_ADDSTRING, 0, (LPARAM)name.c_str());
        entry += length + (end ? 2 : 0);
    }
    SendMessageA(box, WM_SETREDRAW, TRUE, 0);
    SendMessageA(box, CB_SETCURSEL, 0, 0);
}

}  // namespace

// Runs of CR and LF count as one separator: default Main with "Games\r\n\r\nTools" returned gives
// Main, Games and Tools, each with its CR LF. The default stays first, where ChooseGroup expects
// it, and is not removed if the server lists it again.
std::string BuildGroupList(const std::string& defaultGroup, const char* returned) {
    std::string list = defaultGroup + "\r\n";
    for (const char* entry = returned; *entry;) {
        size_t length = std::strcspn(entry, "\r\n");
        if (length > 0) list += std::string(entry, length) + "\r\n";
        entry += length;
        while (*entry == '\r' || *entry == '\n') ++entry;
    }
    return list;
}

LRESULT CALLBACK DDECLIENTWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        const LRESULT created = DefWindowProcA(window, message, wParam, lParam);
        // The conversation starts while the window is being created, so when CreateWindowA returns
        // it is already known whether a server answered.
        if (created) StartConversation(window, (const CREATESTRUCTA*)lParam);
        return created;
    }
    case WM_DDE_ACK:
        if (g_conversation.initiating) {
            TakeAcknowledgement(window, wParam, lParam);
            return 0;
        }
        break;
    case DDE_EXECUTE_COMMAND: return ExecuteCommand(window, (HGLOBAL)lParam);
    case WM_DDE_DATA:
        if ((HWND)wParam != Server(window)) ForgetData(lParam);
        return 0;
    case WM_DDE_TERMINATE:
        // The server is ending the conversation. Its terminate is answered, and the cleared handle
        // makes later commands return 0 and EndConversation return at once.
        if ((HWND)wParam == Server(window)) {
            PostMessageA((HWND)wParam, WM_DDE_TERMINATE, (WPARAM)window, 0);
            SetServer(window, nullptr);
        }
        return 0;
    case WM_DESTROY: EndConversation(window); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

INT_PTR CALLBACK GROUPSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextA(dialog, Setup().setupAppName);
        const std::string prompt = std::string("Select the program manager group for\n") + Setup().appName + ".";
        SetDlgItemTextA(dialog, IDC_PROMPT, prompt.c_str());
        CentreOnScreen(dialog);
        FillGroupList(dialog, (const char*)lParam);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const LRESULT selected = SendDlgItemMessageA(dialog, IDC_FIELD, CB_GETCURSEL, 0, 0);
            // The dialog's result is the entry's position, which ChooseGroup turns back into a
            // name. No selection gives 0, the default group, as Cancel does.
            EndDialog(dialog, selected == CB_ERR ? 0 : selected);
        }
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// Returns the answer to the last AddItem, or to CreateGroup when setup.inf lists no items; 0 when
// the client window cannot be made. Without a server every command yields 0.
int AddToProgramManager() {
    WNDCLASSA client = {};
    client.lpfnWndProc = DDECLIENTWNDPROC;
    client.hInstance = Setup().instance;
    client.cbWndExtra = sizeof(LONG_PTR);  // the server window
    client.lpszClassName = "DDEClient";
    RegisterClassA(&client);  // already registered on a second call
    ATOM atoms[2] = {GlobalAddAtomA("PROGMAN"), GlobalAddAtomA("PROGMAN")};
    HWND window = CreateWindowA("DDEClient", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, Setup().instance, atoms);
    // The atoms serve only the initiate, which has finished inside CreateWindowA.
    GlobalDeleteAtom(atoms[0]);
    GlobalDeleteAtom(atoms[1]);
    if (!window) return 0;

    const std::string defaultGroup = SetupInfString("ProgMan", "DefaultGroupName", 99);
    const std::string group = ChooseGroup(defaultGroup, RequestGroups(window, defaultGroup));
    HWND progman = FindWindowA("PROGMAN", nullptr);
    if (progman) {
        if (IsIconic(progman)) ShowWindow(progman, SW_RESTORE);
        SetFocus(progman);
        // Keeps the user from changing groups while the items go in; posted DDE messages still
        // reach a disabled window. Every path from here must enable it again.
        EnableWindow(progman, FALSE);
    }
    const std::string groupFile = SetupInfString("ProgMan", "GroupFileName", 13);
    int result = Execute(window, "[CreateGroup(" + group + "," + groupFile + ")]");
    const int items = SetupInfInt("General", "NumApps", 0);
    for (int item = 1; item <= items; ++item) {
        const std::string suffix = std::to_string(item);
        const std::string commandLine = Setup().destination + SetupInfString("ProgMan", ("CmdLine" + suffix).c_str(), 99);
        const std::string title = SetupInfString("ProgMan", ("AppName" + suffix).c_str(), 99);
        // ReplaceItem removes an item of the same title, so installing again does not leave two.
        // Its answer is ignored because on a first installation there is nothing to remove.
        Execute(window, "[ReplaceItem(" + title + ")]");
        result = Execute(window, "[AddItem(" + commandLine + "," + title + "," + commandLine + ")]");
    }
    if (progman) EnableWindow(progman, TRUE);
    if (Setup().mainWindow) SetFocus(Setup().mainWindow);
    // This must follow the last command, since WM_DESTROY ends the conversation.
    DestroyWindow(window);
    return result;
}
