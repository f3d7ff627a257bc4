// The Find menu: the modeless Find dialog for a keyword, comment or file-name
// search, its notification at the main window, and Repeat Find.
#pragma once

#include "platform/platform.h"

int FindImageByKeyword(HWND mainWindow);
int FindImageByComment(HWND mainWindow);
int FindImageByFileName(HWND mainWindow);
int RepeatFind(HWND mainWindow);

// The Find dialog's notification (the registered "commdlg_FindReplace"
// message) at the main window.
LRESULT HandleFindNotification(HWND mainWindow, LPARAM lParam);

// Whether a search text is remembered, which Repeat Find needs.
bool IsSearchTextRemembered();

// Forgets the search (kind, text, flags and last match), for tests.
void ForgetSearch();
