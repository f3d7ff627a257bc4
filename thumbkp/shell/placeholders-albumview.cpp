// Stand-in for the album view until its window code arrives: an empty grey
// window, no navigation keys, and error boxes for the album core.
#include "thumbkp/album/album.h"
#include "thumbkp/shell/helpers.h"
#include "thumbkp/shell/pendingparts.h"

extern "C" LRESULT CALLBACK CLIENTPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT HandleAlbumViewKey(HWND, WPARAM) { return 0; }

namespace {
void ShowAlbumErrorCode(ErrorCode code) { ShowErrorCode(code); }
}  // namespace

void InstallAlbumViewHooks() {
    AlbumViewHooks hooks = GetAlbumViewHooks();
    hooks.showError = ShowAlbumErrorCode;
    SetAlbumViewHooks(hooks);
}
