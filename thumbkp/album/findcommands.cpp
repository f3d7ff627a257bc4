/*
 * Runs the Find commands around a modeless dialog. A command records the kind of search and opens
 * the dialog, which writes the typed text straight into the shared search state. The dialog then
 * notifies the main window, whose handler takes over the flags, closes the dialog and searches
 * from the first image. Repeat Find continues from the last match with the same state, until a
 * search without a result clears the text.
 */
#include "thumbkp/album/findcommands.h"

#include <commdlg.h>

#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/album/dialogcommon.h"
#include "thumbkp/album/find.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/windowservices.h"

namespace {


// The search, kept between searches: the Find dialog edits the text in place.
struct Search {
    int kind = FIND_NONE;
    char text[FIND_TEXT_SIZE] = "";
    bool matchCase = false;
    bool wholeWord = false;
    DWORD lastMatch = 0;
};
// Shared by the dialog, the notification handler and Repeat Find; `lastMatch` is an image number,
// 0 when there is none.
Search search;
FINDREPLACEA findReplace;  // must live while the dialog is open

extern "C" UINT_PTR CALLBACK FINDDLGHOOK(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        LookThreeD(dialog);
        // A nonzero answer lets the common dialog show itself; with FALSE here the hook would have
        // to do that.
        return TRUE;
    }
    return FALSE;
}

int OpenFindDialog(HWND mainWindow, int kind) {
    // Set before the test for an open dialog, so choosing another Find command while it is open
    // changes what that dialog will search.
    search.kind = kind;
    if (App.findDialog) {
        SetFocus(App.findDialog);
        return 0;
    }
    std::memset(&findReplace, 0, sizeof findReplace);
    findReplace.lStructSize = sizeof findReplace;
    findReplace.hwndOwner = mainWindow;
    findReplace.hInstance = App.instance;
    findReplace.Flags = FR_HIDEUPDOWN | FR_DOWN | FR_ENABLEHOOK;
    // The dialog keeps this pointer while it is open, which is why the text is in static storage.
    // The remembered text also appears as the first proposal.
    findReplace.lpstrFindWhat = search.text;
    findReplace.wFindWhatLen = sizeof search.text;
    findReplace.lpfnHook = FINDDLGHOOK;
    // When the dialog cannot be created this stays null, and the next Find command tries again.
    App.findDialog = FindTextA(&findReplace);
    return 0;
}

// Makes image n current and brings it into view: on the page its cell and
// the old current one are redrawn, off it the view is laid out again.
void ShowFoundImage(DWORD number) {
    search.lastMatch = number;
    const DWORD pageSize = (DWORD)(AlbumViewColumns() * AlbumViewRows());
    const DWORD old = theAlbum.current;
    theAlbum.current = number;
    // With a top of 5 and a page of 4 by 3 cells, images 5 to 16 are on the page and 17 is not.
    if (theAlbum.top != 0 && number >= theAlbum.top && number < theAlbum.top + pageSize) {
        RedrawCell(old);
        RedrawCell(number);
    } else {
        RefreshAlbumView();
    }
    SendToStatusBar(SBM_SHOWIMAGE);
}

void SearchFrom(HWND mainWindow, DWORD first, const char* notFound) {
    const DWORD found = FindInAlbum(search.kind, search.matchCase, search.wholeWord, search.text, first);
    if (found != 0) {
        ShowFoundImage(found);
        return;
    }
    // Clearing the text makes IsSearchTextRemembered false, so Repeat Find does nothing until a
    // new text is entered. The kind and flags stay.
    search.text[0] = '\0';
    search.lastMatch = 0;
    MessageBoxA(mainWindow, notFound, PROGRAM_CAPTION, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

int FindImageByKeyword(HWND mainWindow) { return OpenFindDialog(mainWindow, FIND_KEYWORD); }
int FindImageByComment(HWND mainWindow) { return OpenFindDialog(mainWindow, FIND_COMMENT); }
int FindImageByFileName(HWND mainWindow) { return OpenFindDialog(mainWindow, FIND_FILE_NAME); }

int RepeatFind(HWND mainWindow) {
    if (!IsSearchTextRemembered() || search.kind == FIND_NONE) return 0;
    // Starting one past the last match keeps the same image from being found again: after image 7
    // the search begins at 8.
    SearchFrom(mainWindow, search.lastMatch + 1, "Unable to find another match for that search text.");
    return 0;
}

LRESULT HandleFindNotification(HWND mainWindow, LPARAM lParam) {
    if (!App.findDialog) return 0;
    const FINDREPLACEA* notice = reinterpret_cast<const FINDREPLACEA*>(lParam);
    if (notice->Flags & FR_DIALOGTERM) {
        // The dialog is closing by itself, so its handle must not be used any more.
        App.findDialog = nullptr;
        return 0;
    }
    // The flags are read before the dialog is told to close, because `notice` refers to the
    // dialog's own structure, which closing updates.
    search.matchCase = (notice->Flags & FR_MATCHCASE) != 0;
    search.wholeWord = (notice->Flags & FR_WHOLEWORD) != 0;
    HWND dialog = App.findDialog;
    // Cancelling closes the dialog after one search. It sends its closing notification to the main
    // window before this call returns, so this handler is entered again and clears the handle.
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    App.findDialog = nullptr;
    SearchFrom(mainWindow, 1, "Unable to find match for that search text.");
    return 0;
}

bool IsSearchTextRemembered() { return search.text[0] != '\0'; }

void ForgetSearch() { search = Search(); }
