// The Edit menu's clipboard and maintenance commands through the real main
// window: Copy then Paste as a new file and entry, Paste cancelled, a 16-bit
// bitmap block passed over for the device bitmap, a metafile picture played
// at the size its dialog gives, Cut of a file that cannot be read, Remove
// Orphans and Update Thumbnails; dialogs answered by a CBT hook.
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

std::string TextOf(HWND dialog, int id) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Puts on the clipboard, alone, a metafile picture of extents xExt × yExt
// (hundredths of a millimetre) whose 100 × 100 window is black on its left
// half and unpainted on its right.
void PutMetafilePicture(HWND owner, LONG xExt, LONG yExt) {
    HDC recorder = CreateMetaFileA(nullptr);
    SetWindowOrgEx(recorder, 0, 0, nullptr);
    SetWindowExtEx(recorder, 100, 100, nullptr);
    SelectObject(recorder, GetStockObject(BLACK_BRUSH));
    SelectObject(recorder, GetStockObject(NULL_PEN));
    Rectangle(recorder, 0, 0, 51, 101);
    HMETAFILE metafile = CloseMetaFile(recorder);
    ASSERT_NE(metafile, nullptr);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    METAFILEPICT* picture = static_cast<METAFILEPICT*>(GlobalLock(block));
    picture->mm = MM_ANISOTROPIC;
    picture->xExt = xExt;
    picture->yExt = yExt;
    picture->hMF = metafile;
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    SetClipboardData(CF_METAFILEPICT, block);
    CloseClipboard();
}

// The colour of pixel (x, y from the top) of a 24- or 32-bit image as 0xRRGGBB.
DWORD ColorAt(ImageHandle image, LONG x, LONG y) {
    const BYTE* block = static_cast<const BYTE*>(MemLock(image));
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    DWORD color = 0xFFFFFFFF;
    if (header.biBitCount >= 24) {
        const BYTE* pixel = ImageRow(block, (DWORD)(header.biHeight - 1 - y)) + header.biBitCount / 8 * x;
        color = (DWORD)pixel[2] << 16 | (DWORD)pixel[1] << 8 | pixel[0];
    }
    MemUnlock(image);
    return color;
}

bool PasteGreyed(HWND window) {
    SendMessageA(window, WM_INITMENU, (WPARAM)GetMenu(window), 0);
    return (GetMenuState(GetMenu(window), IDM_PASTE, MF_BYCOMMAND) & MF_GRAYED) != 0;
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

    ImageHandle image = GetClipboardImage(shell.window, GetModuleHandleA(nullptr), "Unknown");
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
    image = GetClipboardImage(shell.window, GetModuleHandleA(nullptr), "Unknown");
    if (image) {
        ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
        EXPECT_NE(header.biBitCount, 8) << "the short block itself was taken";
        MemFree(image);
    }
}

// 2610 hundredths of a millimetre are 100 pixels: the dialog offers them and
// Paste saves and adds a 100 × 100 image.
TEST_F(EditCommandsTest, PasteOfAMetafilePictureAsksItsSizeAndAddsIt) {
    PutMetafilePicture(shell.window, 2610, 2610);
    EXPECT_FALSE(PasteGreyed(shell.window)) << "a metafile picture can be pasted";
    const std::string pasted = scratch.dir + "\\pasted.tif";
    std::string shown[4];
    DialogScript script({[&](HWND dialog) {
                             shown[0] = TextOf(dialog, IDC_WMF_ORIGINAL_WIDTH);
                             shown[1] = TextOf(dialog, IDC_WMF_ORIGINAL_HEIGHT);
                             shown[2] = TextOf(dialog, IDC_WMF_WIDTH);
                             shown[3] = TextOf(dialog, IDC_WMF_HEIGHT);
                             return IDOK;
                         },
                         [&](HWND dialog) {
                             ChooseSaveType(dialog, SAVE_TYPE_TIF);
                             Later([dialog, pasted] {
                                 SetFileDialogName(dialog, pasted);
                                 PressButton(dialog, IDOK);
                             });
                             return 0;
                         }});
    Command(IDM_PASTE);
    EXPECT_EQ(script.captions.size(), 2u);
    if (!script.captions.empty()) EXPECT_EQ(script.captions[0], "Meta Picture Import");
    EXPECT_EQ(shown[0], "100");
    EXPECT_EQ(shown[1], "100");
    EXPECT_EQ(shown[2], "100");
    EXPECT_EQ(shown[3], "100");
    ASSERT_TRUE(Exists(pasted));
    ASSERT_EQ(theAlbum.count, 4u);
    AlbumEntry entry;
    ASSERT_TRUE(ReadAlbumEntry(3, &entry));
    EXPECT_EQ(entry.width, 100);
    EXPECT_EQ(entry.height, 100);
}

