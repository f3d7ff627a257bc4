// Convert through the real main window: the Save As dialog with its type and
// sub-format lists, the extension a type change gives the name, the
// overwrite question for the file of the chosen type, and the preparation's
// question, every dialog answered by a CBT hook.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "commandsteps.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/album.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/imaging/saveimage.h"
#include "thumbkp/imaging/savetypes.h"
#include "thumbkp/resources/resource.h"

namespace {

using testsupport::DialogScript;

// Sends Convert to the real main window over an album of two fixture pictures and checks the
// dialog's fields, the questions asked and the files written. A script is set up before the
// command, its steps run while the command is showing dialogs, and the results are checked once
// the command has returned. A step that returns 0 leaves the dialog open and hands the rest of its
// work to Later, which ends by pressing a button.
constexpr int NAME_FIELD = 1152;
constexpr int TYPE_LIST = 1136;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Binary mode keeps the bytes as they are. A missing file reads as an empty string, so a
// comparison fails instead of throwing.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ConvertCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(shell.window, nullptr);
        MakeFixtureAlbum(scratch.dir, 2);
        // Entries are counted from 1 here: 2 selects image002.bmp, the name the dialog is expected
        // to offer.
        theAlbum.current = 2;
    }
    void Command(UINT command) { SendCommand(shell.window, command); }
    // Must stay ahead of the window: members are built in this order and destroyed in reverse, so
    // the window has its scratch directory for its whole life.
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(ConvertCommandTest, ATypeChangeGivesTheNameItsExtension) {
    std::string initial, changed, subformats;
    DialogScript script({[&](HWND dialog) {
        initial = ControlText(dialog, NAME_FIELD);
        ChooseSaveType(dialog, SAVE_TYPE_GIF);
        // The dialog handle is copied because the step's parameter is gone when this runs. The
        // strings can be references, as the test body is still waiting in Command.
        Later([&, dialog] {
            changed = ControlText(dialog, NAME_FIELD);
            subformats = std::to_string(SendDlgItemMessageA(dialog, IDC_SAVEAS_SUBFORMAT, CB_GETCOUNT, 0, 0));
            ChooseSaveType(dialog, SAVE_TYPE_TIF);
            // Nested, so that the GIF count is taken before the second type change refills the
            // list.
            Later([&, dialog] {
                subformats += "," + std::to_string(SendDlgItemMessageA(dialog, IDC_SAVEAS_SUBFORMAT, CB_GETCOUNT, 0, 0));
                PressButton(dialog, IDCANCEL);
            });
        });
        return 0;
    }});
    Command(IDM_CONVERT);
    EXPECT_EQ(initial, "image002.bmp");
    EXPECT_EQ(changed, "image002.gif");
    EXPECT_EQ(subformats, "1,2");  // "None"; "Compressed", "Uncompressed"
}

TEST_F(ConvertCommandTest, TifChosenWithAGifNameWritesATifAndAsksOnlyWhenItExists) {
    const std::string gifName = scratch.dir + "\\converted.gif";
    const std::string tif = scratch.dir + "\\converted.tif";
    auto saveAsTif = [&](HWND dialog) {
        ChooseSaveType(dialog, SAVE_TYPE_TIF);
        // The name is set after the type, so the type change cannot replace its extension: the
        // dialog is confirmed with a .gif name while TIF is chosen.
        Later([dialog, gifName] {
            SetFileDialogName(dialog, gifName);
            PressButton(dialog, IDOK);
        });
        return 0;
    };
    { std::ofstream(gifName, std::ios::binary) << "gif"; }  // a .gif of that name is not asked about
    DialogScript first({saveAsTif});
    Command(IDM_CONVERT);
    ASSERT_TRUE(Exists(tif));
    // The byte order mark of a little-endian TIFF file, so the type list decided the format and
    // not the typed name.
    EXPECT_EQ(FileBytes(tif).substr(0, 2), "II");
    EXPECT_EQ(FileBytes(gifName), "gif");
    EXPECT_EQ(shell.unexpected.boxes.size(), 0u);
    EXPECT_EQ(scratch.ReadIni("ImageFile", "ConvertTo"), std::to_string(SAVE_TYPE_TIF));

    // Now the .tif exists: asked; No keeps it.
    { std::ofstream(tif, std::ios::binary) << "old"; }
    std::string question;
    // Answers are used in order: first the Save As dialog, then the overwrite question. The
    // contents "old" would turn into "II" if the file were written after all.
    DialogScript second({saveAsTif, AnswerBox(IDNO, &question)});
    Command(IDM_CONVERT);
    EXPECT_EQ(question, "This filename is in use. Do you want to overwrite the existing file?");
    EXPECT_EQ(FileBytes(tif), "old");
    EXPECT_EQ(theAlbum.count, 2u) << "Convert adds no entry";
}

