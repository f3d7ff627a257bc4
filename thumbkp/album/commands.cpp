/*
 * Carries out the menu commands on the one open album. Each Run...Command function near the end
 * picks a helper from the unnamed namespace by command number and passes its 0 or 1 back. The
 * helpers share theAlbum and App, and take remembered directories and sort choices from the
 * settings. Loading, saving and merging set the operation text, then run between BeginBusy and
 * EndBusy. Where one command leads to another, as New does to Add, it is sent to the main window
 * as WM_COMMAND.
 */
#include "thumbkp/album/commands.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/album/dialogs.h"
#include "thumbkp/album/paths.h"
#include "thumbkp/album/sort.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/shell/busy.h"
#include "thumbkp/shell/commands.h"
#include "thumbkp/shell/helpers.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/base/settings.h"
#include "thumbkp/shell/shellsettings.h"
#include "thumbkp/base/paths.h"

namespace {

// The dialog reads pairs of text and pattern, each ended by a zero, until it meets an empty
// string. The literal's own closing zero after the written one makes that empty string, so the
// last \0 must stay.
constexpr char ALBUM_FILTER[] = "Album Files (*.ALB)\0*.ALB\0";

void SendStatus(UINT message) {
    if (App.statusBar) SendMessage(App.statusBar, message, 0, 0);
}

// A bare drive such as "c:" means the current directory of that drive, so a "\" is added to name
// its root. For "c:" the length is 2 and the result needs 4 characters; in a smaller buffer the
// text stays as read.
void InitialDirectory(SettingKey key, char* out, size_t outSize) {
    ReadSettingText(key, out, outSize);
    const size_t length = std::strlen(out);
    if (length > 0 && out[length - 1] == ':' && length + 1 < outSize) {
        out[length] = '\\';
        out[length + 1] = '\0';
    }
}

// The chosen path's directory, with its "\", is remembered under `key`.
void RememberDirectoryOf(SettingKey key, const char* path) {
    char directory[256];
    // The precision ends the copy where the file name starts: "c:\pics\a.alb" has offset 8 and
    // gives "c:\pics\".
    std::snprintf(directory, sizeof directory, "%.*s", (int)FileNameOffset(path), path);
    RememberDirectory(key, directory);
}

// Adds a "\" only where the directory lacks one: "c:\pics" and "a.alb" give "c:\pics\a.alb", while
// "c:\" gets no second one. With an empty directory the result is the bare file name.
void FullAlbumPath(char* out, size_t outSize) {
    const size_t length = std::strlen(theAlbum.directory);
    const bool separator = length > 0 && theAlbum.directory[length - 1] != '\\';
    std::snprintf(out, outSize, "%s%s%s", theAlbum.directory, separator ? "\\" : "", theAlbum.fileName);
}

bool Ask(HWND owner, const char* question) {
    return MessageBoxA(owner, question, PROGRAM_CAPTION, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---- File ----------------------------------------------------------------------

int NewAlbum(HWND mainWindow) {
    // Both questions come before EmptyAlbum, and the title goes into a local buffer, so cancelling
    // either one leaves the open album's entries and title in place.
    if (AskToSaveAlbum(mainWindow) == IDCANCEL) return 0;
    char title[ALBUM_TITLE_SIZE] = "";
    if (RunAlbumTitleDialog(mainWindow, title, false) != IDOK) return 0;
    EmptyAlbum();
    std::snprintf(theAlbum.title, sizeof theAlbum.title, "%s", title);
    std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "%s%s", "Untitled", ".alb");
    LowerCaseText(theAlbum.fileName);
    // An empty directory marks an album that has no file yet; SaveAlbumFile tests for it and turns
    // to Save As.
    theAlbum.directory[0] = '\0';
    SetMainWindowTitle();
    RefreshAlbumView();
    ShowStatusFields();
    // Windows sends this message when the user opens a menu. Sending it here runs the window's
    // handler at once for the new, empty album.
    SendMessage(mainWindow, WM_INITMENU, (WPARAM)GetMenu(mainWindow), 0);
    theAlbum.creationTime = (DWORD)std::time(nullptr);
    // Sent to the window instead of calling AddImages, so that the result of adding goes through
    // the dispatcher; New itself returns 0.
    SendMessage(mainWindow, WM_COMMAND, IDM_ADD, 0);
    return 0;
}

int OpenAlbumFile(HWND mainWindow) {
    if (AskToSaveAlbum(mainWindow) == IDCANCEL) return 0;
    char initial[256];
    InitialDirectory(SETTING_ALBUM_OPEN, initial, sizeof initial);
    char path[PATH_BUFFER_SIZE] = "";
    // Only the directory has to exist, so a name without a file can get past the dialog; the
    // result of LoadAlbum decides then.
    if (!RunAlbumFileDialog(mainWindow, nullptr, initial, path, OFN_PATHMUSTEXIST)) return 0;
    ForceAlbumExtension(path, sizeof path);
    LowerCaseText(path);
    RememberDirectoryOf(SETTING_ALBUM_OPEN, path);

    // From here the previous album is gone. A failed load ends with an empty album, not with the
    // old one.
    EmptyAlbum();
    SetAlbumPath(path);
    theAlbum.onDisk = 1;
    SetOperationText("Reading - ", theAlbum.fileName);
    BeginBusy();
    const ErrorCode result = LoadAlbum(App.statusBar, path);
    // The current entry is counted from 1 and 0 means none, so a filled album starts on its first
    // entry.
    theAlbum.current = theAlbum.count ? 1 : 0;
    if (result != ERR_NONE) {
        ShowErrorCode(result);
        EmptyAlbum();
        EndBusy();
    } else {
        EndBusy();
        WriteLastAlbum(path);
        MoveRecentAlbumToTop(path);
    }
    // The refresh is wanted after a failure too, because the album on screen has been emptied.
    return 1;
}

int SaveAlbumFile(HWND mainWindow) {
    // The Save As command does the whole job here, including clearing the changed flag, so nothing
    // is left to do after it.
    if (theAlbum.directory[0] == '\0') {
        SendMessage(mainWindow, WM_COMMAND, IDM_SAVE_AS, 0);
        return 0;
    }
    char path[600];
    FullAlbumPath(path, sizeof path);
    SetOperationText("Saving - ", theAlbum.fileName);
    BeginBusy();
    const ErrorCode result = SaveAlbum(App.statusBar, path);
    EndBusy();
    // The changed flag is cleared only on success, so after an error the album still counts as
    // unsaved.
    if (result != ERR_NONE) ShowErrorCode(result);
    else theAlbum.changed = 0;
    return 0;
}

int SaveAlbumFileAs(HWND mainWindow) {
    char initial[256];
    InitialDirectory(SETTING_ALBUM_SAVE, initial, sizeof initial);
    char path[PATH_BUFFER_SIZE];
    std::snprintf(path, sizeof path, "%s", theAlbum.fileName);
    if (!RunAlbumFileDialog(mainWindow, "Save As", initial, path, OFN_PATHMUSTEXIST)) return 0;
    ForceAlbumExtension(path, sizeof path);
    // The test needs the final name: "trip" typed in the dialog has become "trip.alb" by now. The
    // question is asked here because the dialog is the one for opening files, which does not ask
    // about overwriting.
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES &&
        !Ask(mainWindow, "This filename is in use. Do you want to overwrite the existing file?"))
        return 0;
    LowerCaseText(path);
    RememberDirectoryOf(SETTING_ALBUM_SAVE, path);
    theAlbum.creationTime = (DWORD)std::time(nullptr);

    SetOperationText("Saving - ", path + FileNameOffset(path));
    BeginBusy();
    const ErrorCode result = SaveAlbum(App.statusBar, path);
    EndBusy();
    if (result != ERR_NONE) ShowErrorCode(result);

    SetAlbumPath(path);
    WriteLastAlbum(path);
    if (result == ERR_NONE) {
        theAlbum.changed = 0;
        theAlbum.onDisk = 1;
        // The saved album is offered again from the File menu.
        MoveRecentAlbumToTop(path);
    }
    SetMainWindowTitle();
    return 0;
}

// Only the file is deleted. The entries stay in memory and the window keeps showing them.
int DeleteAlbumFile(HWND mainWindow) {
    char path[600];
    FullAlbumPath(path, sizeof path);
    char question[700];
    std::snprintf(question, sizeof question, "Are you sure you want to delete %s?", path);
    if (!Ask(mainWindow, question)) return 0;
    if (!DeleteFileA(path))
        MessageBoxA(mainWindow, "Unable to delete the file.", PROGRAM_CAPTION, MB_OK | MB_ICONEXCLAMATION);
    theAlbum.onDisk = 0;
    RemoveRecentAlbum(path);
    return 0;
}

// Merging adds to the open album, so there is no question about saving first, and the album keeps
// its own name and directory.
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
    return 1;
}

