// The Edit menu's clipboard and maintenance commands through the real main
// window: Copy then Paste as a new file and entry, Paste cancelled, a 16-bit
// bitmap block passed over for the device bitmap, Cut of a file that cannot
// be read, Remove Orphans and Update Thumbnails; dialogs answered by a CBT hook.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "commandsteps.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/editcommands.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/imaging/savetypes.h"
#include "thumbkp/resources/resource.h"

namespace {

using testsupport::DialogScript;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string EntryPath(DWORD index) {
    AlbumEntry entry;
    EXPECT_TRUE(ReadAlbumEntry(index, &entry));
    return entry.path;
}

class EditCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(shell.window, nullptr);
        MakeFixtureAlbum(scratch.dir, 3, 16, 12);
        theAlbum.current = 2;
    }
    void Command(UINT command) { SendCommand(shell.window, command); }
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(EditCommandsTest, CopyThenPasteSavesANewFileAndAddsIt) {
    Command(IDM_COPY);
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    const std::string pasted = scratch.dir + "\\pasted.tif";
    std::string initialName;
    DialogScript script({[&](HWND dialog) {
        initialName = ControlText(dialog, 1152);
        ChooseSaveType(dialog, SAVE_TYPE_TIF);
        Later([dialog, pasted] {
            SetFileDialogName(dialog, pasted);
            PressButton(dialog, IDOK);
        });
        return 0;
    }});
    Command(IDM_PASTE);
    EXPECT_EQ(initialName, "new.bmp");
    ASSERT_TRUE(Exists(pasted));
    ASSERT_EQ(theAlbum.count, 4u);
    EXPECT_EQ(lstrcmpiA(EntryPath(3).c_str(), pasted.c_str()), 0) << EntryPath(3);
    AlbumEntry entry;
    ASSERT_TRUE(ReadAlbumEntry(3, &entry));
    EXPECT_EQ(entry.width, 16);
    EXPECT_EQ(entry.height, 12);
}

TEST_F(EditCommandsTest, PasteThenCancelSaysTheImageMustBeSaved) {
    Command(IDM_COPY);
    std::string shown;
    DialogScript script({[](HWND) { return IDCANCEL; }, AnswerBox(IDOK, &shown)});
    Command(IDM_PASTE);
    EXPECT_EQ(shown, "The image must be saved in order to add it to the album.");
    EXPECT_EQ(theAlbum.count, 3u);
}

TEST_F(EditCommandsTest, ASixteenBitBlockGivesWayToTheDeviceBitmap) {
    ASSERT_TRUE(OpenClipboard(shell.window));
    EmptyClipboard();
    // A 16-bit block: not a depth the images hold.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 40 + 8 * 4 * 2);
    {
        BITMAPINFOHEADER* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
        std::memset(header, 0, 40 + 8 * 4 * 2);
        header->biSize = 40;
        header->biWidth = 8;
        header->biHeight = 4;
        header->biPlanes = 1;
        header->biBitCount = 16;
        GlobalUnlock(block);
    }
    SetClipboardData(CF_DIB, block);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 7, 5);
    ReleaseDC(nullptr, screen);
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();

    ImageHandle image = GetClipboardImage(shell.window);
    ASSERT_NE(image, nullptr);
    BITMAPINFOHEADER header;
    ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
    EXPECT_EQ(header.biWidth, 7);
    EXPECT_EQ(header.biHeight, 5);
    MemFree(image);

    // A block that claims more rows than it holds is passed over the same way.
    ASSERT_TRUE(OpenClipboard(shell.window));
    EmptyClipboard();
    HGLOBAL shortBlock = GlobalAlloc(GMEM_MOVEABLE, 40 + 256 * 4 + 10);
    {
        BITMAPINFOHEADER* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(shortBlock));
        std::memset(h, 0, 40 + 256 * 4 + 10);
        h->biSize = 40;
        h->biWidth = 64;
        h->biHeight = 64;
        h->biPlanes = 1;
        h->biBitCount = 8;
        GlobalUnlock(shortBlock);
    }
    SetClipboardData(CF_DIB, shortBlock);
    CloseClipboard();
    // Only the block (and what the system makes of it) is there: nothing taken
    // from the block itself.
    image = GetClipboardImage(shell.window);
    if (image) {
        ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
        EXPECT_NE(header.biBitCount, 8) << "the short block itself was taken";
        MemFree(image);
    }
}

TEST_F(EditCommandsTest, CutOfAFileThatCannotBeReadKeepsTheEntry) {
    { std::ofstream(EntryPath(1), std::ios::binary | std::ios::trunc) << "BMnot a bitmap at all"; }
    testsupport::DialogAnswerer answer(IDOK);
    Command(IDM_CUT);
    EXPECT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(theAlbum.count, 3u);
    EXPECT_EQ(theAlbum.changed, 0);
    // A readable one goes to the clipboard and its entry goes.
    theAlbum.current = 3;
    Command(IDM_CUT);
    EXPECT_EQ(theAlbum.count, 2u);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(Exists(scratch.dir + "\\image003.bmp")) << "Cut keeps the file";
}

TEST_F(EditCommandsTest, RemoveOrphansAndUpdateThumbnails) {
    Command(IDM_REMOVE_ORPHANS);
    EXPECT_EQ(theAlbum.count, 3u);
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(theAlbum.changed, 0);

    ASSERT_TRUE(DeleteFileA(EntryPath(0).c_str()));
    Command(IDM_REMOVE_ORPHANS);
    EXPECT_EQ(theAlbum.count, 2u);
    EXPECT_EQ(theAlbum.changed, 1);
    theAlbum.changed = 0;

    Command(IDM_UPDATE_THUMBNAILS);
    EXPECT_EQ(theAlbum.changed, 0) << "no file changed";
    // A file rewritten at another size with a new time is read again.
    const std::string changed = EntryPath(1);
    WriteSolidBmp(changed, 30, 20, RGB(10, 200, 30));
    HANDLE file = CreateFileA(changed.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME later;
    SYSTEMTIME time = {2030, 1, 2, 1, 12, 0, 0, 0};
    SystemTimeToFileTime(&time, &later);
    SetFileTime(file, nullptr, nullptr, &later);
    CloseHandle(file);
    Command(IDM_UPDATE_THUMBNAILS);
    AlbumEntry entry;
    ASSERT_TRUE(ReadAlbumEntry(1, &entry));
    EXPECT_EQ(entry.width, 30);
    EXPECT_EQ(entry.height, 20);
    EXPECT_EQ(theAlbum.changed, 1);
}

}  // namespace
