/*
 * Sets the main menu to match the album, the clipboard and busy mode each time UpdateMenus runs.
 * UpdateMenus takes a snapshot of the album's state and passes it to one function per menu, then
 * rebuilds the two parts whose entries vary: recent albums and Edit Using. While the program is
 * busy, only the top-level menus are greyed and the rest is left for a later call.
 */
#include "thumbkp/shell/menus.h"

#include <cstdio>
#include <initializer_list>

#include "thumbkp/album/album.h"
#include "thumbkp/album/findcommands.h"
#include "thumbkp/base/application.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/shell/framegeometry.h"

namespace {

UINT Enabled(bool on) { return on ? MF_ENABLED : MF_GRAYED; }

void EnableCommand(HMENU menu, UINT command, bool on) { EnableMenuItem(menu, command, MF_BYCOMMAND | Enabled(on)); }

// Popup menus have no command number to be found by, so they are addressed by position.
void EnablePosition(HMENU menu, UINT position, bool on) {
    EnableMenuItem(menu, position, MF_BYPOSITION | Enabled(on));
}

// An open album may be empty, so the two flags are separate: adding and pasting need only open,
// while cutting and viewing need hasImages.
struct AlbumState {
    bool open;
    bool hasImages;
};

void EnableFileMenu(HMENU menu, const AlbumState& album) {
    // Always true, yet needed: the busy branch of UpdateMenus greys this menu and nothing else
    // enables it again. The same goes for Help.
    EnablePosition(menu, MENU_POSITION_FILE, true);
    EnableCommand(menu, IDM_SAVE, album.hasImages && theAlbum.changed);
    EnableCommand(menu, IDM_SAVE_AS, album.open && album.hasImages);
    EnableCommand(menu, IDM_CLOSE, album.open);
    EnableCommand(menu, IDM_MERGE, album.open);
    EnableCommand(menu, IDM_TITLE, album.open);
    EnableCommand(menu, IDM_DELETE_ALBUM, theAlbum.onDisk != 0);
    // A single entry has no order to change.
    EnableCommand(menu, IDM_SORT, theAlbum.count >= 2);
    EnablePosition(GetSubMenu(menu, MENU_POSITION_FILE), FILE_POSITION_PRINT, album.hasImages);
}

void EnableEditMenu(HMENU menu, const AlbumState& album) {
    EnablePosition(menu, MENU_POSITION_EDIT, album.open);
    for (UINT command : {IDM_CUT, IDM_COPY, IDM_DELETE_ENTRY, IDM_REMOVE_ORPHANS, IDM_UPDATE_THUMBNAILS,
                         IDM_EDIT_COMMENTS, IDM_EDIT_KEYWORDS})
        EnableCommand(menu, command, album.hasImages);
    EnableCommand(menu, IDM_PASTE, ClipboardHasPicture() && album.open);
    EnableCommand(menu, IDM_ADD, album.open);
}

void EnableFindMenu(HMENU menu, const AlbumState& album) {
    EnablePosition(menu, MENU_POSITION_FIND, album.hasImages);
    for (UINT command : {IDM_FIND_KEYWORD, IDM_FIND_COMMENT, IDM_FIND_FILE_NAME})
        EnableCommand(menu, command, album.hasImages);
    EnableCommand(menu, IDM_REPEAT_FIND, album.hasImages && IsSearchTextRemembered());
}

void EnableViewMenu(HMENU menu, const AlbumState& album) {
    EnablePosition(menu, MENU_POSITION_VIEW, album.open);
    EnableCommand(menu, IDM_ALBUM_INFO, album.open);
    for (UINT command : {IDM_IMAGE_INFO, IDM_SHOW_COMMENTS, IDM_SHOW_KEYWORDS, IDM_VIEW_IMAGE, IDM_SLIDE_SHOW})
        EnableCommand(menu, command, album.hasImages);
}

void RebuildRecentAlbums(HMENU fileMenu) {
    // The old separator and entries go first, or each call would append another set. With an empty
    // list there is nothing at this position, so no fixed item may be placed there: it would be
    // removed.
    RemoveMenu(fileMenu, FILE_POSITION_RECENT, MF_BYPOSITION);
    for (UINT command = IDM_RECENT_ALBUM_1; command <= IDM_RECENT_ALBUM_4; ++command)
        RemoveMenu(fileMenu, command, MF_BYCOMMAND);
    for (int slot = 0; slot < RECENT_ALBUM_COUNT; ++slot) {
        if (App.recentAlbums[slot][0] == '\0') continue;
        if (slot == 0) AppendMenuA(fileMenu, MF_SEPARATOR, 0, nullptr);
        char text[300];
        RecentAlbumMenuText(slot + 1, App.recentAlbums[slot], text, sizeof text);
        AppendMenuA(fileMenu, MF_STRING, IDM_RECENT_ALBUM_1 + slot, text);
    }
}

void RebuildEditUsing(HMENU imageFileMenu, const AlbumState& album) {
    // DeleteMenu also destroys the submenu attached to the item, where RemoveMenu would leave it
    // behind on every rebuild. One of the two branches below puts an item back at the same
    // position, so the next call finds it there.
    DeleteMenu(imageFileMenu, IMAGEFILE_POSITION_EDIT_USING, MF_BYPOSITION);
    bool anyEditor = false;
    for (const char* name : App.editorNames) anyEditor = anyEditor || name[0] != '\0';
    if (anyEditor && album.hasImages) {
        HMENU editors = CreatePopupMenu();
        for (int slot = 0; slot < EDITOR_COUNT; ++slot) {
            // Empty slots are skipped without renumbering, so that number and command keep
            // pointing to the same editor: with the first and third filled, the entries read "&1."
            // and "&3.".
            if (App.editorNames[slot][0] == '\0') continue;
            char text[80];
            std::snprintf(text, sizeof text, "&%d. %s", slot + 1, App.editorNames[slot]);
            AppendMenuA(editors, MF_STRING, IDM_EDIT_USING_1 + slot, text);
        }
        // Once inserted, the popup belongs to the menu and needs no separate clean-up.
        InsertMenuA(imageFileMenu, IMAGEFILE_POSITION_EDIT_USING, MF_BYPOSITION | MF_POPUP | MF_STRING,
                    (UINT_PTR)editors, "&Edit Using");
    } else {
        InsertMenuA(imageFileMenu, IMAGEFILE_POSITION_EDIT_USING, MF_BYPOSITION | MF_STRING | MF_GRAYED,
                    IDM_EDIT_USING, "&Edit Using");
    }
}

}  // namespace

