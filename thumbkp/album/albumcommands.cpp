/*
 * Carries out the album menu commands on the one global album, theAlbum, and tells the dispatcher
 * whether the main window needs a full refresh. New, Open and Close replace or empty the album, so
 * they first go through AskToSaveAlbum and stop on Cancel. Some commands start another by sending
 * WM_COMMAND: the save question sends Save, Save sends Save As when the album has no directory
 * yet, and New sends Add. theAlbum.changed links them: edits set it, a successful save clears it,
 * and the save question depends on it.
 */
#include "thumbkp/album/albumcommands.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/album/dialogs.h"
#include "thumbkp/album/filedialogs.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/album/sort.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/applicationsettings.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/resources/resource.h"

namespace {

constexpr char SAVE_QUESTION[] = "The Album has changed, would you like to save the changes?";

// Joins directory and file name, adding a backslash only where the directory lacks one: "c:\pics"
// and "c:\pics\" both give "c:\pics\a.alb" for a.alb. An empty directory gives the bare file name,
// and a result too long for `out` is cut off.
void FullAlbumPath(char* out, size_t outSize) {
    const size_t length = std::strlen(theAlbum.directory);
    const bool separator = length > 0 && theAlbum.directory[length - 1] != '\\';
    std::snprintf(out, outSize, "%s%s%s", theAlbum.directory, separator ? "\\" : "", theAlbum.fileName);
}

bool Ask(HWND owner, const char* question) {
    return MessageBoxA(owner, question, PROGRAM_CAPTION, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Saves the album to `path` in busy mode, "Saving - " and `name` in the
// status bar, and shows a failure.
ErrorCode SaveAlbumInBusyMode(const char* path, const char* name) {
    SetOperationText("Saving - ", name);
    // The busy state spans just the writing; it ends before a failure is shown.
    BeginBusy();
    const ErrorCode result = SaveAlbum(App.statusBar, path);
    EndBusy();
    ShowErrorCode(result);
    return result;
}

// Sends by hand the message Windows sends before a menu opens, so that the window's own handler
// brings the menu up to date at once.
void UpdateMainMenu(HWND mainWindow) { SendMessage(mainWindow, WM_INITMENU, (WPARAM)GetMenu(mainWindow), 0); }

// A dialog that only shows something changes nothing the main window shows.
int ShowDialog(HWND owner, const char* name, DLGPROC procedure) {
    RunDialog(owner, App.instance, name, procedure);
    return 0;
}

}  // namespace

int AskToSaveAlbum(HWND owner) {
    // An album without images counts as nothing to save, even when its title was changed.
    if (!theAlbum.changed || theAlbum.count == 0) return IDNO;
    const int answer = MessageBoxA(owner, SAVE_QUESTION, PROGRAM_CAPTION, MB_YESNOCANCEL | MB_ICONQUESTION);
    // SendMessage, not PostMessage: the Save command must have run before the caller goes on to
    // empty the album.
    if (answer == IDYES) SendMessage(App.mainWindow, WM_COMMAND, IDM_SAVE, 0);
    return answer;
}

bool StartUntitledAlbum(HWND owner, bool lowerCaseName) {
    // The title is collected in a local buffer before EmptyAlbum runs, so cancelling the dialog
    // leaves the present album as it was. The directory is not set here; NewAlbum clears it
    // itself.
    char title[ALBUM_TITLE_SIZE] = "";
    if (RunAlbumTitleDialog(owner, title) != IDOK) return false;
    EmptyAlbum();
    std::snprintf(theAlbum.title, sizeof theAlbum.title, "%s", title);
    std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "%s%s", "Untitled", ".alb");
    if (lowerCaseName) LowerCaseText(theAlbum.fileName);
    return true;
}

// ---- File ----------------------------------------------------------------------

int NewAlbum(HWND mainWindow) {
    if (AskToSaveAlbum(mainWindow) == IDCANCEL) return 0;
    if (!StartUntitledAlbum(mainWindow, true)) return 0;
    // An empty directory marks an album that has no file yet: SaveAlbumFile then turns Save into
    // Save As.
    theAlbum.directory[0] = '\0';
    SetMainWindowTitle(theAlbum.fileName);
    RefreshAlbumView();
    ShowStatusFields();
    UpdateMainMenu(mainWindow);
    theAlbum.creationTime = (DWORD)std::time(nullptr);
    // A new album goes straight on to adding images. The title, view, status fields and menu were
    // refreshed above, so the result is 0.
    SendMessage(mainWindow, WM_COMMAND, IDM_ADD, 0);
    return 0;
}

int OpenAlbumFile(HWND mainWindow) {
    if (AskToSaveAlbum(mainWindow) == IDCANCEL) return 0;
    char initial[256];
    InitialDirectory(SETTING_ALBUM_OPEN, initial, sizeof initial);
    char path[PATH_BUFFER_SIZE] = "";
    if (!RunAlbumFileDialog(mainWindow, nullptr, initial, path, OFN_PATHMUSTEXIST)) return 0;
    // The extension and the lower case are settled before the path is remembered, stored in the
    // album or opened, so all of them use the same spelling.
    ForceAlbumExtension(path, sizeof path);
    LowerCaseText(path);
    RememberDirectoryOf(SETTING_ALBUM_OPEN, path);

    EmptyAlbum();
    SetAlbumPath(path);
    theAlbum.onDisk = 1;
    SetOperationText("Reading - ", theAlbum.fileName);
    BeginBusy();
    const ErrorCode result = LoadAlbum(App.statusBar, path);
    // The first image becomes the current one; 0 stands for none in an empty album.
    theAlbum.current = theAlbum.count ? 1 : 0;
    // Any result but ERR_NONE, an abort included, empties the album here, whereas OpenAlbum keeps
    // the records read before an abort. Only a complete load enters the path as the last and a
    // recent album.
    if (result != ERR_NONE) {
        ShowErrorCode(result);
        EmptyAlbum();
        EndBusy();
    } else {
        EndBusy();
        WriteLastAlbum(path);
        MoveRecentAlbumToTop(path);
    }
    return 1;
}

int CloseAlbum(HWND mainWindow) {
    if (AskToSaveAlbum(mainWindow) == IDCANCEL) return 0;
    EmptyAlbum();
    return 1;
}

int SaveAlbumFile(HWND mainWindow) {
    if (theAlbum.directory[0] == '\0') {
        SendMessage(mainWindow, WM_COMMAND, IDM_SAVE_AS, 0);
        return 0;
    }
    // The changed mark is cleared only after a successful save, so after a failure the save
    // question still comes up.
    char path[600];
    FullAlbumPath(path, sizeof path);
    if (SaveAlbumInBusyMode(path, theAlbum.fileName) == ERR_NONE) theAlbum.changed = 0;
    return 0;
}

int SaveAlbumFileAs(HWND mainWindow) {
    char initial[256];
    InitialDirectory(SETTING_ALBUM_SAVE, initial, sizeof initial);
    char path[PATH_BUFFER_SIZE];
    std::snprintf(path, sizeof path, "%s", theAlbum.fileName);
    if (!RunAlbumFileDialog(mainWindow, "Save As", initial, path, OFN_PATHMUSTEXIST)) return 0;
    ForceAlbumExtension(path, sizeof path);
    // Tested after the extension was forced, so the question is about the name that will be
    // written: "trip" typed over an existing trip.alb must ask too. The dialog flags request no
    // overwrite prompt of their own.
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES &&
        !Ask(mainWindow, "This filename is in use. Do you want to overwrite the existing file?"))
        return 0;
    LowerCaseText(path);
    RememberDirectoryOf(SETTING_ALBUM_SAVE, path);
    // Set before the save because WriteRecords copies theAlbum.creationTime into the file header.
    theAlbum.creationTime = (DWORD)std::time(nullptr);

