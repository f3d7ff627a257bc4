// ERRBOX16.DLL: turns an ErrorCode into a message box. The texts are the
// library's own string table; the library keeps nothing between calls but
// its instance handle.
#include "errbox16/errbox16.h"

#include "thumbkp/base/errorcode.h"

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
    // Silent codes show nothing; the user's abort, a bad argument and out of
    // memory answer code - 102 (-2, -1, 0), the Photo CD library's abort 0.
    if (IsSilentErrorCode(code))
        return code <= ERR_OUT_OF_MEMORY ? static_cast<WORD>(code - ERR_OUT_OF_MEMORY) : WORD(0);

    char message[messageBufferSize];
    if (LoadStringA(libraryInstance, code, message, messageBufferSize) <= 0)
        wsprintfA(message, "%s - %d", "An undefined error has occured.", static_cast<int>(code));
    return static_cast<WORD>(MessageBoxA(GetFocus(), message, caption, MB_ICONINFORMATION));
}