// Asks only which formats are on offer, so the clipboard need not be opened.
bool ClipboardHasPicture() {
    return IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB) ||
           IsClipboardFormatAvailable(CF_METAFILEPICT);
}

void UpdateMenus(HWND mainWindow, HMENU menu) {
    if (!menu) return;
    if (IsBusy()) {
        for (UINT position = 0; position < MENU_TOP_LEVEL_COUNT; ++position) EnablePosition(menu, position, false);
        DrawMenuBar(mainWindow);
        return;
    }
    // An album counts as open when it has a file name, whether or not it holds entries.
    const AlbumState album = {theAlbum.fileName[0] != '\0', theAlbum.count != 0};
    EnableFileMenu(menu, album);
    EnableEditMenu(menu, album);
    EnableFindMenu(menu, album);
    EnablePosition(menu, MENU_POSITION_IMAGEFILE, album.hasImages);
    EnableViewMenu(menu, album);
    EnablePosition(menu, MENU_POSITION_HELP, true);

    RebuildRecentAlbums(GetSubMenu(menu, MENU_POSITION_FILE));
    RebuildEditUsing(GetSubMenu(menu, MENU_POSITION_IMAGEFILE), album);
    // Changes to top-level items do not show in the bar until it is redrawn.
    DrawMenuBar(mainWindow);
}
