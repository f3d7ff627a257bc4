// Metafiles played into display bitmaps and the two import dialogs: sizes
// from the placeable header, unknown sizes, white where nothing is drawn, the
// "Meta Picture Import" dialog's fields and rules, aborts at 50 and 100; the
// "PCD Size" dialog: its remembered button, its choice and Cancel, and no
// dialog for thumbnails. The metafiles are made by
// tests/fixtures/make_wmf_fixtures.py, the Photo CD files by shared/pcdfiles.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "native/support/recordingprogress.h"
#include "shared/pcdfiles.h"
#include "support/messageboxes.h"
#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/metafile.h"
#include "thumbkp/formats/readimage.h"
#include "thumbkp/formats/wmf.h"
#include "thumbkp/resources/resource.h"

namespace {

using testsupport::DialogScript;
using testsupport::RecordingProgress;

const std::string kFixtures = std::string(THUMBKP_SOURCE_DIR) + "/tests/fixtures/wmf/";

// The colour of pixel (x, y from the top) of a 24-bit image as 0xRRGGBB.
DWORD ColorAt(ImageHandle image, LONG x, LONG y) {
    const BYTE* block = static_cast<const BYTE*>(MemLock(image));
    const BITMAPINFOHEADER& header = *ImageHeader(block);
    DWORD color = 0;
    if (header.biBitCount == 24) {
        const BYTE* pixel = ImageRow(block, (DWORD)(header.biHeight - 1 - y)) + 3 * x;
        color = (DWORD)pixel[2] << 16 | (DWORD)pixel[1] << 8 | pixel[0];
    }
    MemUnlock(image);
    return color;
}

BITMAPINFOHEADER HeaderOf(ImageHandle image) {
    BITMAPINFOHEADER header = {};
    GetImageHeader(image, &header);
    return header;
}

std::string TextOf(HWND dialog, int id) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Types `text` into an edit field as a user would, leaving it marked changed.
void TypeInto(HWND dialog, int id, const char* text) {
    SetDlgItemTextA(dialog, id, text);
    SendDlgItemMessageA(dialog, id, EM_SETMODIFY, TRUE, 0);
}

// The process's GDI objects (Windows counts them; Wine answers 0, so there
// the check below holds trivially).
DWORD GdiObjectsInUse() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

class MetafileImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        memoryBaseline_ = MemHandlesInUse();
        gdiBaseline_ = GdiObjectsInUse();
    }
    void TearDown() override {
        EXPECT_EQ(MemHandlesInUse(), memoryBaseline_) << "a managed handle was left behind";
        EXPECT_EQ(GdiObjectsInUse(), gdiBaseline_) << "a GDI object was left behind";
    }
    // Reads a fixture through ReadImage; the image, or 0 with the code.
    ImageHandle Import(const char* name, BOOL ask, HWND progressWindow, ErrorCode* code) {
        ImageHandle image = nullptr;
        *code = ReadImage((kFixtures + name).c_str(), &image, READTYPE_WMF, progressWindow, 0, ask);
        return image;
    }

private:
    int memoryBaseline_ = 0;
    DWORD gdiBaseline_ = 0;
};

// 1440 units per inch over 2880 × 1440: 192 × 96, drawn red on the left, blue
// at the bottom right and white where the metafile draws nothing.
TEST_F(MetafileImportTest, PlaysAtThePlaceableSizeWithoutTheDialog) {
    for (const char* name : {"drawing.wmf", "counted.wmf"}) {
        RecordingProgress progress;
        DialogScript none({});
        ErrorCode code = 1;
        ImageHandle image = Import(name, FALSE, progress.window, &code);
        ASSERT_EQ(code, ERR_NONE) << name;
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(none.captions.empty());
        const BITMAPINFOHEADER header = HeaderOf(image);
        EXPECT_EQ(header.biWidth, 192);
        EXPECT_EQ(header.biHeight, 96);
        EXPECT_EQ(ColorAt(image, 40, 50), 0xFF0000u);
        EXPECT_EQ(ColorAt(image, 120, 20), 0xFFFFFFu);
        EXPECT_EQ(ColorAt(image, 180, 90), 0x0000FFu);
        EXPECT_EQ(ColorAt(image, 191, 0), 0xFFFFFFu);
        EXPECT_EQ(progress.reports, (std::vector<WPARAM>{0, 50, 100}));
        MemFree(image);
    }
}

