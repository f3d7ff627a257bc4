/*
 * Writes test bitmaps byte by byte and drives windows of the calling thread through the program's
 * message loop. A test usually fills an image from PatternColor, then recomputes the same colours
 * to judge what the window shows. KeyPress and OneMessage only build message lists; RunLoopWith
 * supplies the target window and runs them. Posting, quitting and the window search all work per
 * thread, so call these from the thread that owns the windows.
 */
#include "viewer_support.h"

#include <cstdio>

#include "thumbkp/shell/startup.h"

namespace {

// Low byte first, as bitmap headers need: the value 54 in four bytes becomes 36 00 00 00 in hex.
void Put(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back((unsigned char)(value >> (8 * i)));
}

}  // namespace

void WriteBitmapFile(const std::string& path, int width, int height, int bits, const std::vector<RGBQUAD>& palette,
                     const std::function<uint32_t(int x, int y)>& pixel) {
    // Rows are padded to whole 32-bit units: 97 pixels at 24 bits need 291 bytes and take 292.
    const int stride = ((width * bits + 31) / 32) * 4;
    const int colors = bits == 24 ? 0 : 1 << bits;
    const uint32_t offset = 54 + 4 * colors;
    std::vector<unsigned char> file = {'B', 'M'};
    Put(file, offset + (uint32_t)stride * height, 4);
    Put(file, 0, 4);
    Put(file, offset, 4);
    Put(file, 40, 4);
    Put(file, width, 4);
    Put(file, height, 4);
    Put(file, 1, 2);
    Put(file, bits, 2);
    Put(file, 0, 4);
    Put(file, (uint32_t)stride * height, 4);
    Put(file, 2835, 4);
    Put(file, 2835, 4);
    Put(file, colors, 4);
    Put(file, 0, 4);
    // A short palette is filled up with black, and entries beyond 2^bits are ignored.
    for (int i = 0; i < colors; ++i) {
        const RGBQUAD entry = i < (int)palette.size() ? palette[i] : RGBQUAD{};
        file.insert(file.end(), {entry.rgbBlue, entry.rgbGreen, entry.rgbRed, 0});
    }
    std::vector<unsigned char> row((size_t)stride);
    for (int storageRow = 0; storageRow < height; ++storageRow) {
        // A positive height means the bottom row is stored first.
        const int y = height - 1 - storageRow;
        // The buffer is reused and palette pixels are OR-ed in, so bits of the previous row would
        // otherwise remain.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            const uint32_t value = pixel(x, y);
            if (bits == 24) {
                row[x * 3] = value & 255;
                row[x * 3 + 1] = (value >> 8) & 255;
                row[x * 3 + 2] = (value >> 16) & 255;
            } else {
                const int perByte = 8 / bits;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 3 goes to byte 1 with
                // shift 0. The mask keeps an oversized index out of its neighbours.
                const int shift = (perByte - 1 - x % perByte) * bits;
                row[x / perByte] |= (unsigned char)((value & ((1u << bits) - 1)) << shift);
            }
        }
        file.insert(file.end(), row.begin(), row.end());
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

uint32_t PatternColor(int x, int y) {
    // Six column blocks add at most 40, less than the row step of 48, so the sums never coincide.
    // Pixel (300, 520) gives 8 + 8 + 96 = 112.
    const uint32_t blue = 8 + (uint32_t)(x >> 8) * 8 + (uint32_t)(y >> 8) * 48;
    return ((uint32_t)(x & 255) << 16) | ((uint32_t)(y & 255) << 8) | (blue & 255);
}

HWND FindThreadWindow(const char* className) {
    struct Search {
        const char* className;
        HWND found;
    } search = {className, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            Search* s = reinterpret_cast<Search*>(data);
            char name[64] = "";
            GetClassNameA(window, name, sizeof name);
            if (lstrcmpiA(name, s->className) == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void RunLoopWith(HWND target, const std::vector<MSG>& messages) {
    for (const MSG& message : messages) PostMessageA(target, message.message, message.wParam, message.lParam);
    // WM_QUIT comes once the queue is empty, so every message above is handled first.
    PostQuitMessage(0);
    RunMessageLoop();
}

std::vector<MSG> KeyPress(WPARAM key) {
    MSG down = {};
    down.message = WM_KEYDOWN;
    down.wParam = key;
    down.lParam = 1;
    MSG up = down;
    up.message = WM_KEYUP;
    // Bits 30 and 31 mark a key that was down and is now released.
    up.lParam = (LPARAM)0xC0000001u;
    return {down, up};
}

std::vector<MSG> OneMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m = {};
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    return {m};
}

SIZE ScreenSize() { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }
