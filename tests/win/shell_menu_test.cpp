// The main menu's states at WM_INITMENU, the recent albums of the File menu
// and the Edit Using item, read back from the real menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell_support.h"
#include "thumbkp/album/dialogs.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/base/busy.h"
#include "thumbkp/shell/framegeometry.h"

namespace {

// GetMenuState returns all bits set for an item that does not exist, so a missing item counts as
// greyed here. A test that must tell the two apart compares the state with (UINT)-1 itself.
bool Greyed(HMENU menu, UINT item, UINT by) { return (GetMenuState(menu, item, by) & (MF_GRAYED | MF_DISABLED)) != 0; }
bool CommandGreyed(HMENU menu, UINT command) { return Greyed(menu, command, MF_BYCOMMAND); }
bool TopGreyed(HMENU menu, UINT position) { return Greyed(menu, position, MF_BYPOSITION); }

// Sent rather than posted, so the handler has finished before the call returns and the menu can be
// read on the next line. No menu has to be opened on the screen.
void InitMenu(HWND window) { SendMessageA(window, WM_INITMENU, (WPARAM)GetMenu(window), 0); }

// An item that is not found gives an empty string, because the buffer starts empty. Texts beyond
// 299 characters would be cut.
std::string ItemText(HMENU menu, UINT item, UINT by) {
    char text[300] = "";
    GetMenuStringA(menu, item, text, sizeof text, by);
    return text;
}

class ShellMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever the desktop left on the clipboard would otherwise decide the state of Paste,
        // which StatesFollowTheAlbum expects greyed.
        OpenClipboard(nullptr);
        EmptyClipboard();
        CloseClipboard();
    }
    ShellScratch scratch;
    // Has to stay below scratch: its initialiser uses scratch, and members are destroyed in
    // reverse order, so the window goes before the scratch data.
    ShellWindow shell{scratch};
    HMENU menu() const { return GetMenu(shell.window); }
};

// Commands whose state depends only on "open" and "has images", and which
// of the two they follow.
struct Rule {
    UINT command;
    bool needsImages;  // else an open album is enough
};
// Save, Delete Album, Sort, Paste and Repeat Find are left out because they depend on more than
// these two conditions. StatesFollowTheAlbum checks them one by one.
const Rule RULES[] = {
    {IDM_SAVE_AS, true},         {IDM_CLOSE, false},          {IDM_MERGE, false},
    {IDM_TITLE, false},          {IDM_CUT, true},             {IDM_COPY, true},
    {IDM_DELETE_ENTRY, true},    {IDM_REMOVE_ORPHANS, true},  {IDM_UPDATE_THUMBNAILS, true},
    {IDM_EDIT_COMMENTS, true},   {IDM_EDIT_KEYWORDS, true},   {IDM_ADD, false},
    {IDM_FIND_KEYWORD, true},    {IDM_FIND_COMMENT, true},    {IDM_FIND_FILE_NAME, true},
    {IDM_ALBUM_INFO, false},     {IDM_IMAGE_INFO, true},      {IDM_SHOW_COMMENTS, true},
    {IDM_SHOW_KEYWORDS, true},   {IDM_VIEW_IMAGE, true},      {IDM_SLIDE_SHOW, true},
};

}  // namespace

TEST_F(ShellMenu, StatesFollowTheAlbum) {
    ASSERT_NE(shell.window, nullptr);
    struct Scenario {
        const char* name;
        bool open;
        DWORD count;
        bool changed, onDisk;
    };
    const Scenario scenarios[] = {
        {"no album", false, 0, false, false},
        {"empty album", true, 0, false, false},
        {"one image, changed, on disk", true, 1, true, true},
        {"three images, unchanged", true, 3, false, false},
    };
    // All scenarios run in the same window, so a state that one of them leaves behind and
    // WM_INITMENU fails to reset shows up in the next.
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        if (s.open)
            MakeAlbum(s.count, s.changed, s.onDisk);
        else
            EmptyAlbum();
        InitMenu(shell.window);
        const bool images = s.count > 0;
        // For the empty album, images is false and open is true: IDM_COPY must be greyed, while
        // IDM_ADD must be enabled.
        for (const Rule& rule : RULES)
            EXPECT_EQ(CommandGreyed(menu(), rule.command), rule.needsImages ? !images : !s.open) << rule.command;
        EXPECT_FALSE(TopGreyed(menu(), MENU_POSITION_FILE));
        EXPECT_EQ(TopGreyed(menu(), MENU_POSITION_EDIT), !s.open);
        EXPECT_EQ(TopGreyed(menu(), MENU_POSITION_FIND), !images);
        EXPECT_EQ(TopGreyed(menu(), MENU_POSITION_IMAGEFILE), !images);
        EXPECT_EQ(TopGreyed(menu(), MENU_POSITION_VIEW), !s.open);
        EXPECT_FALSE(TopGreyed(menu(), MENU_POSITION_HELP));
        // Both conditions are needed, so only the changed album with one image enables Save. The
        // unchanged one with three images keeps it greyed.
        EXPECT_EQ(CommandGreyed(menu(), IDM_SAVE), !(images && s.changed));
        EXPECT_EQ(CommandGreyed(menu(), IDM_DELETE_ALBUM), !s.onDisk);
        // Sorting needs at least two images: greyed with 0 or 1, enabled with 3.
        EXPECT_EQ(CommandGreyed(menu(), IDM_SORT), s.count < 2);
        EXPECT_EQ(Greyed(GetSubMenu(menu(), MENU_POSITION_FILE), FILE_POSITION_PRINT, MF_BYPOSITION), !images);
        EXPECT_TRUE(CommandGreyed(menu(), IDM_REPEAT_FIND));  // nothing searched yet
        EXPECT_TRUE(CommandGreyed(menu(), IDM_PASTE));         // the clipboard is empty
        // Always there: New, Open, Exit, the help items.
        for (UINT command : {IDM_NEW, IDM_OPEN, IDM_EXIT, IDM_HELP_INDEX, IDM_ABOUT})
            EXPECT_FALSE(CommandGreyed(menu(), command)) << command;
    }
}

