// Window procedures and operations that the main window calls and that other
// parts of the program provide. Until the viewers, the slide show and the
// find commands arrive, placeholders.cpp stands in for theirs.
#pragma once

#include "platform/platform.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/base/errorcode.h"

// The album view (class "Client") and its navigation keys at the main window
// (1 when the key was handled); its hooks into the album core.
extern "C" LRESULT CALLBACK CLIENTPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleAlbumViewKey(HWND mainWindow, WPARAM key);
void InstallAlbumViewHooks();

extern "C" LRESULT CALLBACK FULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK FITFULLSCREENPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT CALLBACK SLIDESHOWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Reads a dropped image file and adds it to the album under its lower-cased path.
ErrorCode AddDroppedImage(const char* path, HWND progressWindow);

// The "AlbumTitle" dialog with `title` pre-filled: IDOK with the entered title, or IDCANCEL.
INT_PTR RunAlbumTitleDialog(HWND owner, char* title);
