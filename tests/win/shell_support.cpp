/*
 * Sets up what the window tests run on: a scratch directory with its own settings and data file, a
 * real main window working on them, and an album filled without reading pictures. The scratch
 * directory has to exist first, because ShellWindow hands its paths to the program's globals
 * before it creates the window. Those globals (App and theAlbum) are shared by the whole process,
 * so one ShellWindow at a time can use them. Closing clears the album's changed mark, sends
 * WM_CLOSE and then drains the message queue. The remaining functions read pixels and titles back,
 * or find another process's window.
 */
#include "shell_support.h"

#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "thumbkp/base/busy.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/shell/startup.h"

namespace {
struct ProcessWindowSearch {
    DWORD process;
    const char* className;
    HWND found;
};

// Returning FALSE stops EnumWindows, so the first match is kept; without a match, found stays
// null.
BOOL CALLBACK MatchProcessWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<ProcessWindowSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    if (process == search->process && std::strcmp(className, search->className) == 0 && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

ShellScratch::ShellScratch() {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    static int serial = 0;
    // The process id keeps test programs running side by side apart, the serial the scratches
    // within one process: shelltest-4120-1, then shelltest-4120-2.
    dir = std::string(base) + "shelltest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    std::filesystem::create_directories(dir);
    ini = dir + "\\thumbkp.ini";
    dat = dir + "\\thumbkp.dat";
    std::FILE* file = std::fopen(dat.c_str(), "wb");
    for (int i = 0; i < 32768; ++i) std::fputc(i % 16, file);
    std::fclose(file);
}

ShellScratch::~ShellScratch() {
    // With an error code remove_all reports instead of throwing, so a file still held open cannot
    // end the test program from this destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void ShellScratch::WriteIni(const char* section, const char* key, const char* value) const {
    WritePrivateProfileStringA(section, key, value, ini.c_str());
}

std::string ShellScratch::ReadIni(const char* section, const char* key) const {
    char text[300] = "";
    GetPrivateProfileStringA(section, key, "<missing>", text, sizeof text, ini.c_str());
    return text;
}

ShellWindow::ShellWindow(const ShellScratch& scratch, RECT frame) : unexpected(IDOK) {
    App = Application{};
    HINSTANCE instance = GetModuleHandleA(nullptr);
    App.instance = instance;
    std::snprintf(App.settingsPath, sizeof App.settingsPath, "%s", scratch.ini.c_str());
    SetColorLookupFilePath(scratch.dat.c_str());
    SetSettingsPath(App.settingsPath);
    RegisterWindowClasses(instance);
    window = CreateMainWindow(instance, frame);
    if (window) {
        ShowMainWindow(SW_SHOWNORMAL);
        // The tests send WM_COMMAND without opening a menu, so the message Windows would send on
        // opening one is sent here.
        SendMessageA(window, WM_INITMENU, (WPARAM)GetMenu(window), 0);
    }
}

ShellWindow::~ShellWindow() {
    Close();
    PumpWaitingMessages();  // a window that ended in the test left its WM_QUIT behind
    SetColorLookupFilePath(nullptr);
    // Checked after Close, so a box that comes up while the window closes is reported too.
    for (const testsupport::ShownBox& box : unexpected.boxes) ADD_FAILURE() << "unexpected message box: " << box.text;
}

// May be called again: a window already destroyed or set to null returns at once, as when a test
// closes it before the destructor does.
void ShellWindow::Close() {
    if (!window || !IsWindow(window)) return;
    if (IsBusy()) EndBusy();
    theAlbum.changed = 0;
    SendMessageA(window, WM_CLOSE, 0, 0);
    PumpWaitingMessages();
    window = nullptr;
}

void PumpWaitingMessages() {
    MSG message;
    // Unlike GetMessage, PeekMessage does not report WM_QUIT by returning zero, so the loop runs
    // on until the queue is empty.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void MakeAlbum(DWORD count, bool changed, bool onDisk) {
    EmptyAlbum();
    std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "holiday.alb");
    std::snprintf(theAlbum.title, sizeof theAlbum.title, "Summer");
    if (count) {
        theAlbum.entryStore = MemAlloc(MEM_FLAGS, count * ALBUM_ENTRY_SIZE);
        theAlbum.count = count;
        // current counts from 1 while WriteAlbumEntry counts from 0: image0.bmp is image number 1.
        theAlbum.current = 1;
        for (DWORD i = 0; i < count; ++i) {
            AlbumEntry entry = {};
            entry.width = 640;
            entry.height = 480;
            entry.bitsPerPixel = 8;
            std::snprintf(entry.path, sizeof entry.path, "c:\\pictures\\image%lu.bmp", (unsigned long)i);
            WriteAlbumEntry(i, entry);
        }
    }
    theAlbum.changed = changed ? 1 : 0;
    theAlbum.onDisk = onDisk ? 1 : 0;
}

WindowPixels::WindowPixels(HWND window, bool fromScreen) {
    RECT client;
    GetClientRect(window, &client);
    width = client.right;
    height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    POINT origin = {0, 0};
    // The screen's device context starts at the screen's corner, so the client area's corner is
    // needed there; the window's own starts at 0, 0.
    if (fromScreen) ClientToScreen(window, &origin);
    HWND source = fromScreen ? nullptr : window;
    HDC windowDc = GetDC(source);
    HDC memory = CreateCompatibleDC(windowDc);
    HBITMAP section = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, windowDc, origin.x, origin.y, SRCCOPY);
    // GDI may still hold the blit in its batch; it has to be finished before the bits are read
    // directly.
    GdiFlush();
    pixels_.assign((const DWORD*)bits, (const DWORD*)bits + (size_t)width * height);
    SelectObject(memory, old);
    DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(source, windowDc);
}

COLORREF WindowPixels::At(int x, int y) const {
    // CLR_INVALID differs from every RGB value, so a comparison outside the picture fails.
    if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
    const DWORD p = pixels_[(size_t)y * width + x];
    // The bitmap keeps red in the high byte and COLORREF in the low one: 0x00FF8000 becomes
    // RGB(255, 128, 0), which is 0x000080FF.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

HWND FindProcessWindow(DWORD process, const char* className) {
    ProcessWindowSearch search = {process, className, nullptr};
    EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The header of a drop handle's block (DROPFILES), followed by the paths.
struct DropHeader {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

HDROP MakeDropHandle(const std::vector<std::string>& paths) {
    // Two paths of 8 characters take 20 + 9 + 9 + 1 = 39 bytes; GMEM_ZEROINIT supplies the closing
    // zero.
    size_t size = sizeof(DropHeader) + 1;
    for (const std::string& path : paths) size += path.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* header = static_cast<DropHeader*>(GlobalLock(block));
    header->pFiles = sizeof(DropHeader);
    header->fWide = FALSE;
    char* text = reinterpret_cast<char*>(header + 1);
    for (const std::string& path : paths) {
        std::memcpy(text, path.c_str(), path.size() + 1);
        text += path.size() + 1;
    }
    GlobalUnlock(block);
    return (HDROP)block;
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a signed char above 127 would give.
    for (char& c : text) c = (char)std::tolower((unsigned char)c);
    return text;
}

std::string WindowTitle(HWND window) {
    char text[300] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}