TEST_F(ShellMenu, BusyModeGreysEveryTopLevelMenu) {
    // With images, changes and a file on disk, no top-level menu is greyed on the album's account.
    // Greying seen below therefore comes from busy mode, and the same album lets the last loop
    // expect every menu enabled again.
    MakeAlbum(3, true, true);
    InitMenu(shell.window);
    SetOperationText("Reading - ", "holiday.alb");
    BeginBusy();
    for (UINT position = 0; position < MENU_TOP_LEVEL_COUNT; ++position) EXPECT_TRUE(TopGreyed(menu(), position)) << position;
    // FALSE asks for the window's own copy of the system menu. TRUE would reset it to the default
    // and lose the state under test.
    HMENU systemMenu = GetSystemMenu(shell.window, FALSE);
    EXPECT_TRUE(CommandGreyed(systemMenu, SC_CLOSE));
    EndBusy();
    // The posted message is handled only when the queue is pumped. Without this line the loop
    // below would read the menus before that refresh.
    PumpWaitingMessages();  // EndBusy posts WM_INITMENU
    for (UINT position = 0; position < MENU_TOP_LEVEL_COUNT; ++position) EXPECT_FALSE(TopGreyed(menu(), position)) << position;
    EXPECT_FALSE(CommandGreyed(systemMenu, SC_CLOSE));
}

TEST_F(ShellMenu, PasteNeedsAPictureOnTheClipboardAndAnOpenAlbum) {
    // An album without images is enough for Paste, since the pasted picture can be its first.
    MakeAlbum(0, false, false);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    // The clipboard needs an owner window here: after opening it with null, EmptyClipboard leaves
    // it without an owner and SetClipboardData fails.
    ASSERT_TRUE(OpenClipboard(shell.window));
    EmptyClipboard();
    // From here on the system owns the bitmap, so the test must not delete it.
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
    InitMenu(shell.window);
    EXPECT_FALSE(CommandGreyed(menu(), IDM_PASTE));
    // The picture is still on the clipboard, so the greyed Paste that follows is due to the closed
    // album alone.
    EmptyAlbum();
    InitMenu(shell.window);
    EXPECT_TRUE(CommandGreyed(menu(), IDM_PASTE));
}

