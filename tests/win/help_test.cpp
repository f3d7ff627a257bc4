// thumbkp.hlp in the platform's help engine: it opens at the contents topic
// with our caption and no error box, a link shows its topic, the Index lists
// the keywords; and the program's F1 opens it from beside the program, while
// a missing file gets the engine's own message and leaves the program running.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell_support.h"
#include "thumbkp/resources/resource.h"

namespace {

const char* const HELP_CAPTION = "Thumbkeep Help";

std::string BinDir() { return THUMBKP_BINARY_DIR "/bin/"; }

struct TopWindowSearch {
    DWORD process;  // 0: any process but ours
    const char* title;
    const char* className;
    HWND found;
};

BOOL CALLBACK MatchTopWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TopWindowSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (!IsWindowVisible(window)) return TRUE;
    if (search->process ? process != search->process : process == GetCurrentProcessId()) return TRUE;
    char text[256] = "";
    if (search->title) {
        GetWindowTextA(window, text, sizeof text);
        if (std::string(text) != search->title) return TRUE;
    }
    if (search->className) {
        GetClassNameA(window, text, sizeof text);
        if (std::string(text) != search->className) return TRUE;
    }
    search->found = window;
    return FALSE;
}

// Waits up to `milliseconds` for a visible top-level window of another process.
HWND WaitForTopWindow(DWORD process, const char* title, const char* className, int milliseconds = 20000) {
    for (int attempt = 0; attempt < milliseconds / 50; ++attempt) {
        TopWindowSearch search = {process, title, className, nullptr};
        EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(50);
    }
    return nullptr;
}

DWORD WindowProcess(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// Ends the help engine of a window and waits for it to go, so that the next
// test starts a fresh one (the engine reuses a running instance).
void EndProcessOf(HWND window) {
    if (!window) return;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, WindowProcess(window));
    if (!process) return;
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

struct ChildSearch {
    HWND largest = nullptr;
    long area = 0;
};

BOOL CALLBACK MatchLargestChild(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<ChildSearch*>(parameter);
    RECT r;
    GetClientRect(window, &r);
    const long area = (long)r.right * r.bottom;
    if (IsWindowVisible(window) && area > search->area) {
        search->area = area;
        search->largest = window;
    }
    return TRUE;
}

// The engine draws the topic in its largest child window (a rich edit control).
HWND TopicWindow(HWND help) {
    ChildSearch search;
    EnumChildWindows(help, MatchLargestChild, reinterpret_cast<LPARAM>(&search));
    return search.largest;
}

// Counts of the colours the topics use: dark text, the titles' navy and the
// links' green, and where the last link's pixel was.
struct TopicPixels {
    int text = 0, title = 0, link = 0;
    POINT lastLink = {-1, -1};  // the middle of the lowest green row (the last link's underline)
    int lastLinkLeft = -1;
};

// Read from the screen where the engine's window shows, on top.
TopicPixels ReadTopic(HWND topic) {
    TopicPixels counts;
    const WindowPixels pixels(topic, true);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const COLORREF c = pixels.At(x, y);
            const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            if (r < 80 && g < 80 && b < 80) ++counts.text;
            if (r < 60 && g < 60 && b > 100) ++counts.title;
            if (r < 60 && g > 100 && b < 60) {
                ++counts.link;
                if (y != counts.lastLink.y) counts.lastLinkLeft = x;
                counts.lastLink = {(counts.lastLinkLeft + x) / 2, y};
            }
        }
    return counts;
}

// Waits until the topic window shows the topic `ready` accepts (5 s).
template <typename Ready>
TopicPixels WaitForTopic(HWND help, Ready ready) {
    TopicPixels counts;
    for (int attempt = 0; attempt < 50; ++attempt) {
        HWND topic = TopicWindow(help);
        if (topic) {
            counts = ReadTopic(topic);
            if (ready(counts)) break;
        }
        Sleep(100);
    }
    return counts;
}

// The contents topic: a long title in navy, text and a dozen links.
bool LooksLikeContents(const TopicPixels& p) { return p.title > 300 && p.text > 1000 && p.link > 300; }

