// The modal dialogs of the album commands: information, titles, comments,
// keywords, editors, general set-up, the way of adding and sorting. Each
// runs with RunDialog from the template of the same name.
#pragma once

#include <cstddef>

#include "platform/platform.h"

extern "C" {
INT_PTR CALLBACK ABOUTDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK IMAGEINFODLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ALBUMINFODLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ALBUMTITLEDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EDITCOMMENTSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VIEWCOMMENTSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EDITKEYWORDSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VIEWKEYWORDSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EDITORSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK GENERALSETUPDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK INPUTMETHODDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SORTDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// The "AlbumTitle" dialog. With `prefill` it starts with `title`, else empty.
// IDOK with the entered title (at most 49 characters) in `title`, or IDCANCEL.
INT_PTR RunAlbumTitleDialog(HWND owner, char* title);
INT_PTR RunAlbumTitleDialog(HWND owner, char* title, bool prefill);

// "Mar 05, 1994 - 14:02:31" for a time in seconds since 1970 (local time).
void FormatAlbumDate(DWORD seconds, char* out, size_t outSize);
// A path as Image Info shows it: lower case; longer than 30 characters, the
// beginning up to the first "\" after the drive, "..." and the last "\" with
// the file name.
void ShortImagePath(const char* path, char* out, size_t outSize);
// Text of a number with thousands separators.
void FormatGroupedNumber(DWORD value, char* out, size_t outSize);
