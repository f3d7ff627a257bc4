/*
 * Replaces the current album with the one named in App.sharedPath. The path is tidied and split
 * into name and directory, the album is loaded in busy mode, and the window is then refreshed
 * whether or not loading worked.
 */
#include "thumbkp/shell/openalbum.h"

#include <cstdio>
#include <cstring>

#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/albumpaths.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/applicationsettings.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/base/paths.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/shell/mainwindow.h"

void OpenAlbumFromSharedPath() {
    char* path = App.sharedPath;
    // Guarantees an end for strlen, whatever was put in the buffer.
    path[sizeof App.sharedPath - 1] = '\0';
    size_t length = std::strlen(path);
    while (length > 0 && path[length - 1] == ' ') path[--length] = '\0';
    EmptyAlbum();

    LowerCaseText(path);
    const size_t nameOffset = FileNameOffset(path);
    std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "%s", path + nameOffset);
    // With "c:\pics\trip.alb" and a name offset of 8, the directory is "c:\pics\", separator
    // included.
    std::snprintf(theAlbum.directory, sizeof theAlbum.directory, "%.*s", (int)nameOffset, path);

    SetOperationText("Reading - ", theAlbum.fileName);
    BeginBusy();
    const ErrorCode result = LoadAlbum(App.statusBar, path);
    if (result == ERR_NONE) {
        theAlbum.onDisk = 1;
        theAlbum.current = theAlbum.count ? 1 : 0;
    } else {
        ShowErrorCode(result);
        // Drops the name and anything read before the failure.
        EmptyAlbum();
    }
    WriteLastAlbum(path);

    // Busy mode must end before the refresh, or UpdateMenus would grey the whole menu bar.
    EndBusy();
    RefreshMainWindow();
    ApplyOnLoadSettings();
}
