// Pieces shared by the album window tests: fixture bitmaps written by the
// test, albums built from them through the real add loop, and a script of
// answers for the dialogs that the commands open, given through a CBT hook.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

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
// The file-name parts of the album's paths, in album order.
std::vector<std::string> AlbumFileNames();

// Answers the dialogs (class "#32770") of this thread in turn: each activation
// runs the next step with the dialog's handle. Steps return the command to
// post (IDOK, IDCANCEL, ...) or 0 to post nothing. Captions are recorded; an
// activation with no step left goes on to the hooks installed before.
class DialogScript {
public:
    using Step = std::function<int(HWND dialog)>;
    explicit DialogScript(std::vector<Step> steps);
    ~DialogScript();
    std::vector<std::string> captions;
    size_t Remaining() const { return steps_.size() - next_; }

private:
    friend LRESULT CALLBACK RunDialogScript(int, WPARAM, LPARAM);
    std::vector<Step> steps_;
    size_t next_ = 0;
    HWND lastDialog_ = nullptr;
    HHOOK hook_;
};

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
