// Pieces shared by the viewer and slide-show tests: bitmap files of any
// depth written pixel by pixel, the windows of this thread by class, keys
// and clicks through the program's own message loop, and the screen read
// back from a window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes an uncompressed Windows bitmap of w x h at `bits` (1, 4, 8 or 24).
// `pixel(x, y)` (y from the top) gives the palette index, or for 24 bits
// 0x00RRGGBB. `palette` has 2^bits entries for palette depths.
void WriteBitmapFile(const std::string& path, int width, int height, int bits, const std::vector<RGBQUAD>& palette,
                     const std::function<uint32_t(int x, int y)>& pixel);

// A 24-bit colour that tells every pixel of an image up to 1535 x 1279 apart
// and is never black: red x mod 256, green y mod 256, blue from the high bits.
uint32_t PatternColor(int x, int y);
inline COLORREF PatternColorRef(int x, int y) {
    const uint32_t c = PatternColor(x, y);
    return RGB((c >> 16) & 255, (c >> 8) & 255, c & 255);
}

// A window of this thread with the class name, or 0.
HWND FindThreadWindow(const char* className);

// Posts the messages to `target` and runs the program's message loop until
// they are all handled (a WM_QUIT posted after them ends it).
void RunLoopWith(HWND target, const std::vector<MSG>& messages);
// A key pressed and released.
std::vector<MSG> KeyPress(WPARAM key);
// A single message.
std::vector<MSG> OneMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// The screen size the program sees.
SIZE ScreenSize();
