// The modal dialogs of the album commands: information, titles, comments,
// keywords, editors, general set-up, the way of adding and sorting. Those that
// only show something run with RunDialog from the template of the same name;
// each that asks runs through its Run...Dialog, which answers IDOK or IDCANCEL.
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
// "EditComments" and "EditKeywords" of the current image: IDOK when they were stored.
INT_PTR RunEditCommentsDialog(HWND owner);
INT_PTR RunEditKeywordsDialog(HWND owner);
// "Editors": IDOK when the editors were stored; Cancel puts them back.
INT_PTR RunEditorsDialog(HWND owner);
// "GeneralSetup", "INPUTMETHOD" (the way of adding) and "Sort": IDOK when
// the choices were stored in the settings.
INT_PTR RunGeneralSetupDialog(HWND owner);
INT_PTR RunInputMethodDialog(HWND owner);
INT_PTR RunSortDialog(HWND owner);

// "Mar 05, 1994 - 14:02:31" for a time in seconds since 1970 (local time).
void FormatAlbumDate(DWORD seconds, char* out, size_t outSize);
// A path as Image Info shows it: lower case; longer than 30 characters, the
// beginning up to the first "\" after the drive, "..." and the last "\" with
// the file name.
void ShortImagePath(const char* path, char* out, size_t outSize);
// The short form of a recent album's or an editor's path, lower case: the
// path when it has at most 30 characters, else its first three characters,
// "..." and the part from its last "\" on.
void ShortAlbumPath(const char* path, char* out, size_t outSize);
// Text of a number with thousands separators.
void FormatGroupedNumber(DWORD value, char* out, size_t outSize);