int SortAlbumCommand(HWND mainWindow) {
    // The dialog hands over its choices through the settings, which are read back below; a result
    // other than 0 stops the command.
    if (RunDialog(mainWindow, App.instance, "Sort", SORTDLG) != 0) return 0;
    int key = ReadSettingInt(SETTING_ALBUM_SORT_BY);
    // A stored value outside the known range falls back to width, and an unknown order to
    // ascending, so SortAlbum gets only valid choices.
    if (key < SORT_BY_WIDTH || key > SORT_BY_FILE_SIZE) key = SORT_BY_WIDTH;
    int order = ReadSettingInt(SETTING_ALBUM_SORT_ORDER);
    if (order != SORT_ASCENDING && order != SORT_DESCENDING) order = SORT_ASCENDING;
    ShowHourglass();
    const ErrorCode result = SortAlbum(key, order == SORT_DESCENDING);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // A sort stopped by a failed swap has still moved entries: the drawn
    // bitmaps are stale and the order reached is the album's.
    if (result != ERR_NONE) ShowErrorCode(result);
    if (result != ERR_NONE && result != ERR_OUT_OF_MEMORY) return 0;
    // Cached bitmaps belong to entry numbers. After entries have moved, a number would bring up
    // the picture of the entry that had it before.
    FlushCache();
    theAlbum.changed = 1;
    return 1;
}

