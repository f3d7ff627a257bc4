/*
 * Turns a command number into a call of its handler and passes the handler's result back to the
 * main window. The commands handled here in full, opening a recent album, leaving the program and
 * showing help, return 0: the first two merely post a message, so their effect comes after the
 * dispatcher has returned.
 */
#include "thumbkp/shell/dispatcher.h"

#include <cstdio>

#include "thumbkp/album/albumcommands.h"
#include "thumbkp/album/convertimage.h"
#include "thumbkp/album/editcommands.h"
#include "thumbkp/album/findcommands.h"
#include "thumbkp/album/imagefilecommands.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/applicationsettings.h"
#include "thumbkp/base/progress.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/shell/printcommands.h"
#include "thumbkp/shell/viewerwindows.h"

namespace {

// The user can still cancel while the old album is open, so the question comes before anything is
// changed.
int OpenRecentAlbum(HWND mainWindow, int slot) {
    if (AskToSaveAlbum(mainWindow) == IDCANCEL) return 0;
    // The open message carries no path, so the path travels in App.sharedPath. It is copied out
    // before the list is reordered, because the slot may hold another album afterwards, and it
    // must stay untouched until the posted message is handled.
    std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", App.recentAlbums[slot]);
    MoveRecentAlbumToTop(App.sharedPath);
    PostMessage(mainWindow, WMU_OPENALBUM, 0, 0);
    return 0;
}

int Exit(HWND mainWindow) {
    // Goes through WM_CLOSE, so leaving by the menu takes the same way as closing the window.
    // Posting lets this command finish first.
    PostMessage(mainWindow, WM_CLOSE, 0, 0);
    return 0;
}

// The engine is started by the first call and may not have its window yet
// when the call returns; the call then fails, and a second one shortly after
// reaches it.
int OpenHelp(HWND mainWindow, const char* helpFile) {
    if (!WinHelpA(mainWindow, helpFile, HELP_CONTENTS, 0)) {
        // Blocks the calling thread for half a second, but only when the first call has failed.
        Sleep(500);
        // There is just one retry, and its result does not matter to the caller, since showing
        // help leaves the album as it was.
        WinHelpA(mainWindow, helpFile, HELP_CONTENTS, 0);
    }
    return 0;
}

}  // namespace

int DispatchCommand(HWND mainWindow, UINT command) {
    switch (command) {
    // File
    case IDM_NEW: return NewAlbum(mainWindow);
    case IDM_OPEN: return OpenAlbumFile(mainWindow);
    case IDM_CLOSE: return CloseAlbum(mainWindow);
    case IDM_SAVE: return SaveAlbumFile(mainWindow);
    case IDM_SAVE_AS: return SaveAlbumFileAs(mainWindow);
    case IDM_DELETE_ALBUM: return DeleteAlbumFile(mainWindow);
    case IDM_MERGE: return MergeAlbumFile(mainWindow);
    case IDM_SORT: return SortAlbumImages(mainWindow);
    case IDM_TITLE: return EditAlbumTitle(mainWindow);
    case IDM_RECENT_ALBUM_1:
    case IDM_RECENT_ALBUM_2:
    case IDM_RECENT_ALBUM_3:
    // The slot counts from 0: command 183 gives 183 - 180 = 3, the last of the four. This works
    // only while the four numbers are consecutive.
    case IDM_RECENT_ALBUM_4: return OpenRecentAlbum(mainWindow, (int)(command - IDM_RECENT_ALBUM_1));
    case IDM_EXIT: return Exit(mainWindow);
    // File, Print
    case IDM_PRINT_ALBUM: return PrintAlbumCommand(mainWindow);
    case IDM_PRINT_IMAGE: return PrintImageCommand(mainWindow);
    case IDM_PRINTER_SETUP: return PrinterSetupCommand(mainWindow);
    // File, Preferences
    case IDM_EDITORS: return ChooseEditors(mainWindow);
    case IDM_GENERAL: return ChooseGeneralSetup(mainWindow);
    case IDM_SELECTION_COLOR: return ChooseSelectionColor(mainWindow);
    case IDM_SLIDE_SHOW_SETUP: return ChooseSlideShowSetup(mainWindow);
    // Edit
    case IDM_CUT: return CutImage(mainWindow);
    case IDM_COPY: return CopyImage(mainWindow);
    case IDM_PASTE: return PasteImage(mainWindow);
    case IDM_ADD: return AddImages(mainWindow);
    case IDM_EDIT_COMMENTS: return EditImageComments(mainWindow);
    case IDM_EDIT_KEYWORDS: return EditImageKeywords(mainWindow);
    case IDM_DELETE_ENTRY: return DeleteCurrentEntry(mainWindow);
    case IDM_REMOVE_ORPHANS: return RemoveOrphanEntries(mainWindow);
    case IDM_UPDATE_THUMBNAILS: return UpdateAlbumThumbnails(mainWindow);
    // View
    case IDM_ALBUM_INFO: return ShowAlbumInfo(mainWindow);
    case IDM_IMAGE_INFO: return ShowImageInfo(mainWindow);
    case IDM_SHOW_COMMENTS: return ShowImageComments(mainWindow);
    case IDM_SHOW_KEYWORDS: return ShowImageKeywords(mainWindow);
    case IDM_VIEW_IMAGE: return ViewCurrentImage(mainWindow);
    case IDM_SLIDE_SHOW: return ShowSlideShow(mainWindow);
    // Find
    case IDM_FIND_KEYWORD: return FindImageByKeyword(mainWindow);
    case IDM_FIND_COMMENT: return FindImageByComment(mainWindow);
    case IDM_FIND_FILE_NAME: return FindImageByFileName(mainWindow);
    case IDM_REPEAT_FIND: return RepeatFind(mainWindow);
    // ImageFile
    case IDM_CONVERT: return ConvertCurrentImage(mainWindow);
    case IDM_COPY_FILE: return CopyImageToDirectory(mainWindow);
    case IDM_DELETE_FILE: return DeleteImageFile(mainWindow);
    case IDM_EDIT_USING_1:
    case IDM_EDIT_USING_2:
    case IDM_EDIT_USING_3:
    // Editors count from 1, hence the added 1: command 4031 is editor 1 and 4034 is editor 4.
    case IDM_EDIT_USING_4: return EditImageUsing(mainWindow, (int)(command - IDM_EDIT_USING_1) + 1);
    case IDM_MOVE_FILE: return MoveImageToDirectory(mainWindow);
    case IDM_RENAME_FILE: return RenameImageFile(mainWindow);
    // Help
    case IDM_HELP_INDEX: return OpenHelp(mainWindow, App.helpPath);
    // A bare file name without a directory, so finding it is left to Windows, whereas the
    // program's own help is opened by the path in App.helpPath.
    case IDM_HELP_USING_HELP: return OpenHelp(mainWindow, "WINHELP.HLP");
    case IDM_ABOUT: return ShowAbout(mainWindow);
    // Unknown numbers do nothing.
    default: return 0;
    }
}
