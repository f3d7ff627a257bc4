/*
 * Builds the bitmaps and albums that the album window tests start from, and drives and reads the
 * windows they check. Bitmaps go to disk first and then through AddSelectedFiles into the global
 * theAlbum, which stays open or is saved and emptied. The view helpers work on App.albumView or a
 * given window, so the main window has to exist before they are called. Clicks inside dialogs are
 * posted or delayed by a timer, and take effect only when a message loop on the same thread runs.
 */
#include "albumview_support.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/resources/resource.h"

namespace {
// Lowest byte first, as BMP headers need: 630 in 4 bytes is written as 76 02 00 00 hex.
void PutLittleEndian(std::vector<unsigned char>& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back((unsigned char)(value >> (8 * i)));
}
}  // namespace

void WriteSolidBmp(const std::string& path, int width, int height, COLORREF color) {
    // BMP rows are padded to a multiple of 4 bytes: 16 pixels take 48 bytes and no padding, 17
    // take 51 and are padded to 52.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> file;
    file.push_back('B');
    file.push_back('M');
    // The pixels start after a 14-byte file header and a 40-byte info header, hence 54. A 16 x 12
    // image gives 54 + 48 * 12 = 630.
    PutLittleEndian(file, 54 + stride * height, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, 54, 4);
    PutLittleEndian(file, 40, 4);
    PutLittleEndian(file, width, 4);
    PutLittleEndian(file, height, 4);
    PutLittleEndian(file, 1, 2);
    PutLittleEndian(file, 24, 2);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, stride * height, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, 0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A positive height in the header means rows are stored bottom up, so the last row
            // written is the top one on screen.
            const bool dot = x == 0 && y == height - 1;
            file.push_back(dot ? 255 : GetBValue(color));
            file.push_back(dot ? 255 : GetGValue(color));
            file.push_back(dot ? 255 : GetRValue(color));
        }
        for (int pad = width * 3; pad < stride; ++pad) file.push_back(0);
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

// Since 51 is odd, the red part repeats only after 256 numbers. Number 1 gives RGB(51, 153, 204).
COLORREF FixtureColor(int i) { return RGB((i * 51) % 256, (i * 102 + 51) % 256, (255 - i * 51 % 256) % 256); }

void AddFilesToAlbum(const std::vector<std::string>& paths) {
    std::vector<const char*> list;
    // The list borrows the strings' buffers, so paths must stay unchanged until AddSelectedFiles
    // returns.
    for (const std::string& path : paths) list.push_back(path.c_str());
    AlbumTask task;
    AddSelectedFiles(task, list.data(), (DWORD)list.size());
}

void MakeFixtureAlbum(const std::string& directory, int count, int width, int height) {
    EmptyAlbum();
    std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "test.alb");
    std::snprintf(theAlbum.title, sizeof theAlbum.title, "Fixtures");
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\image%03d.bmp", i);
        const std::string path = directory + name;
        // A file already there is kept whatever its size or colour, so another width or height
        // needs a fresh directory.
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            WriteSolidBmp(path, width, height, FixtureColor(i));
        paths.push_back(path);
    }
    AddFilesToAlbum(paths);
    // The current image is counted from 1, and 0 stands for none.
    theAlbum.current = count ? 1 : 0;
    // Cleared after adding, so that a test sees only the changes it makes itself.
    theAlbum.changed = 0;
}

std::string SaveFixtureAlbum(const std::string& directory, const std::string& name, int count, const char* title) {
    MakeFixtureAlbum(directory, count);
    if (title) std::snprintf(theAlbum.title, sizeof theAlbum.title, "%s", title);
    const std::string path = directory + "\\" + name;
    // A failed save marks the test as failed but does not stop it; the album is still emptied and
    // the path returned.
    if (SaveAlbum(nullptr, path.c_str()) != ERR_NONE) ADD_FAILURE() << "fixture album not saved: " << path;
    EmptyAlbum();
    return path;
}

// Borders and a scroll bar take room from the client area, so each round adds what is missing to
// the outer size. If 640 asked gives a client width of 620, the next try is 660. It is measured
// again after each layout, at most three times.
void SizeAlbumView(int width, int height) {
    int outerWidth = width, outerHeight = height;
    for (int round = 0; round < 3; ++round) {
        SetWindowPos(App.albumView, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOMOVE);
        RefreshAlbumView();
        RECT client;
        GetClientRect(App.albumView, &client);
        if (client.right == width && client.bottom == height) break;
        outerWidth += width - client.right;
        outerHeight += height - client.bottom;
    }
}