    const ErrorCode result = SaveAlbumInBusyMode(path, path + FileNameOffset(path));
    SetAlbumPath(path);
    WriteLastAlbum(path);
    if (result == ERR_NONE) {
        theAlbum.changed = 0;
        theAlbum.onDisk = 1;
        // The saved album is offered again from the File menu.
        MoveRecentAlbumToTop(path);
    }
    SetMainWindowTitle(theAlbum.fileName);
    return 0;
}

int DeleteAlbumFile(HWND mainWindow) {
    char path[600];
    FullAlbumPath(path, sizeof path);
    // Room for the longest path, 599 characters, the 33 characters of the question around it and
    // the terminator.
    char question[700];
    std::snprintf(question, sizeof question, "Are you sure you want to delete %s?", path);
    if (!Ask(mainWindow, question)) return 0;
    if (!DeleteFileA(path))
        MessageBoxA(mainWindow, "Unable to delete the file.", PROGRAM_CAPTION, MB_OK | MB_ICONEXCLAMATION);
    theAlbum.onDisk = 0;
    RemoveRecentAlbum(path);
    return 0;
}

int MergeAlbumFile(HWND mainWindow) {
    char path[PATH_BUFFER_SIZE] = "";
    if (!RunAlbumFileDialog(mainWindow, "Select the File to Merge", nullptr, path,
                            OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST))
        return 0;
    SetOperationText("Merging Files");
    BeginBusy();
    const ErrorCode result = MergeAlbum(App.statusBar, path);
    EndBusy();
    if (result != ERR_NONE) ShowErrorCode(result);
    else theAlbum.changed = 1;
    // Returns 1 even after a failure or an abort, because the records appended until then stay in
    // the album and must be drawn.
    return 1;
}

