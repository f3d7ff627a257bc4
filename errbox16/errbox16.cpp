// ERRBOX16.DLL: turns an ErrorCode into a message box. The texts are the
// library's own string table; the library keeps nothing between calls but
// its instance handle.
#include "errbox16/errbox16.h"

namespace {

HINSTANCE libraryInstance;

// LoadString copies at most 511 characters into the 512-byte buffer.
constexpr int messageBufferSize = 512;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        libraryInstance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" WORD WINAPI KELPLIBERRORMESSAGE(LPCSTR caption, WORD code) {
    // Aborted, bad argument and out of memory (the memory manager has told
    // the user already) are never shown, nor the Photo CD library's abort,
    // so callers may pass any result without testing it.
    if (code >= 100 && code <= 102) return static_cast<WORD>(code - 102);
    if (code == 3006) return 0;

    char message[messageBufferSize];
    if (LoadStringA(libraryInstance, code, message, messageBufferSize) <= 0)
        wsprintfA(message, "%s - %d", "An undefined error has occured.", static_cast<int>(code));
    return static_cast<WORD>(MessageBoxA(GetFocus(), message, caption, MB_ICONINFORMATION));
}
