// ksetupanswers.dll: a CBT hook that the installer's journey sets for all
// threads; Wine loads the DLL into KSETUP.EXE, where it answers each dialog
// and message box as the script in %KSETUP_ANSWERS%\script.txt says and
// writes what it saw to %KSETUP_ANSWERS%\log.txt, one line per window:
// "message|text", "directory|prompt", "groups|count|first entry".
// Script lines: destination=PATH, disks=DIR (disk N is DIR\diskN),
// mode=install|cancel|exit|second (cancel: the destination is cancelled;
// exit: the Exit button is clicked once the copying has started; second: a
// second installer is started while the destination is asked for, logged as
// "second|exit code|milliseconds", and the destination is cancelled).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND g_answered[64];
int g_answeredCount = 0;

std::string AnswersDirectory() {
    char value[MAX_PATH] = "";
    GetEnvironmentVariableA("KSETUP_ANSWERS", value, MAX_PATH);
    return value;
}

std::string ScriptValue(const char* key) {
    FILE* script = std::fopen((AnswersDirectory() + "\\script.txt").c_str(), "r");
    if (!script) return "";
    char line[1024];
    std::string value;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, script)) {
        line[std::strcspn(line, "\r\n")] = 0;
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == '=') value = line + keyLength + 1;
    }
    std::fclose(script);
    return value;
}

void Log(const std::string& line) {
    std::string flat;
    for (char c : line) flat += c == '\n' ? std::string("\\n") : std::string(1, c);
    FILE* log = std::fopen((AnswersDirectory() + "\\log.txt").c_str(), "a");
    if (!log) return;
    std::fprintf(log, "%s\n", flat.c_str());
    std::fclose(log);
}

bool InInstaller() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const size_t length = std::strlen(path);
    return length >= 10 && lstrcmpiA(path + length - 10, "KSETUP.EXE") == 0 && !AnswersDirectory().empty();
}

std::string ItemText(HWND dialog, int id) {
    char text[1024] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Clicks the Exit button: the messages wait in the queue for the copying's
// message pump.
void ClickExitButton(HWND dialog) {
    HWND main = GetWindow(dialog, GW_OWNER);
    HWND button = main ? FindWindowExA(main, nullptr, "Exit", nullptr) : nullptr;
    if (!button) return;
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
    PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(30, 30));
}

// Starts this program once more and waits for it to end.
void StartSecondCopy() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string command = std::string("\"") + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const DWORD start = GetTickCount();
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        Log("second|not started|0");
        return;
    }
    WaitForSingleObject(process.hProcess, 20000);
    DWORD code = 999;
    GetExitCodeProcess(process.hProcess, &code);
    Log("second|" + std::to_string(code) + "|" + std::to_string(GetTickCount() - start));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void Answer(HWND dialog) {
    for (int index = 0; index < g_answeredCount; ++index)
        if (g_answered[index] == dialog) return;
    if (g_answeredCount < 64) g_answered[g_answeredCount++] = dialog;
    const std::string mode = ScriptValue("mode");
    if (GetDlgItem(dialog, 0xFFFF)) {
        const std::string text = ItemText(dialog, 0xFFFF);
        Log("message|" + text);
        PostMessageA(dialog, WM_COMMAND, text.rfind("Would you like to add", 0) == 0 ? IDYES : IDOK, 0);
        return;
    }
    char className[64] = "";
    HWND field = GetDlgItem(dialog, 101);
    if (field) GetClassNameA(field, className, sizeof className);
    if (lstrcmpiA(className, "ComboBox") == 0) {
        const LRESULT count = SendMessageA(field, CB_GETCOUNT, 0, 0);
        char first[256] = "";
        SendMessageA(field, CB_GETLBTEXT, 0, (LPARAM)first);
        Log("groups|" + std::to_string(count) + "|" + first + "|" + ItemText(dialog, 100));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return;
    }
    const std::string prompt = ItemText(dialog, 100);
    Log("directory|" + prompt + "|" + ItemText(dialog, 101));
    if (prompt.rfind("Please insert disk ", 0) == 0) {
        const int disk = std::atoi(prompt.c_str() + 19);
        SetDlgItemTextA(dialog, 101, (ScriptValue("disks") + "\\disk" + std::to_string(disk)).c_str());
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        if (mode == "exit") ClickExitButton(dialog);
        return;
    }
    if (mode == "second") StartSecondCopy();
    if (mode == "cancel" || mode == "second") {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SetDlgItemTextA(dialog, 101, ScriptValue("destination").c_str());
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK KsetupAnswerHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && InInstaller()) {
        char className[32] = "";
        GetClassNameA((HWND)wParam, className, sizeof className);
        if (std::strcmp(className, "#32770") == 0) Answer((HWND)wParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
