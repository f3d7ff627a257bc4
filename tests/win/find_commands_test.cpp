// The Find menu through the real main window: the modeless Find dialog
// filled and Find Next pressed by a CBT hook, the notification's search, the
// not-found boxes and Repeat Find.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "commandsteps.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/album/findcommands.h"
#include "thumbkp/base/application.h"
#include "thumbkp/resources/resource.h"

namespace {

using testsupport::DialogScript;

// Controls of the platform's Find dialog.
constexpr int FIND_WHAT_EDIT = 0x480;    // edt1
constexpr int WHOLE_WORD_CHECK = 0x410;  // chx1
constexpr int MATCH_CASE_CHECK = 0x411;  // chx2

class FindCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(shell.window, nullptr);
        ForgetSearch();
    }
    void TearDown() override { ForgetSearch(); }
    void Command(UINT command) { SendCommand(shell.window, command); }
    void SetKeyword(DWORD index, int slot, const char* keyword) {
        AlbumEntry entry;
        ASSERT_TRUE(ReadAlbumEntry(index, &entry));
        std::snprintf(entry.keywords[slot], sizeof entry.keywords[slot], "%s", keyword);
        ASSERT_TRUE(WriteAlbumEntry(index, entry));
    }
    // A step that types the text into the Find dialog, sets the two check
    // boxes and presses Find Next.
    static DialogScript::Step FindNext(const char* text, bool wholeWord, bool matchCase = false) {
        return [=](HWND dialog) {
            SetDlgItemTextA(dialog, FIND_WHAT_EDIT, text);
            CheckDlgButton(dialog, WHOLE_WORD_CHECK, wholeWord ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, MATCH_CASE_CHECK, matchCase ? BST_CHECKED : BST_UNCHECKED);
            return IDOK;
        };
    }
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(FindCommandsTest, KeywordPartOfAWordIsFoundButNotAsAWholeWord) {
    MakeFixtureAlbum(scratch.dir, 4);
    SetKeyword(2, 4, "Catalogue");
    theAlbum.current = 1;
    DialogScript found({FindNext("cat", false)});
    Command(IDM_FIND_KEYWORD);
    EXPECT_EQ(found.captions, std::vector<std::string>{"Find"});
    EXPECT_EQ(theAlbum.current, 3u);
    EXPECT_EQ(App.findDialog, nullptr) << "Find Next closes the dialog";
    EXPECT_TRUE(IsSearchTextRemembered());

    std::string shown;
    DialogScript notFound({FindNext("cat", true), [&](HWND box) {
                               shown = testsupport::ReadMessageBox(box).text;
                               return IDOK;
                           }});
    Command(IDM_FIND_KEYWORD);
    EXPECT_EQ(shown, "Unable to find match for that search text.");
    EXPECT_FALSE(IsSearchTextRemembered());
    EXPECT_EQ(theAlbum.current, 3u);
}

TEST_F(FindCommandsTest, RepeatFindPastTheLastMatchSaysSoAndForgetsTheText) {
    MakeFixtureAlbum(scratch.dir, 5);
    // File names image001.bmp ... image005.bmp: "image00" is in all of them,
    // "bmp" in the extension.
    DialogScript first({FindNext("IMAGE00", false)});
    Command(IDM_FIND_FILE_NAME);
    EXPECT_EQ(theAlbum.current, 1u);
    for (DWORD expected = 2; expected <= 5; ++expected) {
        Command(IDM_REPEAT_FIND);
        EXPECT_EQ(theAlbum.current, expected);
    }
    testsupport::DialogAnswerer answer(IDOK);
    Command(IDM_REPEAT_FIND);
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].text, "Unable to find another match for that search text.");
    EXPECT_EQ(answer.boxes[0].caption, "Thumbkeep");
    EXPECT_TRUE(testsupport::ShowsSystemIcon(answer.boxes[0], IDI_EXCLAMATION));
    EXPECT_FALSE(IsSearchTextRemembered());
    // Nothing to repeat now: no box, no move.
    Command(IDM_REPEAT_FIND);
    EXPECT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(theAlbum.current, 5u);

    DialogScript extension({FindNext("bmp", false)});
    Command(IDM_FIND_FILE_NAME);
    EXPECT_EQ(theAlbum.current, 1u);
}

TEST_F(FindCommandsTest, MatchCaseAndCommentsAndClosingTheDialog) {
    MakeFixtureAlbum(scratch.dir, 3);
    AlbumEntry entry;
    ASSERT_TRUE(ReadAlbumEntry(1, &entry));
    std::snprintf(entry.comment, sizeof entry.comment, "%s", "Harbour at Dusk");
    ASSERT_TRUE(WriteAlbumEntry(1, entry));
    std::string shown;
    DialogScript cased({FindNext("dusk", false, true), [&](HWND box) {
                            shown = testsupport::ReadMessageBox(box).text;
                            return IDOK;
                        }});
    Command(IDM_FIND_COMMENT);
    EXPECT_EQ(shown, "Unable to find match for that search text.");
    DialogScript uncased({FindNext("DUSK", false)});
    Command(IDM_FIND_COMMENT);
    EXPECT_EQ(theAlbum.current, 2u);
    // Cancel in the dialog: the handle is forgotten, nothing is searched.
    theAlbum.current = 1;
    DialogScript cancelled({[](HWND) { return IDCANCEL; }});
    Command(IDM_FIND_COMMENT);
    EXPECT_EQ(App.findDialog, nullptr);
    EXPECT_EQ(theAlbum.current, 1u);
}

// A match below the visible page brings the page to it rather than
// highlighting a cell that cannot be seen.
TEST_F(FindCommandsTest, AMatchOffThePageScrollsTheViewToIt) {
    MakeFixtureAlbum(scratch.dir, 40);
    RefreshAlbumView();
    PumpAll();
    const DWORD page = (DWORD)(AlbumViewColumns() * AlbumViewRows());
    ASSERT_GT(page, 0u);
    ASSERT_LT(page, 39u) << "the fixture must be longer than a page";
    SetKeyword(38, 0, "lighthouse");
    theAlbum.current = 1;
    DialogScript script({FindNext("lighthouse", true)});
    Command(IDM_FIND_KEYWORD);
    EXPECT_EQ(theAlbum.current, 39u);
    EXPECT_LE(theAlbum.top, 39u);
    EXPECT_GT(theAlbum.top + page, 39u) << "top " << theAlbum.top << ", page " << page;
}

}  // namespace