// Both runs use the same target. The first must leave no file, or the second would meet an
// overwrite question its two answers do not cover.
TEST_F(ConvertCommandTest, TrueColourToGifAsksAndNoWritesNothing) {
    const std::string gif = scratch.dir + "\\photo.gif";
    std::string question;
    DialogScript script({[&](HWND dialog) {
                             ChooseSaveType(dialog, SAVE_TYPE_GIF);
                             Later([dialog, gif] {
                                 SetFileDialogName(dialog, gif);
                                 PressButton(dialog, IDOK);
                             });
                             return 0;
                         },
                         AnswerBox(IDNO, &question)});
    Command(IDM_CONVERT);
    EXPECT_EQ(question,
              "This image needs to have the color depth decreased to 256 colors before it can be saved to this file "
              "type.\nShould the image be changed?");
    EXPECT_FALSE(Exists(gif));

    DialogScript yes({[&](HWND dialog) {
                          ChooseSaveType(dialog, SAVE_TYPE_GIF);
                          Later([dialog, gif] {
                              SetFileDialogName(dialog, gif);
                              PressButton(dialog, IDOK);
                          });
                          return 0;
                      },
                      AnswerBox(IDYES)});
    Command(IDM_CONVERT);
    ASSERT_TRUE(Exists(gif));
    EXPECT_EQ(FileBytes(gif).substr(0, 6), "GIF87a");
}

// Every type this version writes, from the ImageFile menu with Yes to every
// question: the file is written and reads back at the size its type holds.
TEST_F(ConvertCommandTest, EveryWritableTypeFromTheMenu) {
    // Counts the types really tried, so that the loop cannot pass by skipping them.
    int written = 0;
    for (int number = 1; number <= SAVE_TYPE_COUNT; ++number) {
        const SaveType& type = *FindSaveType(number);
        // The default sub-format is the one to ask about, since the step below chooses only the
        // type.
        if (!HasSaveWriter(number, DefaultSaveSubformat(type))) continue;
        SCOPED_TRACE(type.listEntry);
        const std::string target = scratch.dir + "\\every" + type.extension;
        testsupport::DialogAnswerer yes(IDYES);  // every question after the dialog
        DialogScript script({[&](HWND dialog) {
            ChooseSaveType(dialog, number);
            Later([dialog, target] {
                SetFileDialogName(dialog, target);
                PressButton(dialog, IDOK);
            });
            return 0;
        }});
        Command(IDM_CONVERT);
        ASSERT_TRUE(Exists(target));
        ImageHandle image = nullptr;
        // The read type is worked out from the written path, not from the save type's number.
        ASSERT_EQ(ReadImage(target.c_str(), &image, GetReadTypeOfPath(target.c_str()), nullptr, 1, FALSE), ERR_NONE);
        ASSERT_NE(image, nullptr);
        BITMAPINFOHEADER header;
        ASSERT_EQ(GetImageHeader(image, &header), ERR_NONE);
        // Two formats have a fixed size whatever the source: MAC pages are 576 by 720, CompuServe
        // RLE pictures 256 by 192. The others must keep the fixture's 16 by 12.
        const bool page = number == SAVE_TYPE_MAC;
        const bool picture = number == SAVE_TYPE_RLE && DefaultSaveSubformat(type) == SAVE_RLE_COMPUSERVE;
        EXPECT_EQ(header.biWidth, page ? 576 : picture ? 256 : 16);
        EXPECT_EQ(header.biHeight, page ? 720 : picture ? 192 : 12);
        MemFree(image);
        ++written;
    }
    EXPECT_GE(written, 17);  // all but the JPEG types, which come with their writer
}

}  // namespace
