// A hidden window and a message loop: keeps the Wine session alive between
// test programs so that each one does not wait for Wine's services to start
// and stop again. Ends on WM_CLOSE (or when wineserver is killed).
#include <windows.h>

static LRESULT CALLBACK KEEPERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = KEEPERPROC;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "ThumbkeepWineKeeper";
    if (!RegisterClassA(&windowClass)) return 1;
    if (!CreateWindowA("ThumbkeepWineKeeper", "", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr)) return 1;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
