// The handlers of the album commands of the File, Edit (Add, Comments,
// Keywords), View, Help and Preferences menus, one per command. Each returns
// the dispatcher's result: 1 when the main window must refresh everything,
// else 0.
#pragma once

#include "platform/platform.h"

// File
int NewAlbum(HWND mainWindow);
int OpenAlbumFile(HWND mainWindow);
int CloseAlbum(HWND mainWindow);
int SaveAlbumFile(HWND mainWindow);
int SaveAlbumFileAs(HWND mainWindow);
int DeleteAlbumFile(HWND mainWindow);
int MergeAlbumFile(HWND mainWindow);
int SortAlbumImages(HWND mainWindow);
int EditAlbumTitle(HWND mainWindow);
// Edit
int AddImages(HWND mainWindow);
int EditImageComments(HWND mainWindow);
int EditImageKeywords(HWND mainWindow);
// View
int ShowAlbumInfo(HWND mainWindow);
int ShowImageInfo(HWND mainWindow);
int ShowImageComments(HWND mainWindow);
int ShowImageKeywords(HWND mainWindow);
// Help
int ShowAbout(HWND mainWindow);
// Preferences
int ChooseEditors(HWND mainWindow);
int ChooseGeneralSetup(HWND mainWindow);
int ChooseSelectionColor(HWND mainWindow);

// Asks for the title of a new album ("AlbumTitle", empty) and empties the
// album under that title as "Untitled.alb" (lower-cased when asked); false
// when the user cancelled.
bool StartUntitledAlbum(HWND owner, bool lowerCaseName);

// The save question: returns IDYES (after sending Save), IDNO, IDCANCEL, or
// IDNO at once when the album is unchanged or has no images.
int AskToSaveAlbum(HWND owner);