// The picture is played at the size typed into the dialog, scaled to it.
TEST_F(EditCommandsTest, AMetafilePictureIsPlayedAtTheSizeTheDialogGives) {
    PutMetafilePicture(shell.window, 5220, 2610);
    std::string original[2], heightAfterWidth;
    DialogScript script({[&](HWND dialog) {
        original[0] = TextOf(dialog, IDC_WMF_ORIGINAL_WIDTH);
        original[1] = TextOf(dialog, IDC_WMF_ORIGINAL_HEIGHT);
        SetDlgItemTextA(dialog, IDC_WMF_WIDTH, "60");
        SendDlgItemMessageA(dialog, IDC_WMF_WIDTH, EM_SETMODIFY, TRUE, 0);
        SetFocus(GetDlgItem(dialog, IDC_WMF_HEIGHT));
        heightAfterWidth = TextOf(dialog, IDC_WMF_HEIGHT);
        return IDOK;
    }});
    ImageHandle image = GetClipboardImage(shell.window, GetModuleHandleA(nullptr), "Unknown");
    EXPECT_EQ(original[0], "200");
    EXPECT_EQ(original[1], "100");
    EXPECT_EQ(heightAfterWidth, "30");
    ASSERT_NE(image, nullptr);
    BITMAPINFOHEADER header;
    ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
    EXPECT_EQ(header.biWidth, 60);
    EXPECT_EQ(header.biHeight, 30);
    if (header.biBitCount >= 24) {
        EXPECT_EQ(ColorAt(image, 5, 15), 0x000000u) << "the left half is painted";
        EXPECT_EQ(ColorAt(image, 55, 15), 0xFFFFFFu) << "the right half stays white";
    }
    MemFree(image);
    // The clipboard keeps its picture: it can be pasted again.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
}

// Extents from another program: what the dialog offers for them. Zero,
// negative and huge extents (ones that would wrap when multiplied, or give
// a side no field holds) are an unknown size shown by name at 100 × 100.
TEST_F(EditCommandsTest, AMetafilePicturesExtentsAreBoundedBeforeTheDialog) {
    struct Case {
        LONG xExt, yExt;
        const char* width;
        const char* height;
    };
    const Case cases[] = {
        {2610, 2610, "100", "100"},
        {5220, 1305, "200", "50"},
        {855218, 2610, "32766", "100"},
        {0, 0, "Unknown", "Unknown"},
        {-2610, -2610, "Unknown", "Unknown"},
        {2610, 0, "Unknown", "Unknown"},
        {10, 10, "Unknown", "Unknown"},               // below a pixel
        {855245, 2610, "Unknown", "Unknown"},         // 32768 pixels
        {429496730, 429496730, "Unknown", "Unknown"}, // ten times wraps to 4 in 32 bits
        {0x7FFFFFFF, 0x7FFFFFFF, "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        PutMetafilePicture(shell.window, c.xExt, c.yExt);
        std::string shown[4];
        DialogScript script({[&](HWND dialog) {
            shown[0] = TextOf(dialog, IDC_WMF_ORIGINAL_WIDTH);
            shown[1] = TextOf(dialog, IDC_WMF_ORIGINAL_HEIGHT);
            shown[2] = TextOf(dialog, IDC_WMF_WIDTH);
            shown[3] = TextOf(dialog, IDC_WMF_HEIGHT);
            // A small picture whatever was offered.
            SetDlgItemTextA(dialog, IDC_WMF_WIDTH, "12");
            SetDlgItemTextA(dialog, IDC_WMF_HEIGHT, "8");
            return IDOK;
        }});
        ImageHandle image = GetClipboardImage(shell.window, GetModuleHandleA(nullptr), "Unknown");
        EXPECT_EQ(shown[0], c.width) << c.xExt << " x " << c.yExt;
        EXPECT_EQ(shown[1], c.height) << c.xExt << " x " << c.yExt;
        const bool unknown = std::string(c.width) == "Unknown";
        if (unknown) {
            EXPECT_EQ(shown[2], "100") << c.xExt << " x " << c.yExt;
            EXPECT_EQ(shown[3], "100") << c.xExt << " x " << c.yExt;
        } else {
            EXPECT_EQ(shown[2], c.width);
            EXPECT_EQ(shown[3], c.height);
        }
        ASSERT_NE(image, nullptr) << c.xExt << " x " << c.yExt;
        BITMAPINFOHEADER header;
        ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
        EXPECT_EQ(header.biWidth, 12);
        EXPECT_EQ(header.biHeight, 8);
        MemFree(image);
    }
    // Without an owner nothing asks: an unknown size is played at 100 × 100.
    PutMetafilePicture(shell.window, 0x7FFFFFFF, -1);
    DialogScript none({});
    ImageHandle image = GetClipboardImage(nullptr, GetModuleHandleA(nullptr), "Unknown");
    ASSERT_NE(image, nullptr);
    BITMAPINFOHEADER header;
    ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
    EXPECT_EQ(header.biWidth, 100);
    EXPECT_EQ(header.biHeight, 100);
    EXPECT_TRUE(none.captions.empty());
    MemFree(image);
}

// Paste is offered exactly when a picture can be taken.
TEST_F(EditCommandsTest, PasteIsOfferedForEachFormatItTakes) {
    ASSERT_TRUE(OpenClipboard(shell.window));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_TRUE(PasteGreyed(shell.window));
    std::string shown;
    DialogScript script({AnswerBox(IDOK, &shown)});
    Command(IDM_PASTE);
    EXPECT_EQ(shown, "Unable to get the image from the clipboard.");
    PutMetafilePicture(shell.window, 2610, 2610);
    EXPECT_FALSE(PasteGreyed(shell.window));
    Command(IDM_COPY);
    EXPECT_FALSE(PasteGreyed(shell.window));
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