int EditTitle(HWND mainWindow) {
    // The dialog works directly on the album's title, so nothing has to be copied back. OK marks
    // the album as changed even if the text is the same.
    if (RunAlbumTitleDialog(mainWindow, theAlbum.title, true) != IDOK) return 0;
    theAlbum.changed = 1;
    SendStatus(SBM_SHOWTITLE);
    return 0;
}

// ---- Edit ----------------------------------------------------------------------

int AddImages(HWND mainWindow) {
    if (RunDialog(mainWindow, App.instance, "INPUTMETHOD", INPUTMETHODDLG) != 0) return 0;
    const int method = ReadSettingInt(SETTING_ALBUM_INPUT_METHOD);
    // The value 100 means picking files; any other value scans directories. Both ways report
    // success with 0.
    const int result = method == 100 ? AddBySelecting(mainWindow) : ScanDirectories(mainWindow);
    if (result == 0) {
        theAlbum.changed = 1;
        return 1;
    }
    // Reached when adding did not succeed, for example when it is cancelled right after New.
    // Returning 0 brings no full refresh, so an empty album has its caption, status bar, menus and
    // view updated here.
    if (theAlbum.count == 0) {
        SetMainWindowTitle();
        SendStatus(SBM_SHOWTITLE);
        SendMessage(mainWindow, WM_INITMENU, (WPARAM)GetMenu(mainWindow), 0);
        RefreshAlbumView();
    }
    return 0;
}

// Only a dialog result of 1 marks the album as changed; Cancel or a dialog that could not run
// leaves the flag alone.
int RunChangingDialog(HWND mainWindow, const char* name, DLGPROC procedure) {
    if (RunDialog(mainWindow, App.instance, name, procedure) == 1) theAlbum.changed = 1;
    return 0;
}

// ---- Preferences -----------------------------------------------------------------

int ChooseSelectionColor(HWND mainWindow) {
    // Static, so the custom colors a user mixes are still there the next time the dialog opens in
    // this run.
    static COLORREF customColors[16] = {};
    CHOOSECOLORA choice = {};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = mainWindow;
    choice.rgbResult = RGB(App.selectionRed, App.selectionGreen, App.selectionBlue);
    choice.lpCustColors = customColors;
    choice.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (ChooseColorA(&choice)) {
        App.selectionRed = GetRValue(choice.rgbResult);
        App.selectionGreen = GetGValue(choice.rgbResult);
        App.selectionBlue = GetBValue(choice.rgbResult);
    }
    // Also reached after Cancel, when it writes the unchanged color again.
    WriteSettingInt(SETTING_SELECTION_RED, App.selectionRed);
    WriteSettingInt(SETTING_SELECTION_GREEN, App.selectionGreen);
    WriteSettingInt(SETTING_SELECTION_BLUE, App.selectionBlue);
    RedrawCell(theAlbum.current);
    return 0;
}

}  // namespace

