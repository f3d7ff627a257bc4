// The ImageFile menu through the real main window: Copy To and Move To with
// the directory dialog, the overwrite question, a copy into the image's own
// directory, Rename (its 12 characters, its own name), Delete and Edit Using,
// every dialog answered by a CBT hook.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "commandsteps.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/imagefilecommands.h"
#include "thumbkp/base/application.h"
#include "thumbkp/resources/resource.h"

namespace {

using testsupport::DialogScript;

// Only a failed attribute query counts as absent, so this is true for a directory as well as for a
// file.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file that cannot be opened reads as an empty string, just as an empty file does. Comparing two
// reads therefore proves something only when one side is known to have content.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string EntryPath(DWORD index) {
    AlbumEntry entry;
    EXPECT_TRUE(ReadAlbumEntry(index, &entry));
    return entry.path;
}

class ImageFileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no command is sent to a
        // null window.
        ASSERT_NE(shell.window, nullptr);
        other = scratch.dir + "\\other";
        std::filesystem::create_directories(other);
        MakeFixtureAlbum(scratch.dir, 3);
        // The current image counts from 1 while ReadAlbumEntry counts from 0: current 2 and
        // EntryPath(1) are the same image, image002.bmp. The commands act on this one.
        theAlbum.current = 2;
        // Read before any command runs, so the tests still know the old path after a move, a
        // rename or a delete has changed the entry.
        source = EntryPath(1);
    }
    void Command(UINT command) { SendCommand(shell.window, command); }
    // A step that picks `directory` in Copy To / Move To.
    static DialogScript::Step PickDirectory(const std::string& directory, std::string* caption = nullptr) {
        // The step runs later, inside the dialog, so it captures by value. Of `caption` only the
        // pointer is copied: the caller's string must outlive the script.
        return [=](HWND dialog) {
            if (caption) {
                char text[64] = "";
                GetWindowTextA(dialog, text, sizeof text);
                *caption = text;
            }
            // The dialog takes a file name, but only its directory part matters to the commands:
            // the copy arrives as image002.bmp, not as temp.tmp.
            SetFileDialogName(dialog, directory + "\\temp.tmp");
            return IDOK;
        };
    }
    ShellScratch scratch;
    // Built from `scratch`, so it must be declared after it. Members are destroyed in reverse
    // order, which ends the window before the scratch directory.
    ShellWindow shell{scratch};
    std::string other;
    std::string source;
};

TEST_F(ImageFileCommandsTest, CopyToAnotherDirectoryKeepsTheEntryAndRemembersTheDirectory) {
    std::string caption;
    // The script has to exist before the command is sent, because the dialog opens and is answered
    // while the command runs.
    DialogScript script({PickDirectory(other, &caption)});
    Command(IDM_COPY_FILE);
    EXPECT_EQ(caption, "Copy To");
    const std::string copy = other + "\\image002.bmp";
    ASSERT_TRUE(Exists(copy));
    EXPECT_EQ(FileBytes(copy), FileBytes(source));
    EXPECT_EQ(EntryPath(1), source);
    // A copy leaves the album as it was, so it must not be marked as changed.
    EXPECT_EQ(theAlbum.changed, 0);
    EXPECT_FALSE(scratch.ReadIni("ImageFile", "Copy").empty());
}

TEST_F(ImageFileCommandsTest, CopyOrMoveIntoItsOwnDirectoryIsRefusedAndKeepsTheFile) {
    const std::string before = FileBytes(source);
    // Without this check an unreadable source would compare equal to itself, empty against empty,
    // in the loop below.
    ASSERT_FALSE(before.empty());
    for (UINT command : {IDM_COPY_FILE, IDM_MOVE_FILE}) {
        std::string shown;
        DialogScript script({PickDirectory(scratch.dir), AnswerBox(IDOK, &shown)});
        Command(command);
        EXPECT_EQ(shown, "The image file is already in that directory.");
        EXPECT_EQ(FileBytes(source), before);
        EXPECT_EQ(EntryPath(1), source);
    }
}

TEST_F(ImageFileCommandsTest, MoveOntoAnExistingNameAsksAndNoLeavesBothFiles) {
    // The inner block below closes the stream before the command runs, so "older" is on disk and
    // the file is no longer held open by the test.
    const std::string target = other + "\\image002.bmp";
    { std::ofstream(target, std::ios::binary) << "older"; }
    const std::string before = FileBytes(source);
    std::string question;
    DialogScript declined({PickDirectory(other), AnswerBox(IDNO, &question)});
    Command(IDM_MOVE_FILE);
    EXPECT_EQ(question, "This filename is in use. Do you want to overwrite the existing file?");
    EXPECT_EQ(FileBytes(target), "older");
    EXPECT_EQ(FileBytes(source), before);
    EXPECT_EQ(EntryPath(1), source);
    EXPECT_EQ(theAlbum.changed, 0);

    // Built while `declined` is still in scope, so the test relies on the newest script answering
    // the dialogs that follow.
    DialogScript accepted({PickDirectory(other), AnswerBox(IDYES)});
    Command(IDM_MOVE_FILE);
    EXPECT_EQ(FileBytes(target), before);
    EXPECT_FALSE(Exists(source));
    // Compared without regard to case, since the entry may hold the path in another case than the
    // one typed here.
    EXPECT_EQ(lstrcmpiA(EntryPath(1).c_str(), target.c_str()), 0) << EntryPath(1);
    EXPECT_EQ(theAlbum.changed, 1);
}