TEST_F(ShellMenu, RecentAlbumsFormTheFileMenuTail) {
    HMENU file = GetSubMenu(menu(), MENU_POSITION_FILE);
    // Taken while the list is still empty. It is the count that the menu must return to once the
    // list is emptied again at the end.
    const int itemsWithoutRecent = GetMenuItemCount(file);
    EXPECT_EQ(itemsWithoutRecent, FILE_POSITION_RECENT);  // nothing appended for an empty list

    std::snprintf(App.recentAlbums[0], PATH_BUFFER_SIZE, "C:\\Albums\\Family\\Summer Holidays\\Beach.ALB");
    std::snprintf(App.recentAlbums[1], PATH_BUFFER_SIZE, "C:\\ALBUMS\\Cats.alb");
    std::snprintf(App.recentAlbums[2], PATH_BUFFER_SIZE, "d:\\a\\exactly-thirty-chars.alb");  // 29
    // If each round only appended, three rounds would leave 12 extra items instead of the 4
    // expected below: one separator and three albums.
    for (int round = 0; round < 3; ++round) InitMenu(shell.window);  // rebuilt, not piled up
    EXPECT_EQ(GetMenuItemCount(file), FILE_POSITION_RECENT + 4);
    EXPECT_EQ(GetMenuItemID(file, FILE_POSITION_RECENT), 0u);  // the separator
    EXPECT_EQ(ItemText(file, IDM_RECENT_ALBUM_1, MF_BYCOMMAND), "&1  c:\\...\\beach.alb");
    EXPECT_EQ(ItemText(file, IDM_RECENT_ALBUM_2, MF_BYCOMMAND), "&2  c:\\albums\\cats.alb");
    EXPECT_EQ(ItemText(file, IDM_RECENT_ALBUM_3, MF_BYCOMMAND), "&3  d:\\a\\exactly-thirty-chars.alb");
    // Compared with -1 directly, because CommandGreyed would also be true for an item that is
    // present but greyed. The fourth slot is empty and must add no item at all.
    EXPECT_EQ(GetMenuState(file, IDM_RECENT_ALBUM_4, MF_BYCOMMAND), (UINT)-1);

    // A slot counts as empty when its first character is the terminator. With all slots empty the
    // separator must go too, or the count below would be one too high.
    App.recentAlbums[1][0] = App.recentAlbums[2][0] = '\0';
    App.recentAlbums[0][0] = '\0';
    InitMenu(shell.window);
    EXPECT_EQ(GetMenuItemCount(file), itemsWithoutRecent);
}

TEST(ShellMenuText, ShortFormOfLongPaths) {
    struct Case {
        const char* path;
        const char* shortForm;
    };
    // Paths of up to 30 characters are only put in lower case. From 31 on, the first three
    // characters are kept, followed by "...\" and the file name. That is why the network path, 34
    // characters long, starts with "\\s" and not with a drive.
    const Case cases[] = {
        {"C:\\ALBUMS\\CATS.ALB", "c:\\albums\\cats.alb"},
        {"c:\\123456789\\123456789\\123.alb", "c:\\123456789\\123456789\\123.alb"},  // 30 characters
        {"c:\\123456789\\123456789\\1234.alb", "c:\\...\\1234.alb"},                 // 31
        {"\\\\server\\share\\albums\\people\\x.alb", "\\\\s...\\x.alb"},
        {"", ""},
    };
    char out[300];
    for (const Case& c : cases) {
        ShortAlbumPath(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.shortForm) << c.path;
    }
    // The number is counted from one and becomes the item's access key, so 2 belongs to
    // App.recentAlbums[1].
    RecentAlbumMenuText(2, "C:\\A.ALB", out, sizeof out);
    EXPECT_STREQ(out, "&2  c:\\a.alb");
}

TEST_F(ShellMenu, EditUsingIsAPopUpOnlyWithEditorsAndImages) {
    HMENU imageFile = GetSubMenu(menu(), MENU_POSITION_IMAGEFILE);
    MakeAlbum(2, false, false);
    InitMenu(shell.window);
    // No editors: the plain item, greyed.
    EXPECT_EQ(GetSubMenu(imageFile, IMAGEFILE_POSITION_EDIT_USING), nullptr);
    // GetMenuItemID gives -1 for an item that opens a pop-up, so a match with the command also
    // proves that the item is a plain one.
    EXPECT_EQ(GetMenuItemID(imageFile, IMAGEFILE_POSITION_EDIT_USING), (UINT)IDM_EDIT_USING);
    EXPECT_TRUE(Greyed(imageFile, IMAGEFILE_POSITION_EDIT_USING, MF_BYPOSITION));
    EXPECT_EQ(ItemText(imageFile, IMAGEFILE_POSITION_EDIT_USING, MF_BYPOSITION), "&Edit Using");

    // Slots 0 and 2 stay empty on purpose. Number and command follow the slot, not the place in
    // the pop-up: slot 1 comes first in the pop-up, yet is "&2. Paint" with IDM_EDIT_USING_2.
    std::snprintf(App.editorNames[1], EDITOR_NAME_SIZE, "Paint");
    std::snprintf(App.editorNames[3], EDITOR_NAME_SIZE, "Retouch");
    InitMenu(shell.window);
    // The second pass starts from a menu that already holds the pop-up. It must replace that item,
    // not insert another, so the count stays at 6.
    InitMenu(shell.window);
    EXPECT_EQ(GetMenuItemCount(imageFile), 6);
    HMENU editors = GetSubMenu(imageFile, IMAGEFILE_POSITION_EDIT_USING);
    ASSERT_NE(editors, nullptr);
    EXPECT_FALSE(Greyed(imageFile, IMAGEFILE_POSITION_EDIT_USING, MF_BYPOSITION));
    EXPECT_EQ(ItemText(imageFile, IMAGEFILE_POSITION_EDIT_USING, MF_BYPOSITION), "&Edit Using");
    ASSERT_EQ(GetMenuItemCount(editors), 2);
    EXPECT_EQ(GetMenuItemID(editors, 0), (UINT)IDM_EDIT_USING_2);
    EXPECT_EQ(ItemText(editors, 0, MF_BYPOSITION), "&2. Paint");
    EXPECT_EQ(GetMenuItemID(editors, 1), (UINT)IDM_EDIT_USING_4);
    EXPECT_EQ(ItemText(editors, 1, MF_BYPOSITION), "&4. Retouch");

    // Editors but no images: the greyed item again.
    MakeAlbum(0, false, false);
    // The way back is tested as well: the pop-up from the previous pass has to turn into the plain
    // item again.
    InitMenu(shell.window);
    EXPECT_EQ(GetSubMenu(imageFile, IMAGEFILE_POSITION_EDIT_USING), nullptr);
    EXPECT_TRUE(Greyed(imageFile, IMAGEFILE_POSITION_EDIT_USING, MF_BYPOSITION));
}