// A size that cannot be known (no placeable header, no units per inch): 100 × 100.
TEST_F(MetafileImportTest, PlaysAnUnknownSizeAt100By100) {
    for (const char* name : {"plain.wmf", "inchless.wmf"}) {
        ErrorCode code = 1;
        ImageHandle image = Import(name, FALSE, nullptr, &code);
        ASSERT_EQ(code, ERR_NONE) << name;
        EXPECT_EQ(HeaderOf(image).biWidth, 100);
        EXPECT_EQ(HeaderOf(image).biHeight, 100);
        EXPECT_EQ(ColorAt(image, 20, 50), 0xFF0000u);  // the window still scales the drawing
        EXPECT_EQ(ColorAt(image, 95, 95), 0x0000FFu);
        MemFree(image);
    }
}

// Past the first piece of the file: the bits are read whole.
TEST_F(MetafileImportTest, ReadsMetafilesLongerThanAPiece) {
    ErrorCode code = 1;
    ImageHandle image = Import("wide.wmf", FALSE, nullptr, &code);
    ASSERT_EQ(code, ERR_NONE);
    EXPECT_EQ(HeaderOf(image).biWidth, 2000);
    EXPECT_EQ(HeaderOf(image).biHeight, 1000);
    EXPECT_EQ(ColorAt(image, 500, 500), 0xFF0000u);
    EXPECT_EQ(ColorAt(image, 1900, 900), 0x0000FFu);
    MemFree(image);
}

TEST_F(MetafileImportTest, RefusesWhatItCannotPlay) {
    ErrorCode code = 0;
    EXPECT_EQ(Import("type3.wmf", FALSE, nullptr, &code), nullptr);
    EXPECT_EQ(code, ERR_BAD_WMF);
    EXPECT_EQ(Import("huge.wmf", FALSE, nullptr, &code), nullptr);
    EXPECT_EQ(code, ERR_SET_BITS);
    ImageHandle image = nullptr;
    EXPECT_EQ(ReadImage((kFixtures + "absent.wmf").c_str(), &image, READTYPE_WMF, nullptr, 0, FALSE), ERR_OPEN_FILE);
    // A plain file whose records are no metafile: nothing can be made of it.
    char directory[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    const std::string broken = std::string(directory) + "broken.wmf";
    FILE* file = std::fopen(broken.c_str(), "wb");
    const BYTE header[18] = {1, 0, 9, 0, 0, 3, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::fwrite(header, 1, sizeof header, file);
    std::fclose(file);
    EXPECT_EQ(ReadImage(broken.c_str(), &image, READTYPE_WMF, nullptr, 0, FALSE), ERR_SET_BITS);
    EXPECT_EQ(image, nullptr);
    std::remove(broken.c_str());
}

// ESC at the halfway report or at the last one: 100, and no metafile, image
// or GDI object left (the fixture's teardown counts them).
TEST_F(MetafileImportTest, AbortsAtHalfwayAndAtTheEnd) {
    for (const size_t report : {2u, 3u}) {
        RecordingProgress progress;
        progress.abortAt = report;
        ErrorCode code = 0;
        EXPECT_EQ(Import("drawing.wmf", FALSE, progress.window, &code), nullptr);
        EXPECT_EQ(code, ERR_ABORTED) << report;
        EXPECT_EQ(progress.reports.size(), report);
    }
}

// The dialog for an unknown size shows the name and starts at 100 × 100.
TEST_F(MetafileImportTest, AsksWithUnknownForAnUnknownSize) {
    RecordingProgress progress;
    std::string shown[4];
    DialogScript script({[&](HWND dialog) {
        shown[0] = TextOf(dialog, IDC_WMF_ORIGINAL_WIDTH);
        shown[1] = TextOf(dialog, IDC_WMF_ORIGINAL_HEIGHT);
        shown[2] = TextOf(dialog, IDC_WMF_WIDTH);
        shown[3] = TextOf(dialog, IDC_WMF_HEIGHT);
        return IDOK;
    }});
    ErrorCode code = 1;
    ImageHandle image = Import("plain.wmf", TRUE, progress.window, &code);
    ASSERT_EQ(code, ERR_NONE);
    EXPECT_EQ(script.captions, (std::vector<std::string>{"Meta Picture Import"}));
    EXPECT_EQ(shown[0], "Unknown");
    EXPECT_EQ(shown[1], "Unknown");
    EXPECT_EQ(shown[2], "100");
    EXPECT_EQ(shown[3], "100");
    EXPECT_EQ(HeaderOf(image).biWidth, 100);
    MemFree(image);
}

// A new width keeps the aspect ratio in the height field; a new height then
// leaves the width alone; Ok imports at the fields' size.
TEST_F(MetafileImportTest, KeepsTheAspectRatioWhenTheWidthChanges) {
    RecordingProgress progress;
    std::string original[2], heightAfterWidth, widthAfterHeight;
    DialogScript script({[&](HWND dialog) {
        original[0] = TextOf(dialog, IDC_WMF_ORIGINAL_WIDTH);
        original[1] = TextOf(dialog, IDC_WMF_ORIGINAL_HEIGHT);
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_WMF_WIDTH));
        TypeInto(dialog, IDC_WMF_WIDTH, "301");
        SetFocus(GetDlgItem(dialog, IDC_WMF_HEIGHT));
        heightAfterWidth = TextOf(dialog, IDC_WMF_HEIGHT);
        TypeInto(dialog, IDC_WMF_HEIGHT, "40");
        SetFocus(GetDlgItem(dialog, IDC_WMF_WIDTH));
        widthAfterHeight = TextOf(dialog, IDC_WMF_WIDTH);
        return IDOK;
    }});
    ErrorCode code = 1;
    ImageHandle image = Import("drawing.wmf", TRUE, progress.window, &code);
    ASSERT_EQ(code, ERR_NONE);
    EXPECT_EQ(original[0], "192");
    EXPECT_EQ(original[1], "96");
    EXPECT_EQ(heightAfterWidth, "151");  // 301 / 2 + 0.5, truncated
    EXPECT_EQ(widthAfterHeight, "301");
    EXPECT_EQ(HeaderOf(image).biWidth, 301);
    EXPECT_EQ(HeaderOf(image).biHeight, 40);
    EXPECT_EQ(ColorAt(image, 100, 20), 0xFF0000u);
    EXPECT_EQ(ColorAt(image, 200, 10), 0xFFFFFFu);
    MemFree(image);
}

