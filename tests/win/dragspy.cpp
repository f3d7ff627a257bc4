// The shell library's drop calls, passed on to the real ones and counted.
#include <windows.h>
#include <shellapi.h>

namespace {

constexpr int MAX_CALLS = 64;
HDROP finished[MAX_CALLS];
int finishCount = 0;
char acceptCalls[MAX_CALLS + 1];  // '1' and '0' for DragAcceptFiles TRUE and FALSE, in order
int acceptCount = 0;

}  // namespace

extern "C" {

void WINAPI SpyDragAcceptFiles(HWND window, BOOL accept) {
    if (acceptCount < MAX_CALLS) acceptCalls[acceptCount++] = accept ? '1' : '0';
    acceptCalls[acceptCount] = '\0';
    DragAcceptFiles(window, accept);
}

UINT WINAPI SpyDragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    return DragQueryFileA(drop, index, buffer, size);
}

void WINAPI SpyDragFinish(HDROP drop) {
    if (finishCount < MAX_CALLS) finished[finishCount++] = drop;
    DragFinish(drop);
}

void WINAPI DragSpyReset() {
    finishCount = 0;
    acceptCount = 0;
    acceptCalls[0] = '\0';
}

// How often this drop handle was finished.
int WINAPI DragSpyFinishCount(HDROP drop) {
    int count = 0;
    for (int i = 0; i < finishCount; ++i) count += finished[i] == drop;
    return count;
}

const char* WINAPI DragSpyAcceptCalls() { return acceptCalls; }

}  // extern "C"
