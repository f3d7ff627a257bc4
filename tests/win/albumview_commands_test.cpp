// The album commands through the real main window, with every dialog
// answered by a CBT hook as a user would click it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/album/albumcommands.h"
#include "thumbkp/album/dialogs.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/resources/resource.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/applicationsettings.h"

namespace {

using testsupport::DialogScript;

// GetFileAttributesA fails with INVALID_FILE_ATTRIBUTES when nothing is found under the name, so a
// directory counts as existing too.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Gives a test a scratch directory and a real main window. Tests prepare theAlbum and the settings
// file, send a menu command through Command, and let a DialogScript declared beforehand answer the
// dialogs. What the answers read is kept in locals of the test, because the dialogs are gone once
// the command returns.
class AlbumCommandsTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test sends commands to a
    // null window.
    void SetUp() override { ASSERT_NE(shell.window, nullptr); }
    // SendMessageA returns after the window has handled the command, modal dialogs included, so
    // the script must be in place before this call. The result is taken before PumpAll so that the
    // messages handled there cannot affect it.
    LRESULT Command(UINT command) {
        const LRESULT result = SendMessageA(shell.window, WM_COMMAND, command, 0);
        PumpAll();
        return result;
    }
    std::string Title() const { return WindowTitle(shell.window); }
    // Saves a fixture album of `count` images as `name` in the scratch directory.
    std::string SavedAlbum(const std::string& name, int count) { return SaveFixtureAlbum(scratch.dir, name, count); }
    // Radio buttons and check boxes set as a user leaves them.
    static void CheckRadio(HWND dialog, int first, int last, int control) { CheckRadioButton(dialog, first, last, control); }
    static void Check(HWND dialog, int control) { CheckDlgButton(dialog, control, BST_CHECKED); }
    // Must stay declared before shell: members are built in order and destroyed in reverse, so the
    // directory is there when the window is made from it and outlasts the window.
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(AlbumCommandsTest, AlbumInfoOfAnAlbumNeverSaved) {
    MakeFixtureAlbum(scratch.dir, 3);
    std::string fileName, saved, size, count, imagesUse;
    // The script's functions answer the dialogs in the order they open. The value returned is the
    // button that closes the dialog; IDOK here, once the texts have been read into the captured
    // strings.
    DialogScript script({[&](HWND dialog) {
        fileName = ControlText(dialog, IDC_ALBUMINFO_FILE_NAME);
        saved = ControlText(dialog, IDC_ALBUMINFO_SAVED);
        size = ControlText(dialog, IDC_ALBUMINFO_FILE_SIZE);
        count = ControlText(dialog, IDC_ALBUMINFO_COUNT);
        imagesUse = ControlText(dialog, IDC_ALBUMINFO_IMAGES_USE);
        return IDOK;
    }});
    EXPECT_EQ(Command(IDM_ALBUM_INFO), 0);
    EXPECT_EQ(script.captions, std::vector<std::string>{"Album Info"});
    EXPECT_EQ(fileName, "Not saved.");
    // An album without a file has neither a date nor a size to show, so both fields are empty
    // rather than zero.
    EXPECT_EQ(saved, "");
    EXPECT_EQ(size, "");
    EXPECT_EQ(count, "3");
    EXPECT_EQ(imagesUse, "1,890");  // 3 x (54 + 12 rows of 48 bytes)
}

// Entry 0 gets values chosen for how they are shown: a zeroed disk id reads "None", numbers over
// 999 get commas, and the long path is cut to its root, "...\" and the file name in lower case.
TEST_F(AlbumCommandsTest, ImageInfoShowsNoneForNoDiskAndAShortFileName) {
    MakeFixtureAlbum(scratch.dir, 2);
    AlbumEntry entry;
    ASSERT_TRUE(ReadAlbumEntry(0, &entry));
    std::snprintf(entry.path, sizeof entry.path, "%s", "c:\\pictures\\holidays\\summer\\Beach.bmp");
    std::memset(entry.diskId, 0, sizeof entry.diskId);
    entry.width = 1234;
    entry.fileSize = 1234567;
    // The entry was read into a local, so the changes reach the album only through this write.
    WriteAlbumEntry(0, entry);
    std::string disk, name, width, colors, fileSize, planes;
    DialogScript script({[&](HWND dialog) {
        disk = ControlText(dialog, IDC_IMAGEINFO_DISK_ID);
        name = ControlText(dialog, IDC_IMAGEINFO_FILE_NAME);
        width = ControlText(dialog, IDC_IMAGEINFO_WIDTH);
        colors = ControlText(dialog, IDC_IMAGEINFO_COLORS);
        fileSize = ControlText(dialog, IDC_IMAGEINFO_FILE_SIZE);
        planes = ControlText(dialog, IDC_IMAGEINFO_PLANES);
        return IDOK;
    }});
    Command(IDM_IMAGE_INFO);
    EXPECT_EQ(disk, "None");
    EXPECT_EQ(name, "c:\\...\\beach.bmp");
    EXPECT_EQ(width, "1,234");
    // Width and file size are set above, but the colour depth and the planes are those the fixture
    // image came with.
    EXPECT_EQ(colors, "16 Million");
    EXPECT_EQ(fileSize, "1,234,567");
    EXPECT_EQ(planes, "1");
}

// A long path loses its middle folders only if it has some: the second case is as long as the
// third but has a single separator, so there is nothing to leave out and it is just put in lower
// case.
TEST(AlbumDialogTexts, ShortImagePathsAndDates) {
    struct Case {
        const char* path;
        const char* shown;
    } cases[] = {
        {"c:\\pictures\\image1.bmp", "c:\\pictures\\image1.bmp"},
        {"C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ.BMP", "c:\\abcdefghijklmnopqrstuvwxyz.bmp"},  // 32, one separator
        {"c:\\aaaaaaaaaa\\bbbbbbbbbb\\cccc.bmp", "c:\\...\\cccc.bmp"},
        {"c:\\123456789\\123456789\\1.gif", "c:\\123456789\\123456789\\1.gif"},  // 30 characters stay
    };
    for (const Case& c : cases) {
        char out[300];
        ShortImagePath(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.shown) << c.path;
    }
    // Fields of std::tm are offsets: year 94 is 1994 counted from 1900, and month 2 is March
    // counted from 0.
    std::tm moment = {};
    moment.tm_year = 94;
    moment.tm_mon = 2;
    moment.tm_mday = 5;
    moment.tm_hour = 14;
    moment.tm_min = 2;
    moment.tm_sec = 31;
    // A negative value lets mktime work out whether daylight saving time holds at that moment. A
    // fixed value could shift the hour by one in some time zones, and the text would no longer
    // read 14.
    moment.tm_isdst = -1;
    char text[64];
    FormatAlbumDate((DWORD)std::mktime(&moment), text, sizeof text);
    EXPECT_STREQ(text, "Mar 05, 1994 - 14:02:31");
}

TEST_F(AlbumCommandsTest, EditCommentsTakesAtMost260Characters) {
    MakeFixtureAlbum(scratch.dir, 2);
    // The current image is counted from 1 while entries are read from 0, so image 2 is entry 1 in
    // the reads below.
    theAlbum.current = 2;
    const std::string typed(300, 'x');
    DialogScript script({[&](HWND dialog) {
                             // Selects the whole text and then replaces it as typing would. An
                             // edit control applies its length limit to EM_REPLACESEL but not to
                             // SetDlgItemTextA, which would let all 300 characters in.
                             SendDlgItemMessageA(dialog, IDC_COMMENTS_TEXT, EM_SETSEL, 0, -1);
                             SendDlgItemMessageA(dialog, IDC_COMMENTS_TEXT, EM_REPLACESEL, TRUE, (LPARAM)typed.c_str());
                             return IDOK;
                         },
                         [&](HWND dialog) {
                             SetDlgItemTextA(dialog, IDC_COMMENTS_TEXT, "dropped");
                             return IDCANCEL;
                         }});
    Command(IDM_EDIT_COMMENTS);
    AlbumEntry entry;
    ASSERT_TRUE(ReadAlbumEntry(1, &entry));
    EXPECT_EQ(std::strlen(entry.comment), 260u);
    EXPECT_EQ(theAlbum.changed, 1);
    // Cleared so that a change marked by the second, cancelled dialog would show.
    theAlbum.changed = 0;
    Command(IDM_EDIT_COMMENTS);
    ASSERT_TRUE(ReadAlbumEntry(1, &entry));
    // Still the 260 typed characters: the word "dropped" of the cancelled dialog has 7.
    EXPECT_EQ(std::strlen(entry.comment), 260u);
    EXPECT_EQ(theAlbum.changed, 0);
}

TEST_F(AlbumCommandsTest, KeywordsAreStoredAndShown) {
    MakeFixtureAlbum(scratch.dir, 1);
    std::string shown;
    DialogScript script({[&](HWND dialog) {
                             // The keyword fields have consecutive ids, so this is the fourth.
                             // Using one past the first also shows that a keyword comes back in
                             // its own field and not in the first free one.
                             SetDlgItemTextA(dialog, IDC_KEYWORD_FIRST + 3, "harbour");
                             return IDOK;
                         },
                         [&](HWND dialog) {
                             shown = ControlText(dialog, IDC_KEYWORD_FIRST + 3);
                             return IDOK;
                         }});
    Command(IDM_EDIT_KEYWORDS);
    Command(IDM_SHOW_KEYWORDS);
    EXPECT_EQ(shown, "harbour");
    EXPECT_EQ(theAlbum.changed, 1);
}

TEST_F(AlbumCommandsTest, EditorsCancelUndoesASelectedProgram) {
    scratch.WriteIni("Editors", "Name1", "Paint");
    scratch.WriteIni("Editors", "Prog1", "c:\\old\\paint.exe");
    // The window already exists when the two keys are written, so the editors have to be read
    // again to bring them into App.
    ReadEditors();
    char self[MAX_PATH];
    // The test program itself serves as the chosen editor, as a file that is sure to exist.
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string shownAfterSelecting;
    // Three answers for two dialogs: the Editors dialog, the file dialog opened from it, and the
    // Editors dialog again when the file dialog is gone. Returning 0 presses nothing, so the
    // Editors dialog stays open after the first answer.
    DialogScript script({[&](HWND dialog) {
                             PressButton(dialog, IDC_EDITOR_SELECT_1);
                             return 0;
                         },
                         [&](HWND dialog) {
                             SetFileDialogName(dialog, self);
                             return IDOK;
                         },
                         [&](HWND dialog) {
                             // The program is shown once the file dialog has returned.
                             Later([&, dialog] {
                                 // Runs after the answer has returned, so dialog is captured by
                                 // value; the parameter itself no longer exists by then. The
                                 // string is captured by reference and lives until the test ends.
                                 shownAfterSelecting = ControlText(dialog, IDC_EDITOR_PROGRAM_1);
                                 PressButton(dialog, IDCANCEL);
                             });
                             return 0;
                         }});
    Command(IDM_EDITORS);
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(script.captions.size(), 3u);
    // The count was checked with EXPECT, which lets the test go on, so the index needs its own
    // guard.
    if (script.captions.size() == 3) {
        EXPECT_EQ(script.captions[1], "Select the Editor");
    }
    EXPECT_NE(shownAfterSelecting.find("win_tests.exe"), std::string::npos) << shownAfterSelecting;
    // The new program was visible in the dialog, yet after Cancel both App and the settings file
    // must hold the old one.
    EXPECT_STREQ(App.editorPrograms[0], "c:\\old\\paint.exe");
    EXPECT_STREQ(App.editorNames[0], "Paint");
    EXPECT_EQ(scratch.ReadIni("Editors", "Prog1"), "c:\\old\\paint.exe");
}

TEST_F(AlbumCommandsTest, SortByNameDescending) {
    MakeFixtureAlbum(scratch.dir, 5);
    DialogScript script({[&](HWND dialog) {
        // 204 is the button for sorting by name, given as a bare control id. The settings file
        // stores the same number under SortBy, as checked below.
        CheckRadio(dialog, IDC_SORT_FIRST_KEY, IDC_SORT_LAST_KEY, 204);
        CheckRadio(dialog, IDC_SORT_ASCENDING, IDC_SORT_DESCENDING, IDC_SORT_DESCENDING);
        return IDOK;
    }});
    EXPECT_EQ(Command(IDM_SORT), 0);  // the window has refreshed itself
    const std::vector<std::string> expected = {"image005.bmp", "image004.bmp", "image003.bmp", "image002.bmp",
                                               "image001.bmp"};
    EXPECT_EQ(AlbumFileNames(), expected);
    EXPECT_EQ(theAlbum.changed, 1);
    EXPECT_EQ(scratch.ReadIni("Album", "SortBy"), "204");
    EXPECT_EQ(scratch.ReadIni("Album", "SortOrder"), "101");
    // Cancel sorts nothing.
    theAlbum.changed = 0;
    // Picks the opposite order before cancelling, so a sort that ran in spite of Cancel would turn
    // the list round and be noticed.
    DialogScript cancel({[&](HWND dialog) {
        CheckRadio(dialog, IDC_SORT_ASCENDING, IDC_SORT_DESCENDING, IDC_SORT_ASCENDING);
        return IDCANCEL;
    }});
    Command(IDM_SORT);
    EXPECT_EQ(AlbumFileNames(), expected);
    EXPECT_EQ(theAlbum.changed, 0);
}

TEST_F(AlbumCommandsTest, OpeningPhotosTxtOpensPhotosAlb) {
    // Only photos.alb is written. The dialog is given photos.txt, which does not exist, so the
    // command has to replace the extension to find the album.
    const std::string path = SavedAlbum("photos.alb", 3);
    DialogScript script({[&](HWND dialog) {
        SetFileDialogName(dialog, scratch.dir + "\\photos.txt");
        return IDOK;
    }});
    Command(IDM_OPEN);
    EXPECT_STREQ(theAlbum.fileName, "photos.alb");
    EXPECT_EQ(theAlbum.count, 3u);
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(theAlbum.onDisk, 1);
    EXPECT_EQ(Title(), "Thumbkeep - photos.alb");
    // The recent list and LastAlbum keep the full path in lower case, so the expected path is
    // lowered as well.
    EXPECT_EQ(std::string(App.recentAlbums[0]), Lower(path));
    EXPECT_EQ(scratch.ReadIni("Album", "LastAlbum"), Lower(path));
}

TEST_F(AlbumCommandsTest, RecentAlbumThreeMovesToTopAndDeletingEntryOneClosesTheGap) {
    std::vector<std::string> paths;
    // Album number i holds i images, so the count alone tells which one was opened.
    for (int i = 1; i <= 4; ++i) paths.push_back(Lower(SavedAlbum("recent" + std::to_string(i) + ".alb", i)));
    // Fills the recent list directly, in the order 1, 2, 3, 4, without opening the albums.
    for (int i = 0; i < 4; ++i) std::snprintf(App.recentAlbums[i], PATH_BUFFER_SIZE, "%s", paths[i].c_str());
    // Opening the third entry moves it to the front and shifts those before it down by one: 1, 2,
    // 3, 4 becomes 3, 1, 2, 4. The fourth entry keeps its place.
    Command(IDM_RECENT_ALBUM_3);
    EXPECT_EQ(std::string(App.recentAlbums[0]), paths[2]);
    EXPECT_EQ(std::string(App.recentAlbums[1]), paths[0]);
    EXPECT_EQ(std::string(App.recentAlbums[2]), paths[1]);
    EXPECT_EQ(std::string(App.recentAlbums[3]), paths[3]);
    EXPECT_STREQ(theAlbum.fileName, "recent3.alb");
    EXPECT_EQ(theAlbum.count, 3u);

    // The open album is entry 1; deleting its file.
    std::string question;
    DialogScript script({[&](HWND dialog) {
        // 0xFFFF is the id Windows gives the text of a message box.
        question = ControlText(dialog, 0xFFFF);
        return IDYES;
    }});
    Command(IDM_DELETE_ALBUM);
    EXPECT_EQ(question, "Are you sure you want to delete " + paths[2] + "?");
    EXPECT_FALSE(FileExists(paths[2]));
    EXPECT_EQ(theAlbum.onDisk, 0);
    EXPECT_EQ(theAlbum.count, 3u);  // the album stays loaded
    // The deleted album leaves the front and the others move up: 3, 1, 2, 4 becomes 1, 2, 4 and an
    // empty last entry.
    EXPECT_EQ(std::string(App.recentAlbums[0]), paths[0]);
    EXPECT_EQ(std::string(App.recentAlbums[1]), paths[1]);
    EXPECT_EQ(std::string(App.recentAlbums[2]), paths[3]);
    EXPECT_EQ(std::string(App.recentAlbums[3]), "");
}

TEST_F(AlbumCommandsTest, TitleStartsWithTheCurrentTitleAndCancelKeepsIt) {
    MakeFixtureAlbum(scratch.dir, 1);
    std::string initial;
    DialogScript script({[&](HWND dialog) {
                             initial = ControlText(dialog, IDC_ALBUMTITLE_TEXT);
                             SetDlgItemTextA(dialog, IDC_ALBUMTITLE_TEXT, "Winter");
                             return IDOK;
                         },
                         [&](HWND dialog) {
                             SetDlgItemTextA(dialog, IDC_ALBUMTITLE_TEXT, "Spring");
                             return IDCANCEL;
                         }});
    // The same command runs twice: the first answer accepts "Winter", the second types "Spring"
    // and cancels, so "Winter" must remain.
    Command(IDM_TITLE);
    EXPECT_EQ(initial, "Fixtures");
    EXPECT_STREQ(theAlbum.title, "Winter");
    EXPECT_EQ(theAlbum.changed, 1);
    Command(IDM_TITLE);
    EXPECT_STREQ(theAlbum.title, "Winter");
}

TEST_F(AlbumCommandsTest, GeneralSetupWritesItsFiveKeys) {
    // With the value 7 stored, the dialog must come up with the normal view checked.
    scratch.WriteIni("GeneralSetup", "ViewImage", "7");
    bool normalChecked = false;
    DialogScript script({[&](HWND dialog) {
        normalChecked = IsDlgButtonChecked(dialog, IDC_SETUP_NORMAL_VIEW) == BST_CHECKED;
        CheckRadio(dialog, IDC_SETUP_FIT_SCREEN, IDC_SETUP_NORMAL_VIEW, IDC_SETUP_FIT_SCREEN);
        Check(dialog, IDC_SETUP_LOAD_LAST);
        Check(dialog, IDC_SETUP_ALL_ERRORS);
        return IDOK;
    }});
    Command(IDM_GENERAL);
    EXPECT_TRUE(normalChecked);
    EXPECT_EQ(scratch.ReadIni("GeneralSetup", "ViewImage"), "110");
    EXPECT_EQ(scratch.ReadIni("GeneralSetup", "LoadLast"), "1");
    EXPECT_EQ(scratch.ReadIni("GeneralSetup", "ErrorsWhenLoading"), "1");
    // Boxes left alone are written as 0 rather than left out, so OK puts all five keys in the
    // file.
    EXPECT_EQ(scratch.ReadIni("GeneralSetup", "UpdateOnLoad"), "0");
    EXPECT_EQ(scratch.ReadIni("GeneralSetup", "RemoveOnLoad"), "0");
}

TEST_F(AlbumCommandsTest, AboutShowsProgramAndDisplay) {
    std::string caption, version, display;
    DialogScript script({[&](HWND dialog) {
        char text[100] = "";
        GetWindowTextA(dialog, text, sizeof text);
        caption = text;
        version = ControlText(dialog, IDC_ABOUT_VERSION);
        display = ControlText(dialog, IDC_ABOUT_DISPLAY);
        return IDOK;
    }});
    Command(IDM_ABOUT);
    EXPECT_EQ(caption, "About Thumbkeep");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the version number open.
    EXPECT_EQ(version.rfind("Version ", 0), 0u);
    HDC screen = GetDC(nullptr);
    // Width, height and colour depth of the screen, where the depth is bits per pixel times
    // planes: 1920 by 1080 with 32 bits in one plane gives "1920 x 1080 x 32".
    const std::string expected = std::to_string(GetDeviceCaps(screen, HORZRES)) + " x " +
                                 std::to_string(GetDeviceCaps(screen, VERTRES)) + " x " +
                                 std::to_string(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(display, expected);
}

TEST_F(AlbumCommandsTest, NewAsksToSaveAChangedAlbumAndCancelKeepsIt) {
    MakeFixtureAlbum(scratch.dir, 2);
    // Marked by hand, as the question is asked for a changed album.
    theAlbum.changed = 1;
    std::string question;
    DialogScript script({[&](HWND dialog) {
        question = ControlText(dialog, 0xFFFF);
        return IDCANCEL;
    }});
    Command(IDM_NEW);
    EXPECT_EQ(question, "The Album has changed, would you like to save the changes?");
    // One caption in all: Cancel at the question ends the whole command, so the title dialog of a
    // new album does not follow.
    EXPECT_EQ(script.captions, std::vector<std::string>{"Thumbkeep"});
    EXPECT_EQ(theAlbum.count, 2u);
    EXPECT_STREQ(theAlbum.fileName, "test.alb");
}

TEST_F(AlbumCommandsTest, MergeAddsTheOtherAlbumsNewEntries) {
    const std::string other = SavedAlbum("other.alb", 4);
    MakeFixtureAlbum(scratch.dir, 2);  // images 1 and 2, already in the other album
    DialogScript script({[&](HWND dialog) {
        SetFileDialogName(dialog, other);
        return IDOK;
    }});
    Command(IDM_MERGE);
    EXPECT_EQ(script.captions, std::vector<std::string>{"Select the File to Merge"});
    // Two loaded entries and four merged ones would make 6, but images 1 and 2 are in both albums
    // and count once, which leaves 4.
    EXPECT_EQ(theAlbum.count, 4u);
    EXPECT_EQ(theAlbum.changed, 1);
}

TEST_F(AlbumCommandsTest, OpeningAFileThatIsNoAlbumShowsTheErrorAndLeavesNoAlbum) {
    const std::string bad = scratch.dir + "\\bad.alb";
    std::FILE* file = std::fopen(bad.c_str(), "wb");
    std::fputs("this is not an album file at all", file);
    std::fclose(file);
    // An album with one image is loaded first, so the empty state checked below comes from the
    // failed opening and was not there before.
    MakeFixtureAlbum(scratch.dir, 1);
    DialogScript script({[&](HWND dialog) {
                             SetFileDialogName(dialog, bad);
                             return IDOK;
                         },
                         [&](HWND) { return IDOK; }});
    Command(IDM_OPEN);
    // Fatal, because the next line reads the second caption.
    ASSERT_EQ(script.captions.size(), 2u);
    EXPECT_EQ(script.captions[1], "Thumbkeep");  // the error box
    EXPECT_EQ(theAlbum.count, 0u);
    EXPECT_STREQ(theAlbum.fileName, "");
    EXPECT_EQ(Title(), "Thumbkeep");
}

TEST_F(AlbumCommandsTest, SaveAsOverAnExistingFileAsksFirst) {
    const std::string existing = SavedAlbum("taken.alb", 1);
    // The size stands for the contents: the file holds one image and the loaded album three, so
    // overwriting would change it.
    const auto before = std::filesystem::file_size(existing);
    MakeFixtureAlbum(scratch.dir, 3);
    std::string question;
    DialogScript script({[&](HWND dialog) {
                             SetFileDialogName(dialog, existing);
                             return IDOK;
                         },
                         [&](HWND dialog) {
                             question = ControlText(dialog, 0xFFFF);
                             return IDNO;
                         }});
    Command(IDM_SAVE_AS);
    EXPECT_EQ(question, "This filename is in use. Do you want to overwrite the existing file?");
    EXPECT_EQ(std::filesystem::file_size(existing), before);
    EXPECT_STREQ(theAlbum.fileName, "test.alb");
}

// Whether the status bar shows `text` at (x, 4), drawn as the bar draws its
// fields (status font, light grey behind), compared pixel by pixel up to `limit`.
bool StatusBarShows(const char* text, int x, int limit = 10000) {
    // Draws the expected text into a bitmap of its own with the bar's font and colours, then
    // compares that with the bar itself. This checks what a user sees without asking the program
    // what it meant to draw.
    HDC screen = GetDC(App.statusBar);
    HDC memory = CreateCompatibleDC(screen);
    // The font has to be selected before measuring, since the extent sets the size of the bitmap.
    HGDIOBJ oldFont = SelectObject(memory, App.statusFont);
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(memory, text, (int)std::strlen(text), &extent);
    // Made from the bar's device context, because a new memory context holds a monochrome bitmap
    // and one compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, extent.cx, extent.cy);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    // Text is drawn opaque by default, so TextOutA fills the area behind the letters with this
    // grey and leaves no pixel of the bitmap undefined.
    SetBkColor(memory, RGB(192, 192, 192));
    SetTextColor(memory, GetTextColor(screen));
    TextOutA(memory, 0, 0, text, (int)std::strlen(text));
    WindowPixels bar(App.statusBar);
    int differences = 0;
    for (int y = 0; y < extent.cy; ++y)
        for (int column = 0; column < extent.cx && x + column < limit; ++column)
            if (GetPixel(memory, column, y) != bar.At(x + column, 4 + y)) ++differences;
    // The bitmap must be out of the context before it can be deleted. The font is only put back,
    // as it belongs to App.
    SelectObject(memory, oldBitmap);
    SelectObject(memory, oldFont);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(App.statusBar, screen);
    // Without the width check, an empty text or a failed measurement would compare no pixels and
    // pass as shown.
    return extent.cx > 0 && differences == 0;
}

TEST_F(AlbumCommandsTest, StatusBarFollowsTheCurrentImageAndTheTitle) {
    MakeFixtureAlbum(scratch.dir, 12);
    for (DWORD i = 0; i < 12; ++i) {
        AlbumEntry entry;
        ReadAlbumEntry(i, &entry);
        entry.width = 640;
        entry.height = 480;
        entry.bitsPerPixel = 8;
        WriteAlbumEntry(i, entry);
    }
    // The entries were changed behind the window's back, so it has to take up the new values
    // before the bar is compared.
    RefreshMainWindow();
    // Two steps right from image 1 reach image 3, which the bar shows as "3 of 12". The 8 bits per
    // pixel appear as 2 to the 8th, 256 colours.
    SendMessageA(shell.window, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(shell.window, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_TRUE(StatusBarShows("Image: 640 x 480 x 256 - (3 of 12)", 209));
    EXPECT_TRUE(StatusBarShows("Title: Fixtures", 8));
    char memory[40];
    std::snprintf(memory, sizeof memory, "Album: %luK", (unsigned long)AlbumMemoryKilobytes());
    // Compares only columns 464 to 543, so a text too wide for its field is checked as far as the
    // field goes.
    EXPECT_TRUE(StatusBarShows(memory, 464, 544));  // the free memory field begins at 544
    DialogScript script({[&](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_ALBUMTITLE_TEXT, "Autumn");
        return IDOK;
    }});
    Command(IDM_TITLE);
    EXPECT_TRUE(StatusBarShows("Title: Autumn", 8));
    // The window's caption carries the file name, so a new album title changes the bar and not the
    // caption.
    EXPECT_EQ(Title(), "Thumbkeep - test.alb");
}

TEST_F(AlbumCommandsTest, SelectionColourIsWrittenEvenWhenTheChoiceIsCancelled) {
    MakeFixtureAlbum(scratch.dir, 1);
    RefreshAlbumView();
    // Set after the view was refreshed, so the command itself must bring the new colour into the
    // grid.
    App.selectionRed = 10;
    App.selectionGreen = 20;
    App.selectionBlue = 30;
    DialogScript script({[&](HWND) { return IDCANCEL; }});
    Command(IDM_SELECTION_COLOR);
    EXPECT_EQ(script.captions.size(), 1u);
    EXPECT_EQ(scratch.ReadIni("ImageSelection", "Red"), "10");
    EXPECT_EQ(scratch.ReadIni("ImageSelection", "Green"), "20");
    EXPECT_EQ(scratch.ReadIni("ImageSelection", "Blue"), "30");
    WindowPixels view(App.albumView);
    // The first cell starts at (5, 5), and its thumbnail area begins 10 pixels further right. A
    // point 4 pixels in lies in the frame around the picture, where the selection colour shows.
    EXPECT_EQ(view.At(5 + 4, 5 + 4), RGB(10, 20, 30));  // the current cell in the colour
}

// ---- the result of a multiple-selection open dialog -------------------------

TEST(SelectedFilesResult, BothFormsGiveADirectoryAndNames) {
    // Zero-separated results are given with an explicit length, since a plain C string would end
    // at the first zero. A single file comes as one full path, split at its last separator;
    // several come as the directory followed by the names. Blanks may be part of a name in the
    // zero-separated form, while in the other a double blank yields no empty name. A result
    // without names is a failure.
    struct Case {
        std::string result;
        SelectionResultForm form;
        const char* directory;
        std::vector<std::string> names;
    } cases[] = {
        {std::string("c:\\pics\0a.bmp\0b.gif\0\0", 22), SELECTION_ZERO_SEPARATED, "c:\\pics\\", {"a.bmp", "b.gif"}},
        {std::string("c:\\\0a.bmp\0\0", 11), SELECTION_ZERO_SEPARATED, "c:\\", {"a.bmp"}},
        {std::string("c:\\pics\\a.bmp\0\0", 15), SELECTION_ZERO_SEPARATED, "c:\\pics\\", {"a.bmp"}},
        {std::string("c:\\my pics\\a b.bmp\0\0", 20), SELECTION_ZERO_SEPARATED, "c:\\my pics\\", {"a b.bmp"}},
        {"c:\\pics a.bmp b.gif", SELECTION_BLANK_SEPARATED, "c:\\pics\\", {"a.bmp", "b.gif"}},
        {"c:\\ a.bmp b.gif c.pcx", SELECTION_BLANK_SEPARATED, "c:\\", {"a.bmp", "b.gif", "c.pcx"}},
        {"c:\\pics\\a.bmp", SELECTION_BLANK_SEPARATED, "c:\\pics\\", {"a.bmp"}},
        {"c:\\pics  a.bmp", SELECTION_BLANK_SEPARATED, "c:\\pics\\", {"a.bmp"}},
        {"", SELECTION_ZERO_SEPARATED, "", {}},
        {"", SELECTION_BLANK_SEPARATED, "", {}},
        {"noseparator", SELECTION_ZERO_SEPARATED, "", {}},
    };
    for (const Case& c : cases) {
        // Longer than the longest result, so zeros follow the copied text and end it in the
        // blank-separated form too.
        std::vector<char> buffer(64, '\0');
        std::memcpy(buffer.data(), c.result.data(), c.result.size());
        SelectedFiles files;
        const bool ok = ParseSelectedFiles(buffer.data(), buffer.size(), c.form, &files);
        EXPECT_EQ(ok, !c.names.empty()) << c.result;
        if (!ok) continue;
        EXPECT_STREQ(files.directory, c.directory) << c.result;
        std::vector<std::string> names;
        const char* name = files.names;
        // The names lie one behind the other, each with its closing zero: from "a.bmp" the next
        // one starts 5 + 1 = 6 bytes on.
        for (DWORD i = 0; i < files.count; ++i, name += std::strlen(name) + 1) names.push_back(name);
        EXPECT_EQ(names, c.names) << c.result;
    }
}

// ---- adding and the whole journey ---------------------------------

TEST_F(AlbumCommandsTest, SelectAllAddsEveryListedFile) {
    // Called for the image files it leaves in the directory; emptying the album drops the entries,
    // and the files remain to be listed.
    MakeFixtureAlbum(scratch.dir, 4);  // the fixture files
    EmptyAlbum();
    std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "select.alb");
    scratch.WriteIni("Image", "Open", scratch.dir.c_str());
    scratch.WriteIni("Image", "Type", "2");
    DialogScript script(SelectAllAnswers());
    Command(IDM_ADD);
    ASSERT_EQ(script.captions.size(), 2u);
    EXPECT_EQ(script.captions[1], "Add Images");
    std::vector<std::string> names = AlbumFileNames();
    // Sorted because the order in which the dialog hands over the files is not what is tested.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"image001.bmp", "image002.bmp", "image003.bmp", "image004.bmp"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(theAlbum.changed, 1);
    EXPECT_EQ(Lower(scratch.ReadIni("Image", "Open")), Lower(scratch.dir));
}

TEST_F(AlbumCommandsTest, NewScanSaveAsCloseAndReopenFromTheRecentList) {
    const std::string scan = scratch.dir + "\\scan";
    std::filesystem::create_directories(scan + "\\sub\\deeper");
    // The images differ in shape, wide, tall and square, so the centring checked below is tried in
    // both directions. They are spread over three directory levels.
    WriteSolidBmp(scan + "\\a.bmp", 40, 30, RGB(255, 0, 0));
    WriteSolidBmp(scan + "\\sub\\b.bmp", 120, 60, RGB(0, 153, 0));
    WriteSolidBmp(scan + "\\sub\\deeper\\c.bmp", 20, 80, RGB(0, 0, 255));
    WriteSolidBmp(scan + "\\sub\\d.bmp", 80, 80, RGB(255, 255, 0));
    // A file that is no image, among those scanned: the count of 4 below shows it was passed over.
    std::FILE* note = std::fopen((scan + "\\notes.txt").c_str(), "wb");
    std::fputs("not an image", note);
    std::fclose(note);
    // The scan dialog takes its directory and its check box from these keys, so its answer needs
    // no more than OK.
    scratch.WriteIni("Album", "ScanDir", scan.c_str());
    scratch.WriteIni("Album", "ScanSubDir", "1");

    bool subDirectoriesChecked = false;
    DialogScript script({[&](HWND dialog) {
                             SetDlgItemTextA(dialog, IDC_ALBUMTITLE_TEXT, "Journey");
                             return IDOK;
                         },
                         [&](HWND dialog) {
                             CheckRadio(dialog, IDC_INPUT_SELECTING, IDC_INPUT_SCANNING, IDC_INPUT_SCANNING);
                             return IDOK;
                         },
                         [&](HWND dialog) {
                             subDirectoriesChecked =
                                 IsDlgButtonChecked(dialog, IDC_SCAN_SUBDIRECTORIES) == BST_CHECKED;
                             return IDOK;
                         }});
    Command(IDM_NEW);
    EXPECT_EQ(script.captions, (std::vector<std::string>{"Album Title", "Add Files by", "Select Directory"}));
    EXPECT_TRUE(subDirectoriesChecked);
    EXPECT_STREQ(theAlbum.title, "Journey");
    EXPECT_STREQ(theAlbum.fileName, "untitled.alb");
    ASSERT_EQ(theAlbum.count, 4u);
    EXPECT_EQ(theAlbum.changed, 1);
    EXPECT_EQ(Title(), "Thumbkeep - untitled.alb");

    // The grid shows the stored thumbnails.
    SetWindowPos(App.albumView, nullptr, 0, 0, 640, 400, SWP_NOZORDER | SWP_NOMOVE);
    RefreshAlbumView();
    WindowPixels pixels(App.albumView);
    for (DWORD k = 0; k < theAlbum.count; ++k) {
        BYTE slot[THUMBNAIL_SLOT_SIZE];
        ASSERT_EQ(CopyThumbnail(slot, k), ERR_NONE);
        const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(slot);
        // Rows of 8-bit pixels are padded to a multiple of 4 bytes: a width of 53 gives a stride
        // of 56.
        const int w = header->biWidth, h = header->biHeight, stride = (w + 3) & ~3;
        // Cells are 105 by 110 pixels apart after a margin of 5 and fill row by row. With four
        // columns, image 5 (k = 4) would start at (5, 115).
        const int x = (int)(k % AlbumViewColumns()) * 105 + 5, y = (int)(k / AlbumViewColumns()) * 110 + 5;
        // Counted and checked once per cell, so a misplaced thumbnail gives one failure instead of
        // thousands.
        int mismatches = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column) {
                // The slot's pixels follow its 40-byte header with the bottom row first, so the
                // screen's row 0 is the stored row h - 1. The thumbnail is centred in an 80 by 80
                // box that begins 10 right and 5 below the cell's corner: at 40 by 30 it starts 10
                // + 20 and 5 + 25 pixels in.
                const RGBQUAD cube = ColorCubePalette()[slot[40 + (h - 1 - row) * stride + column]];
                if (pixels.At(x + 10 + (80 - w) / 2 + column, y + 5 + (80 - h) / 2 + row) !=
                    RGB(cube.rgbRed, cube.rgbGreen, cube.rgbBlue))
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << "cell " << k;
    }
    // Kept in the order of the scan, to compare with the album after it has been saved, closed and
    // opened again.
    const std::vector<std::string> names = AlbumFileNames();

    const std::string saved = Lower(scratch.dir + "\\journey.alb");
    DialogScript saveAs({[&](HWND dialog) {
        // Typed without an extension and with a capital; the file must still become journey.alb.
        SetFileDialogName(dialog, scratch.dir + "\\Journey");
        return IDOK;
    }});
    Command(IDM_SAVE);  // never saved: Save As
    EXPECT_EQ(saveAs.captions, std::vector<std::string>{"Save As"});
    EXPECT_TRUE(FileExists(saved));
    EXPECT_STREQ(theAlbum.fileName, "journey.alb");
    EXPECT_EQ(theAlbum.changed, 0);
    EXPECT_EQ(Title(), "Thumbkeep - journey.alb");
    EXPECT_EQ(scratch.ReadIni("Album", "LastAlbum"), saved);

    // The album was just saved, so closing needs no question, and no answer is left for one.
    Command(IDM_CLOSE);
    EXPECT_EQ(theAlbum.count, 0u);
    EXPECT_EQ(Title(), "Thumbkeep");
    // Fatal, since the command below opens whatever the first recent entry names.
    ASSERT_EQ(std::string(App.recentAlbums[0]), saved);

    Command(IDM_RECENT_ALBUM_1);
    EXPECT_STREQ(theAlbum.fileName, "journey.alb");
    EXPECT_STREQ(theAlbum.title, "Journey");
    EXPECT_EQ(AlbumFileNames(), names);
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(Title(), "Thumbkeep - journey.alb");
}

TEST_F(AlbumCommandsTest, AScanFindingNothingNewSaysSo) {
    MakeFixtureAlbum(scratch.dir, 2);
    // Scans the directory holding the two images the album already has, so each file found is a
    // duplicate.
    scratch.WriteIni("Album", "ScanDir", scratch.dir.c_str());
    scratch.WriteIni("Album", "ScanSubDir", "0");
    std::string message;
    DialogScript script({[&](HWND dialog) {
                             CheckRadio(dialog, IDC_INPUT_SELECTING, IDC_INPUT_SCANNING, IDC_INPUT_SCANNING);
                             return IDOK;
                         },
                         [&](HWND) { return IDOK; },
                         [&](HWND dialog) {
                             message = ControlText(dialog, 0xFFFF);
                             return IDOK;
                         }});
    EXPECT_EQ(Command(IDM_ADD), 0);
    EXPECT_EQ(message, "There were no new images found in the specified directories.");
    EXPECT_EQ(theAlbum.count, 2u);
    // A scan that adds nothing must not mark the album as changed, or closing it would ask to
    // save.
    EXPECT_EQ(theAlbum.changed, 0);
}

}  // namespace
