#include "thumbkp/shell/commands.h"

#include <cstdio>
#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/album/commands.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/progress.h"

namespace {

int CloseAlbum(HWND mainWindow) {
    if (AskToSaveAlbum(mainWindow) == IDCANCEL) return 0;
    EmptyAlbum();
    return 1;
}

int OpenRecentAlbum(HWND mainWindow, UINT command) {
    if (AskToSaveAlbum(mainWindow) == IDCANCEL) return 0;
    const int slot = (int)(command - IDM_RECENT_ALBUM_1);
    std::snprintf(App.sharedPath, sizeof App.sharedPath, "%s", App.recentAlbums[slot]);
    MoveRecentAlbumToTop(App.sharedPath);
    PostMessage(mainWindow, WMU_OPENALBUM, 0, 0);
    return 0;
}

int Exit(HWND mainWindow) {
    PostMessage(mainWindow, WM_CLOSE, 0, 0);
    return 0;
}

int OpenHelp(HWND mainWindow, const char* helpFile) {
    WinHelpA(mainWindow, helpFile, HELP_CONTENTS, 0);
    return 0;
}

}  // namespace

void MoveRecentAlbumToTop(const char* path) {
    int found = RECENT_ALBUM_COUNT - 1;  // not in the list: the fourth entry drops out
    for (int slot = 0; slot < RECENT_ALBUM_COUNT; ++slot) {
        if (lstrcmpiA(App.recentAlbums[slot], path) == 0) {
            found = slot;
            break;
        }
    }
    char moved[PATH_BUFFER_SIZE];
    std::snprintf(moved, sizeof moved, "%s", path);
    for (int slot = found; slot > 0; --slot)
        std::memcpy(App.recentAlbums[slot], App.recentAlbums[slot - 1], PATH_BUFFER_SIZE);
    std::memcpy(App.recentAlbums[0], moved, PATH_BUFFER_SIZE);
}

void RemoveRecentAlbum(const char* path) {
    char kept[RECENT_ALBUM_COUNT][PATH_BUFFER_SIZE] = {};
    int count = 0;
    for (int slot = 0; slot < RECENT_ALBUM_COUNT; ++slot) {
        if (App.recentAlbums[slot][0] == '\0' || lstrcmpiA(App.recentAlbums[slot], path) == 0) continue;
        std::memcpy(kept[count++], App.recentAlbums[slot], PATH_BUFFER_SIZE);
    }
    std::memcpy(App.recentAlbums, kept, sizeof kept);
}

int DispatchCommand(HWND mainWindow, UINT command) {
    switch (command) {
    // File
    case IDM_CLOSE:
        return CloseAlbum(mainWindow);
    case IDM_RECENT_ALBUM_1:
    case IDM_RECENT_ALBUM_2:
    case IDM_RECENT_ALBUM_3:
    case IDM_RECENT_ALBUM_4:
        return OpenRecentAlbum(mainWindow, command);
    case IDM_EXIT:
        return Exit(mainWindow);
    case IDM_NEW:
    case IDM_OPEN:
    case IDM_SAVE:
    case IDM_SAVE_AS:
    case IDM_DELETE_ALBUM:
    case IDM_MERGE:
    case IDM_SORT:
    case IDM_TITLE:
        return RunFileCommand(mainWindow, command);
    case IDM_EDITORS:
    case IDM_GENERAL:
    case IDM_SELECTION_COLOR:
        return RunPreferencesCommand(mainWindow, command);
    case IDM_PRINT_ALBUM:
    case IDM_PRINT_IMAGE:
    case IDM_PRINTER_SETUP:
    case IDM_SLIDE_SHOW_SETUP:
        return 0;
    // Edit
    case IDM_CUT:
    case IDM_COPY:
    case IDM_PASTE:
    case IDM_DELETE_ENTRY:
    case IDM_REMOVE_ORPHANS:
    case IDM_UPDATE_THUMBNAILS:
        return 0;
    case IDM_ADD:
    case IDM_EDIT_COMMENTS:
    case IDM_EDIT_KEYWORDS:
        return RunEditAlbumCommand(mainWindow, command);
    // Find
    case IDM_FIND_KEYWORD:
    case IDM_FIND_COMMENT:
    case IDM_FIND_FILE_NAME:
    case IDM_REPEAT_FIND:
        return 0;
    // ImageFile
    case IDM_CONVERT:
    case IDM_COPY_FILE:
    case IDM_DELETE_FILE:
    case IDM_EDIT_USING:
    case IDM_EDIT_USING_1:
    case IDM_EDIT_USING_2:
    case IDM_EDIT_USING_3:
    case IDM_EDIT_USING_4:
    case IDM_MOVE_FILE:
    case IDM_RENAME_FILE:
        return 0;
    // View
    case IDM_ALBUM_INFO:
    case IDM_IMAGE_INFO:
    case IDM_SHOW_COMMENTS:
    case IDM_SHOW_KEYWORDS:
        return RunViewCommand(mainWindow, command);
    case IDM_VIEW_IMAGE:
    case IDM_SLIDE_SHOW:
        return 0;
    // Help
    case IDM_HELP_INDEX:
        return OpenHelp(mainWindow, App.helpPath);
    case IDM_HELP_USING_HELP:
        return OpenHelp(mainWindow, "WINHELP.HLP");
    case IDM_ABOUT:
        return RunHelpCommand(mainWindow, command);
    default:
        return 0;  // unknown numbers do nothing
    }
}