bool RunAlbumFileDialog(HWND owner, const char* title, const char* initialDirectory, char* path, DWORD flags) {
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = ALBUM_FILTER;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    // The size of `path` is not passed in, so each caller must supply a buffer of at least
    // PATH_BUFFER_SIZE characters.
    dialog.nMaxFile = PATH_BUFFER_SIZE;
    // A null pointer lets Windows choose the starting directory, so an empty setting is turned
    // into one.
    dialog.lpstrInitialDir = initialDirectory && initialDirectory[0] ? initialDirectory : nullptr;
    dialog.lpstrTitle = title;
    dialog.Flags = flags | OFN_HIDEREADONLY | OFN_EXPLORER;
    return GetOpenFileNameA(&dialog) != FALSE;
}

// The dot is looked for only in the name, so "c:\my.dir\trip" keeps all 14 characters and gets
// ".alb" appended. Only the last extension is replaced: "a.b.txt" becomes "a.b.alb". The 5 counts
// the closing zero; if the result does not fit, the path stays as it is.
void ForceAlbumExtension(char* path, size_t size) {
    char* name = path + FileNameOffset(path);
    char* dot = std::strrchr(name, '.');
    const size_t keep = dot ? (size_t)(dot - path) : std::strlen(path);
    if (keep + 5 > size) return;
    std::memcpy(path + keep, ".alb", 5);
}

int RunFileCommand(HWND mainWindow, UINT command) {
    switch (command) {
    case IDM_NEW: return NewAlbum(mainWindow);
    case IDM_OPEN: return OpenAlbumFile(mainWindow);
    case IDM_SAVE: return SaveAlbumFile(mainWindow);
    case IDM_SAVE_AS: return SaveAlbumFileAs(mainWindow);
    case IDM_DELETE_ALBUM: return DeleteAlbumFile(mainWindow);
    case IDM_MERGE: return MergeAlbumFile(mainWindow);
    case IDM_SORT: return SortAlbumCommand(mainWindow);
    case IDM_TITLE: return EditTitle(mainWindow);
    default: return 0;
    }
}

int RunEditAlbumCommand(HWND mainWindow, UINT command) {
    switch (command) {
    case IDM_ADD: return AddImages(mainWindow);
    case IDM_EDIT_COMMENTS: return RunChangingDialog(mainWindow, "EditComments", EDITCOMMENTSDLG);
    case IDM_EDIT_KEYWORDS: return RunChangingDialog(mainWindow, "EditKeywords", EDITKEYWORDSDLG);
    default: return 0;
    }
}

// These dialogs only show something, so their results are ignored and no refresh is asked for.
int RunViewCommand(HWND mainWindow, UINT command) {
    switch (command) {
    case IDM_ALBUM_INFO: RunDialog(mainWindow, App.instance, "AlbumInfo", ALBUMINFODLG); return 0;
    case IDM_IMAGE_INFO: RunDialog(mainWindow, App.instance, "ImageInfo", IMAGEINFODLG); return 0;
    case IDM_SHOW_COMMENTS: RunDialog(mainWindow, App.instance, "ViewComments", VIEWCOMMENTSDLG); return 0;
    case IDM_SHOW_KEYWORDS: RunDialog(mainWindow, App.instance, "ViewKeywords", VIEWKEYWORDSDLG); return 0;
    default: return 0;  // View Image and Slide Show come with the viewers
    }
}

int RunHelpCommand(HWND mainWindow, UINT command) {
    switch (command) {
    case IDM_HELP_INDEX: WinHelpA(mainWindow, App.helpPath, HELP_CONTENTS, 0); return 0;
    case IDM_HELP_USING_HELP: WinHelpA(mainWindow, "WINHELP.HLP", HELP_CONTENTS, 0); return 0;
    case IDM_ABOUT: RunDialog(mainWindow, App.instance, "About", ABOUTDLG); return 0;
    default: return 0;
    }
}

int RunPreferencesCommand(HWND mainWindow, UINT command) {
    switch (command) {
    case IDM_EDITORS:
        // A result of 1 runs the window's menu handler again, so that it can take up the stored
        // editors.
        if (RunDialog(mainWindow, App.instance, "Editors", EDITORSDLG) == 1)
            SendMessage(mainWindow, WM_INITMENU, (WPARAM)GetMenu(mainWindow), 0);
        return 0;
    case IDM_GENERAL: RunDialog(mainWindow, App.instance, "GeneralSetup", GENERALSETUPDLG); return 0;
    case IDM_SELECTION_COLOR: return ChooseSelectionColor(mainWindow);
    default: return 0;  // Slide Show Setup comes with the slide show
    }
}
