// Pieces shared by the album window tests: fixture bitmaps written by the
// test, albums built from them through the real add loop, colours read back
// from the view, and the clicks that the dialogs' scripts give
// (support/messageboxes.h).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "support/messageboxes.h"
#include "thumbkp/album/album.h"

// Writes a 24-bit BMP of w x h filled with one colour (a white dot at the
// top-left corner so that no two sizes look alike).
void WriteSolidBmp(const std::string& path, int width, int height, COLORREF color);
// A distinct colour for fixture number i.
COLORREF FixtureColor(int i);

// Adds the files to the open album with the add-by-selecting loop.
void AddFilesToAlbum(const std::vector<std::string>& paths);
// An open, unsaved album "test.alb" of `count` fixture images image001.bmp...
// written into `directory` (w x h each).
void MakeFixtureAlbum(const std::string& directory, int count, int width = 16, int height = 12);
// Saves an album of `count` fixture images as `name` in `directory` (titled
// `title`, or the fixture title) and leaves no album open; returns its path.
std::string SaveFixtureAlbum(const std::string& directory, const std::string& name, int count,
                             const char* title = nullptr);
// Gives the album view a client area of w x h, scroll bar or not, and lays
// it out again.
void SizeAlbumView(int width, int height);
// The file-name parts of the album's paths, in album order.
std::vector<std::string> AlbumFileNames();

// The colours of a window's client area read back through its device
// context with the display palette selected, as the view draws with it on a
// palette display (without a palette the readback is that of WindowPixels).
std::vector<COLORREF> ReadViewColors(HWND window, int* width, int* height);

// The text of a dialog control.
std::string ControlText(HWND dialog, int control);
// Runs `action` from the message loop that runs next (a dialog's own loop
// too), once the work of the current message is done.
void Later(std::function<void()> action);
// Presses a push button of a dialog (posted, as a click would).
void PressButton(HWND dialog, int control);
// Fills the name field of an open-file dialog of either kind.
void SetFileDialogName(HWND dialog, const std::string& name);

// Pumps messages until nothing is waiting.
void PumpAll();

// The answers to Add's dialogs that add every file its open-file dialog
// lists: "Add Files by" selecting, then the "Select All" button.
std::vector<testsupport::DialogScript::Step> SelectAllAnswers();