// Sizes below 5 become 5, and Cancel applies the fields too.
TEST_F(MetafileImportTest, RaisesSmallSizesAndCancelAppliesTheFields) {
    RecordingProgress progress;
    std::string heightAfterWidth;
    DialogScript script({[&](HWND dialog) {
        TypeInto(dialog, IDC_WMF_WIDTH, "3");
        SetFocus(GetDlgItem(dialog, IDC_WMF_HEIGHT));
        heightAfterWidth = TextOf(dialog, IDC_WMF_HEIGHT);
        TypeInto(dialog, IDC_WMF_HEIGHT, "0");
        return IDCANCEL;
    }});
    ErrorCode code = 1;
    ImageHandle image = Import("drawing.wmf", TRUE, progress.window, &code);
    ASSERT_EQ(code, ERR_NONE);
    EXPECT_EQ(heightAfterWidth, "5");
    EXPECT_EQ(HeaderOf(image).biWidth, 5);
    EXPECT_EQ(HeaderOf(image).biHeight, 5);
    MemFree(image);
}

// The playing step alone, as the clipboard's paste uses it.
TEST_F(MetafileImportTest, PlaysAMetafileHandle) {
    Metafile metafile(MetafileFromFile((kFixtures + "plain.wmf").c_str()));
    ASSERT_NE(metafile.get(), nullptr);
    ImageHandle image = MetafileToImage(nullptr, nullptr, 60, 0, metafile.get(), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(HeaderOf(image).biWidth, 60);
    EXPECT_EQ(HeaderOf(image).biHeight, 100);
    MemFree(image);
    EXPECT_EQ(MetafileToImage(nullptr, nullptr, 10, 10, nullptr, nullptr), nullptr);
}

std::string WritePcdFile(const char* name, int storedTurn) {
    char directory[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    const std::string path = std::string(directory) + name;
    const std::vector<uint8_t> bytes = pcdfiles::PcdFile(2, storedTurn, [](int, int x, int y) {
        return pcdfiles::Ycc{(uint8_t)((x + y) % 200 + 20), 156, 137};
    });
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

LONG WidthOf(ImageHandle image) { return HeaderOf(image).biWidth; }

// The dialog opens at Base the first time, gives the button chosen, keeps it
// for the next import, and Cancel gives 100 without an image. A thumbnail
// read never asks and reads Base/16. (One test: the button is remembered for
// the run.)
TEST(PhotoCdDialog, ChoosesRemembersAndCancels) {
    const int baseline = MemHandlesInUse();
    const std::string landscape = WritePcdFile("dialog-landscape.pcd", 0);
    const std::string portrait = WritePcdFile("dialog-portrait.pcd", 1);
    RecordingProgress progress;
    bool checked[5] = {};
    auto readChecked = [&](HWND dialog) {
        for (int index = 0; index < 5; ++index)
            checked[index] = IsDlgButtonChecked(dialog, IDC_PCD_BASE_16 + index) == BST_CHECKED;
    };
    std::string text16;
    DialogScript script({
        [&](HWND dialog) {
            readChecked(dialog);
            char text[64] = {};
            GetDlgItemTextA(dialog, IDC_PCD_16BASE, text, sizeof text);
            text16 = text;
            return IDOK;
        },
        [&](HWND dialog) {
            SendDlgItemMessageA(dialog, IDC_PCD_16BASE, BM_CLICK, 0, 0);
            return IDOK;
        },
        [&](HWND dialog) {
            readChecked(dialog);
            return IDOK;
        },
        [&](HWND) { return IDCANCEL; },
    });
    ImageHandle image = nullptr;
    ASSERT_EQ(ReadImage(landscape.c_str(), &image, READTYPE_PCD, progress.window, 0, FALSE), ERR_NONE);
    EXPECT_EQ(script.captions.at(0), "PCD Size");
    EXPECT_EQ(text16, "Ba&se * 16   (2048 x 3072)");
    EXPECT_TRUE(checked[2] && !checked[4]);
    EXPECT_EQ(WidthOf(image), 768);
    MemFree(image);

    ASSERT_EQ(ReadImage(landscape.c_str(), &image, READTYPE_PCD, progress.window, 0, FALSE), ERR_NONE);
    EXPECT_EQ(WidthOf(image), 3072);
    EXPECT_EQ(HeaderOf(image).biHeight, 2048);
    MemFree(image);

    ASSERT_EQ(ReadImage(portrait.c_str(), &image, READTYPE_PCD, progress.window, 0, FALSE), ERR_NONE);
    EXPECT_TRUE(checked[4] && !checked[2]);
    EXPECT_EQ(WidthOf(image), 2048);
    EXPECT_EQ(HeaderOf(image).biHeight, 3072);
    MemFree(image);

    image = reinterpret_cast<ImageHandle>(1);
    EXPECT_EQ(ReadImage(landscape.c_str(), &image, READTYPE_PCD, progress.window, 0, FALSE), ERR_ABORTED);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(script.Remaining(), 0u);

    // Thumbnails and reads without a progress window do not ask.
    DialogScript none({});
    ASSERT_EQ(ReadImage(portrait.c_str(), &image, READTYPE_PCD, progress.window, 1, FALSE), ERR_NONE);
    EXPECT_EQ(WidthOf(image), 128);
    MemFree(image);
    ASSERT_EQ(ReadImage(portrait.c_str(), &image, READTYPE_PCD, nullptr, 0, FALSE), ERR_NONE);
    EXPECT_EQ(WidthOf(image), 512);
    MemFree(image);
    EXPECT_TRUE(none.captions.empty());
    EXPECT_EQ(MemHandlesInUse(), baseline);
    std::remove(landscape.c_str());
    std::remove(portrait.c_str());
}

// Adding a dropped metafile asks for its size and adds it at that size; a
// dropped Photo CD file is read for its thumbnail at Base/16, without asking.
TEST(ImportAdding, AsksForAMetafilesSizeButNotAPhotoCdResolution) {
    EmptyAlbum();
    const std::string photoCd = WritePcdFile("adding.pcd", 0);
    RecordingProgress progress;
    std::string height;
    DialogScript script({[&](HWND dialog) {
        TypeInto(dialog, IDC_WMF_WIDTH, "240");
        SetFocus(GetDlgItem(dialog, IDC_WMF_HEIGHT));
        height = TextOf(dialog, IDC_WMF_HEIGHT);
        return IDOK;
    }});
    ASSERT_EQ(AddDroppedImage((kFixtures + "drawing.wmf").c_str(), progress.window), ERR_NONE);
    ASSERT_EQ(AddDroppedImage(photoCd.c_str(), progress.window), ERR_NONE);
    EXPECT_EQ(script.captions, (std::vector<std::string>{"Meta Picture Import"}));
    EXPECT_EQ(height, "120");
    ASSERT_EQ(theAlbum.count, 2u);
    AlbumEntry entry;
    ASSERT_TRUE(ReadAlbumEntry(0, &entry));
    EXPECT_EQ(entry.width, 240u);
    EXPECT_EQ(entry.height, 120u);
    ASSERT_TRUE(ReadAlbumEntry(1, &entry));
    EXPECT_EQ(entry.width, 192u);
    EXPECT_EQ(entry.height, 128u);
    EmptyAlbum();
    std::remove(photoCd.c_str());
}

}  // namespace