std::vector<std::string> AlbumFileNames() {
    std::vector<std::string> names;
    for (DWORD i = 0; i < theAlbum.count; ++i) {
        // Entries are read by an index from 0, unlike theAlbum.current.
        AlbumEntry entry;
        ReadAlbumEntry(i, &entry);
        entry.path[sizeof entry.path - 1] = '\0';
        names.push_back(entry.path + FileNameOffset(entry.path));
    }
    return names;
}

std::vector<COLORREF> ReadViewColors(HWND window, int* width, int* height) {
    RECT client;
    GetClientRect(window, &client);
    *width = client.right;
    *height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = client.right;
    // The negative height makes the rows run top down, so pixel (x, y) is at y * width + x in the
    // result.
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC windowDc = GetDC(window);
    HPALETTE oldPalette = nullptr;
    const bool palette = (GetDeviceCaps(windowDc, RASTERCAPS) & RC_PALETTE) && App.displayPalette;
    if (palette) {
        oldPalette = SelectPalette(windowDc, App.displayPalette, FALSE);
        RealizePalette(windowDc);
    }
    HDC memory = CreateCompatibleDC(windowDc);
    HBITMAP section = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, client.right, client.bottom, windowDc, 0, 0, SRCCOPY);
    // GDI may batch the copy; it must be finished before the bits are read directly.
    GdiFlush();
    std::vector<COLORREF> colors((size_t)client.right * client.bottom);
    const DWORD* pixels = static_cast<const DWORD*>(bits);
    // The section holds red in the high byte and COLORREF holds it in the low one, so 0x00FF8000
    // becomes RGB(255, 128, 0). The copy must come before DeleteObject, which frees the bits.
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = RGB((pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF);
    SelectObject(memory, old);
    DeleteObject(section);
    DeleteDC(memory);
    if (oldPalette) SelectPalette(windowDc, oldPalette, FALSE);
    ReleaseDC(window, windowDc);
    return colors;
}

std::string ControlText(HWND dialog, int control) {
    // Stays empty if the control has no text or does not exist; longer text is cut to 1023
    // characters.
    char text[1024] = "";
    GetDlgItemTextA(dialog, control, text, sizeof text);
    return text;
}

namespace {
std::vector<std::function<void()>> laterActions;

void CALLBACK RunLaterActions(HWND, UINT, UINT_PTR timer, DWORD) {
    // A timer repeats until it is killed, and an action may run a message loop of its own.
    KillTimer(nullptr, timer);
    std::vector<std::function<void()>> actions;
    // Taking the whole list first lets an action call Later without changing the vector being
    // walked. One timer may run the actions of several calls; the timers left over then find an
    // empty list.
    actions.swap(laterActions);
    for (auto& action : actions) action();
}
}  // namespace

void Later(std::function<void()> action) {
    laterActions.push_back(std::move(action));
    // Without a window the timer gets a new id on each call, and any loop that dispatches this
    // thread's messages runs the callback.
    SetTimer(nullptr, 0, 20, RunLaterActions);
}

void PressButton(HWND dialog, int control) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), (LPARAM)GetDlgItem(dialog, control));
}

void SetFileDialogName(HWND dialog, const std::string& name) {
    // 1148 in the explorer kind of dialog, 1152 in the older kind.
    if (GetDlgItem(dialog, 1148)) SetDlgItemTextA(dialog, 1148, name.c_str());
    if (GetDlgItem(dialog, 1152)) SetDlgItemTextA(dialog, 1152, name.c_str());
}

void PumpAll() {
    MSG message;
    // The pauses give timers and late posts a chance to arrive for the next round.
    for (int round = 0; round < 3; ++round) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A quit message is dropped here, so it cannot end a message loop that runs later.
            if (message.message == WM_QUIT) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(10);
    }
}

std::vector<testsupport::DialogScript::Step> SelectAllAnswers() {
    return {[](HWND dialog) {
                CheckRadioButton(dialog, IDC_INPUT_SELECTING, IDC_INPUT_SCANNING, IDC_INPUT_SELECTING);
                return IDOK;
            },
            [](HWND dialog) {
                // The dialog lists the folder after it is shown.
                Later([dialog] {
                    // #32770 is the window class of dialogs; the Select All button sits in a child
                    // dialog, not in the file dialog itself.
                    HWND child = FindWindowExA(dialog, nullptr, "#32770", nullptr);
                    HWND button = child ? GetDlgItem(child, IDC_ADD_SELECT_ALL) : nullptr;
                    EXPECT_NE(button, nullptr);
                    // Without the button the dialog is cancelled, so the test fails instead of
                    // waiting in it forever.
                    if (button) PressButton(child, IDC_ADD_SELECT_ALL);
                    else PressButton(dialog, IDCANCEL);
                });
                return 0;
            }};
}
