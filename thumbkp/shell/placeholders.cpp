// Stand-ins for operations of parts of the program that are not built yet.
// Each goes when the real one arrives.
#include "thumbkp/shell/menus.h"
#include "thumbkp/shell/viewerwindows.h"

extern "C" LRESULT CALLBACK FULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

extern "C" LRESULT CALLBACK FITFULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

extern "C" LRESULT CALLBACK SLIDESHOWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

bool IsSearchTextRemembered() { return false; }