TEST_F(ShellMenu, EveryCommandOfTheMenuIsInTheAcceleratorsOrMenu) {
    // Accelerators reach the commands of their table.
    ACCEL table[32];
    const int count = CopyAcceleratorTableA(App.accelerators, table, 32);
    // The buffer has room for 32 entries, so a longer table would show in the count. The 19 keys
    // below all differ, so finding each of them means the table holds nothing else.
    ASSERT_EQ(count, 19);
    struct Key {
        BYTE flags;
        WORD key;
        WORD command;
    };
    const Key keys[] = {
        {FCONTROL, 'N', IDM_NEW},          {FCONTROL, 'O', IDM_OPEN},       {FCONTROL, 'S', IDM_SAVE},
        {FCONTROL, 'X', IDM_CUT},          {FCONTROL, 'C', IDM_COPY},       {FCONTROL, 'V', IDM_PASTE},
        {FCONTROL, 'A', IDM_ADD},          {0, VK_DELETE, IDM_DELETE_ENTRY}, {FALT, VK_F3, IDM_FIND_KEYWORD},
        {0, VK_F3, IDM_REPEAT_FIND},       {FCONTROL, VK_DELETE, IDM_DELETE_FILE}, {0, VK_RETURN, IDM_EDIT_USING_1},
        {FSHIFT, 'A', IDM_ALBUM_INFO},     {FSHIFT, 'I', IDM_IMAGE_INFO},   {FSHIFT, 'C', IDM_SHOW_COMMENTS},
        {FSHIFT, 'K', IDM_SHOW_KEYWORDS},  {FSHIFT, 'V', IDM_VIEW_IMAGE},   {FSHIFT, 'S', IDM_SLIDE_SHOW},
        {0, VK_F1, IDM_HELP_INDEX},
    };
    for (const Key& k : keys) {
        bool found = false;
        // FNOINVERT is masked out because it does not affect which key matches. The modifiers must
        // be equal exactly: an entry for Ctrl+Shift+N would not pass for Ctrl+N.
        for (int i = 0; i < count; ++i)
            found = found || (table[i].key == k.key && (table[i].fVirt & ~FNOINVERT) == (FVIRTKEY | k.flags) &&
                              table[i].cmd == k.command);
        EXPECT_TRUE(found) << k.command;
    }
    // Menu texts of a sample of the table.
    EXPECT_EQ(ItemText(menu(), IDM_NEW, MF_BYCOMMAND), "&New\tCtrl+N");
    EXPECT_EQ(ItemText(menu(), IDM_PRINT_ALBUM, MF_BYCOMMAND), "&Album...");
    EXPECT_EQ(ItemText(menu(), IDM_SELECTION_COLOR, MF_BYCOMMAND), "I&mage Selection Color...");
    EXPECT_EQ(ItemText(menu(), IDM_FIND_KEYWORD, MF_BYCOMMAND), "Key&word...\tAlt+F3");
    EXPECT_EQ(ItemText(menu(), IDM_DELETE_FILE, MF_BYCOMMAND), "&Delete...\tCtrl+Del");
    EXPECT_EQ(ItemText(menu(), MENU_POSITION_FIND, MF_BYPOSITION), "Fi&nd");
    EXPECT_EQ(ItemText(menu(), MENU_POSITION_IMAGEFILE, MF_BYPOSITION), "&ImageFile");
    EXPECT_EQ(ItemText(GetSubMenu(menu(), MENU_POSITION_FILE), FILE_POSITION_PRINT - 0, MF_BYPOSITION), "&Print");
    // Exit is the last fixed item, and the recent albums are appended directly after it. A new
    // item in the File menu shifts FILE_POSITION_RECENT.
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu(), MENU_POSITION_FILE), FILE_POSITION_RECENT - 1), (UINT)IDM_EXIT);
}