struct EngineRun {
    explicit EngineRun(const std::string& file) {
        std::string commandLine = "winhlp32.exe \"" + file + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        // The emulator's process start has been seen to fail once under load:
        // a second or third try is still a start of the same engine.
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            if (attempt > 0) Sleep(500);
            started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &startup, &process) != FALSE;
        }
    }
    ~EngineRun() {
        if (!started) return;
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    bool started = false;
    PROCESS_INFORMATION process = {};
};

std::string WideToText(const wchar_t* text) {
    char out[512] = "";
    WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

struct ListSearch {
    HWND list = nullptr;
};

BOOL CALLBACK MatchListBox(HWND window, LPARAM parameter) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (Lower(name) == "listbox" && IsWindowVisible(window)) {
        reinterpret_cast<ListSearch*>(parameter)->list = window;
        return FALSE;
    }
    return TRUE;
}

struct ButtonSearch {
    const char* text;
    HWND found = nullptr;
};

BOOL CALLBACK MatchButton(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<ButtonSearch*>(parameter);
    char text[64] = "";
    GetWindowTextA(window, text, sizeof text);
    std::string plain;
    for (char c : std::string(text))
        if (c != '&') plain += c;
    if (plain == search->text) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

TEST(HelpEngine, OpensTheGuideAtItsContentsAndFollowsALink) {
    const std::string file = BinDir() + "thumbkp.hlp";
    ASSERT_TRUE(std::filesystem::exists(file));
    EngineRun engine(file);
    ASSERT_TRUE(engine.started);
    HWND help = WaitForTopWindow(engine.process.dwProcessId, HELP_CAPTION, nullptr);
    ASSERT_NE(help, nullptr) << "a window captioned \"Thumbkeep Help\"";
    const TopicPixels contents = WaitForTopic(help, LooksLikeContents);
    EXPECT_TRUE(LooksLikeContents(contents))
        << "text " << contents.text << ", title " << contents.title << ", links " << contents.link;
    EXPECT_EQ(WaitForTopWindow(engine.process.dwProcessId, nullptr, "#32770", 1000), nullptr)
        << "no error box";

    // The last link of the contents names the last topic, kept in a later
    // topic block: its shorter title, fewer links.
    ASSERT_GE(contents.lastLink.x, 0);
    // The engine shows topics in a rich edit control, which reports a click
    // on a link to it. The link's text is above its underline.
    HWND topic = TopicWindow(help);
    const LPARAM at = MAKELPARAM(contents.lastLink.x, contents.lastLink.y - 5);
    SendMessageA(topic, WM_MOUSEMOVE, 0, at);
    SendMessageA(topic, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(topic, WM_LBUTTONUP, 0, at);
    const TopicPixels linked = WaitForTopic(help, [&](const TopicPixels& p) {
        return p.title > 0 && p.title < contents.title * 2 / 3 && p.text > 1000;
    });
    EXPECT_GT(linked.title, 0);
    EXPECT_LT(linked.title, contents.title * 2 / 3) << "the Messages topic's title is shorter";
    EXPECT_LT(linked.link, contents.link) << "it holds fewer links than the contents";
}

TEST(HelpEngine, IndexListsTheKeywords) {
    EngineRun engine(BinDir() + "thumbkp.hlp");
    ASSERT_TRUE(engine.started);
    HWND help = WaitForTopWindow(engine.process.dwProcessId, HELP_CAPTION, nullptr);
    ASSERT_NE(help, nullptr);
    WaitForTopic(help, LooksLikeContents);
    ButtonSearch index = {"Index"};
    EnumChildWindows(help, MatchButton, reinterpret_cast<LPARAM>(&index));
    ASSERT_NE(index.found, nullptr) << "the Index button";
    PostMessageA(index.found, BM_CLICK, 0, 0);
    HWND dialog = WaitForTopWindow(engine.process.dwProcessId, nullptr, "#32770");
    ASSERT_NE(dialog, nullptr) << "the index dialog";
    ListSearch search;
    for (int attempt = 0; attempt < 50 && !search.list; ++attempt) {
        EnumChildWindows(dialog, MatchListBox, reinterpret_cast<LPARAM>(&search));
        if (!search.list) Sleep(100);
    }
    ASSERT_NE(search.list, nullptr);
    const LRESULT count = SendMessageW(search.list, LB_GETCOUNT, 0, 0);
    std::vector<std::string> items;
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = L"";
        if (SendMessageW(search.list, LB_GETTEXTLEN, (WPARAM)i, 0) < 255)
            SendMessageW(search.list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        items.push_back(WideToText(text));
    }
    auto has = [&](const char* keyword) {
        for (const std::string& item : items)
            if (item == keyword) return true;
        return false;
    };
    EXPECT_GE(count, 40);
    for (const char* keyword : {"albums", "adding images", "printing", "thumbkp-cli", "error messages"})
        EXPECT_TRUE(has(keyword)) << keyword;
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

// thumbkp.exe and its libraries in a scratch directory, with or without the
// help file beside it.
class HelpProgramRun {
public:
    HelpProgramRun(const ShellScratch& scratch, bool withHelpFile) {
        for (const auto& entry : std::filesystem::directory_iterator(BinDir())) {
            const std::string name = Lower(entry.path().filename().string());
            const bool wanted = name == "thumbkp.exe" || (name == "thumbkp.hlp" && withHelpFile) ||
                                (name.size() > 4 && name.substr(name.size() - 4) == ".dll" && name != "dragspy.dll");
            if (wanted)
                std::filesystem::copy_file(entry.path(), scratch.dir + "\\" + name,
                                           std::filesystem::copy_options::overwrite_existing);
        }
        std::string commandLine = "\"" + scratch.dir + "\\thumbkp.exe\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 scratch.dir.c_str(), &startup, &process_) != FALSE;
    }
    ~HelpProgramRun() {
        if (!started) return;
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    HWND WaitForMainWindow() {
        if (!started) return nullptr;
        for (int attempt = 0; attempt < 600; ++attempt) {
            HWND window = FindProcessWindow(process_.dwProcessId, "ThumbKp");
            if (window) return window;
            if (WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }
    bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD Id() const { return process_.dwProcessId; }
    bool started = false;

private:
    PROCESS_INFORMATION process_ = {};
};

TEST(HelpProgram, F1OpensTheHelpFileBesideTheProgramAtItsContents) {
    ShellScratch scratch;
    HelpProgramRun run(scratch, true);
    HWND window = run.WaitForMainWindow();
    ASSERT_NE(window, nullptr) << "the program started";
    // F1 through the program's accelerator table.
    PostMessageA(window, WM_KEYDOWN, VK_F1, 0x003B0001);
    PostMessageA(window, WM_KEYUP, VK_F1, 0xC03B0001);
    HWND help = WaitForTopWindow(0, HELP_CAPTION, nullptr);
    ASSERT_NE(help, nullptr) << "the engine's window captioned \"Thumbkeep Help\"";
    EXPECT_NE(WindowProcess(help), run.Id());
    const TopicPixels contents = WaitForTopic(help, LooksLikeContents);
    EXPECT_TRUE(LooksLikeContents(contents))
        << "text " << contents.text << ", title " << contents.title << ", links " << contents.link;
    EXPECT_EQ(WaitForTopWindow(WindowProcess(help), nullptr, "#32770", 1000), nullptr) << "no error box";
    EndProcessOf(help);
    EXPECT_TRUE(run.Running());
    PostMessageA(window, WM_CLOSE, 0, 0);
}

TEST(HelpProgram, MissingHelpFileGetsTheEnginesMessageAndTheProgramGoesOn) {
    ShellScratch scratch;
    HelpProgramRun run(scratch, false);
    HWND window = run.WaitForMainWindow();
    ASSERT_NE(window, nullptr) << "the program started";
    PostMessageA(window, WM_COMMAND, IDM_HELP_INDEX, 0);
    HWND box = WaitForTopWindow(0, nullptr, "#32770");
    ASSERT_NE(box, nullptr) << "the engine's message";
    EXPECT_NE(WindowProcess(box), run.Id()) << "the message is the engine's, not the program's";
    char text[512] = "";
    GetWindowTextA(GetDlgItem(box, 0xFFFF), text, sizeof text);
    EXPECT_NE(Lower(text).find("thumbkp.hlp"), std::string::npos) << text;
    EndProcessOf(box);
    EXPECT_TRUE(run.Running());
    EXPECT_TRUE(IsWindow(window));
    PostMessageA(window, WM_CLOSE, 0, 0);
}