int SortAlbumImages(HWND mainWindow) {
    if (RunSortDialog(mainWindow) != IDOK) return 0;
    int key = ReadSettingInt(SETTING_ALBUM_SORT_BY);
    // The dialog hands its choice over through the settings, which can hold other values, so both
    // are checked. The range test needs the sort keys to be consecutive: a new key outside width
    // to file size would fall back to width.
    if (key < SORT_BY_WIDTH || key > SORT_BY_FILE_SIZE) key = SORT_BY_WIDTH;
    int order = ReadSettingInt(SETTING_ALBUM_SORT_ORDER);
    if (order != SORT_ASCENDING && order != SORT_DESCENDING) order = SORT_ASCENDING;
    ShowHourglass();
    const ErrorCode result = SortAlbum(key, order == SORT_DESCENDING);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // A sort stopped by a failed swap has still moved entries: the drawn
    // bitmaps are stale and the order reached is the album's.
    if (result != ERR_NONE) ShowErrorCode(result);
    // Running out of memory is the one failure that continues to the flush and the changed mark;
    // after other errors nothing is refreshed.
    if (result != ERR_NONE && result != ERR_OUT_OF_MEMORY) return 0;
    FlushCache();
    theAlbum.changed = 1;
    return 1;
}

int EditAlbumTitle(HWND mainWindow) {
    // The dialog works directly on theAlbum.title, so there is nothing to copy back after OK.
    if (RunAlbumTitleDialog(mainWindow, theAlbum.title, true) != IDOK) return 0;
    theAlbum.changed = 1;
    SendToStatusBar(SBM_SHOWTITLE);
    return 0;
}

// ---- Edit ----------------------------------------------------------------------

int AddImages(HWND mainWindow) {
    if (RunInputMethodDialog(mainWindow) != IDOK) return 0;
    const int method = ReadSettingInt(SETTING_ALBUM_INPUT_METHOD);
    // Method 100 picks single files; every other stored value scans directories.
    const int result = method == 100 ? AddBySelecting(mainWindow) : ScanDirectories(mainWindow);
    if (result == 0) {
        theAlbum.changed = 1;
        return 1;
    }
    // A nonzero result leads to no full refresh, so for a still empty album the title, status bar,
    // menu and view are brought up to date here.
    if (theAlbum.count == 0) {
        SetMainWindowTitle(theAlbum.fileName);
        SendToStatusBar(SBM_SHOWTITLE);
        UpdateMainMenu(mainWindow);
        RefreshAlbumView();
    }
    return 0;
}

int EditImageComments(HWND mainWindow) {
    // The changed mark follows OK only; Cancel does not make the album ask to be saved.
    if (RunEditCommentsDialog(mainWindow) == IDOK) theAlbum.changed = 1;
    return 0;
}

int EditImageKeywords(HWND mainWindow) {
    if (RunEditKeywordsDialog(mainWindow) == IDOK) theAlbum.changed = 1;
    return 0;
}

// ---- View and Help ------------------------------------------------------------

int ShowAlbumInfo(HWND mainWindow) { return ShowDialog(mainWindow, "AlbumInfo", ALBUMINFODLG); }
int ShowImageInfo(HWND mainWindow) { return ShowDialog(mainWindow, "ImageInfo", IMAGEINFODLG); }
int ShowImageComments(HWND mainWindow) { return ShowDialog(mainWindow, "ViewComments", VIEWCOMMENTSDLG); }
int ShowImageKeywords(HWND mainWindow) { return ShowDialog(mainWindow, "ViewKeywords", VIEWKEYWORDSDLG); }
int ShowAbout(HWND mainWindow) { return ShowDialog(mainWindow, "About", ABOUTDLG); }

// ---- Preferences -----------------------------------------------------------------

int ChooseEditors(HWND mainWindow) {
    // The Edit Using menu lists the editors.
    if (RunEditorsDialog(mainWindow) == IDOK) UpdateMainMenu(mainWindow);
    return 0;
}

int ChooseGeneralSetup(HWND mainWindow) {
    RunGeneralSetupDialog(mainWindow);
    return 0;
}

int ChooseSelectionColor(HWND mainWindow) {
    // Static because ChooseColorA writes the user's custom colors back into this array; they last
    // until the program ends.
    static COLORREF customColors[16] = {};
    CHOOSECOLORA choice = {};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = mainWindow;
    choice.rgbResult = RGB(App.selectionRed, App.selectionGreen, App.selectionBlue);
    choice.lpCustColors = customColors;
    // CC_RGBINIT makes the dialog start from rgbResult; without it the present selection color
    // would be ignored.
    choice.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (ChooseColorA(&choice)) {
        App.selectionRed = GetRValue(choice.rgbResult);
        App.selectionGreen = GetGValue(choice.rgbResult);
        App.selectionBlue = GetBValue(choice.rgbResult);
    }
    WriteSettingInt(SETTING_SELECTION_RED, App.selectionRed);
    WriteSettingInt(SETTING_SELECTION_GREEN, App.selectionGreen);
    WriteSettingInt(SETTING_SELECTION_BLUE, App.selectionBlue);
    // The current cell is the one drawn with the selection color, so it alone is redrawn.
    RedrawCell(theAlbum.current);
    return 0;
}