TEST_F(ImageFileCommandsTest, RenameTakesTwelveCharactersAndItsOwnNameKeepsTheFile) {
    DialogScript script({[](HWND dialog) {
        // Cut after 12 characters this is "Harbour-at-d", so the extension is lost too. The
        // lower-case path below still finds it because file names ignore case.
        SetDlgItemTextA(dialog, IDC_IMAGERENAME_NAME, "Harbour-at-dusk.bmp");
        return IDOK;
    }});
    Command(IDM_RENAME_FILE);
    EXPECT_EQ(script.captions, std::vector<std::string>{"Rename Image File"});
    const std::string renamed = scratch.dir + "\\harbour-at-d";
    EXPECT_TRUE(Exists(renamed));
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(lstrcmpiA(EntryPath(1).c_str(), renamed.c_str()), 0) << EntryPath(1);
    EXPECT_EQ(theAlbum.changed, 1);

    const std::string before = FileBytes(renamed);
    DialogScript same({[](HWND dialog) {
        // The file's present name in another case. It must not count as a name in use: no question
        // may appear and the bytes must stay.
        SetDlgItemTextA(dialog, IDC_IMAGERENAME_NAME, "HARBOUR-AT-D");
        return IDOK;
    }});
    Command(IDM_RENAME_FILE);
    EXPECT_EQ(FileBytes(renamed), before);
    EXPECT_EQ(shell.unexpected.boxes.size(), 0u);

    // Onto another image's name: asked; No keeps both.
    std::string question;
    DialogScript onto({[](HWND dialog) {
                           // Exactly 12 characters, so the limit leaves it whole and it does meet
                           // the third image's file.
                           SetDlgItemTextA(dialog, IDC_IMAGERENAME_NAME, "image003.bmp");
                           return IDOK;
                       },
                       AnswerBox(IDNO, &question)});
    Command(IDM_RENAME_FILE);
    EXPECT_EQ(question, "This filename is in use. Do you want to overwrite the existing file?");
    EXPECT_TRUE(Exists(renamed));
    EXPECT_TRUE(Exists(scratch.dir + "\\image003.bmp"));
}

TEST_F(ImageFileCommandsTest, DeleteAsksThenRemovesTheFileAndItsEntry) {
    std::string question;
    DialogScript declined({AnswerBox(IDNO, &question)});
    Command(IDM_DELETE_FILE);
    // The question quotes the full path held in the entry, not just the file name.
    EXPECT_EQ(question, "Are you sure you want to delete " + source + "?");
    EXPECT_TRUE(Exists(source));
    EXPECT_EQ(theAlbum.count, 3u);
    DialogScript accepted({AnswerBox(IDYES)});
    Command(IDM_DELETE_FILE);
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(theAlbum.count, 2u);
    EXPECT_EQ(theAlbum.changed, 1);
}

TEST_F(ImageFileCommandsTest, EditUsingAnUndefinedEditorSaysSo) {
    // Slot 0 belongs to editor number 1, so clearing its first character leaves that menu item
    // without a program to start.
    App.editorPrograms[0][0] = '\0';
    std::string shown;
    DialogScript script({AnswerBox(IDOK, &shown)});
    Command(IDM_EDIT_USING_1);
    EXPECT_EQ(shown,
              "The number 1 Editor is not defined. Please use the menu item File-Preferences-Editors to select a "
              "number 1 Editor.");
}

TEST(EditorCommandLine, QuotesPathsWithBlanks) {
    // Program and image are quoted separately, each only if it contains a blank. A program that
    // already has its quotes, as in the last row, does not get a second pair.
    struct Case {
        const char* program;
        const char* image;
        const char* line;
    } cases[] = {
        {"c:\\paint\\paint.exe", "c:\\photos\\a.bmp", "c:\\paint\\paint.exe c:\\photos\\a.bmp"},
        {"c:\\program files\\paint.exe", "z:\\home\\me\\my photos\\a.bmp",
         "\"c:\\program files\\paint.exe\" \"z:\\home\\me\\my photos\\a.bmp\""},
        {"\"c:\\program files\\paint.exe\"", "c:\\a.bmp", "\"c:\\program files\\paint.exe\" c:\\a.bmp"},
    };
    for (const Case& c : cases) {
        char line[600];
        ASSERT_TRUE(EditorCommandLine(c.program, c.image, line, sizeof line));
        EXPECT_STREQ(line, c.line);
    }
    char small[8];
    // "paint.exe a.bmp" takes 15 characters and a terminator, 16 bytes against the 8 given, so the
    // call must report failure.
    EXPECT_FALSE(EditorCommandLine("paint.exe", "a.bmp", small, sizeof small));
}

}  // namespace
