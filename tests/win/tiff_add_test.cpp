// The album window's Add with tagged image files: selected in the file
// dialog under the TIF type, or found by scanning a directory, each .tif file
// becomes an entry with the thumbnail of the same picture saved as a bitmap.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/dialogs.h"
#include "thumbkp/base/memory.h"
#include "thumbkp/formats/bmp.h"
#include "thumbkp/formats/image.h"
#include "thumbkp/formats/tiffwrite.h"
#include "thumbkp/resources/resource.h"

namespace {

using testsupport::DialogScript;

// The name becomes the stem of both the .tif and the .bmp file, which is how the two entries are
// paired again later. Any depth other than 1, 4 or 8 is packed as 24-bit pixels.
struct TiffPicture {
    const char* name;
    LONG width, height;
    WORD bits;
    bool grey;
    int compression;
};

// Each kind the writer makes, some of them taller or wider than a thumbnail.
const TiffPicture kPictures[] = {
    {"bilevel", 150, 37, 1, false, TIFF_COMPRESSION_PACKBITS},
    {"grey", 50, 120, 4, true, TIFF_COMPRESSION_LZW},
    {"palette", 120, 60, 8, false, TIFF_COMPRESSION_LZW},
    {"rgb", 90, 70, 24, false, TIFF_COMPRESSION_NONE},
};

// A picture of bands and single pixels at the kind's depth.
ImageHandle MakePicture(const TiffPicture& picture) {
    ImageHandle image = nullptr;
    // ASSERT needs a function returning void, so a failure here is only recorded; the null handle
    // then fails the caller's ASSERT_NE.
    EXPECT_EQ(CreateImage(picture.width, picture.height, picture.bits, ERR_BAD_ARGUMENT, &image), ERR_NONE);
    if (!image) return nullptr;
    MemLockGuard lock(image);
    BYTE* block = lock.as<BYTE>();
    const DWORD colors = FullColorCount(picture.bits);
    for (DWORD i = 0; i < colors; ++i) {
        // Spreads the levels evenly over 0 to 255: 0 and 255 for two colours, steps of 17 for
        // sixteen.
        const BYTE level = (BYTE)(i * 255 / (colors - 1));
        // RGBQUAD lists blue, green, red. The casts wrap the products at 256, so palette entry 3
        // is blue 83 (339 - 256), green 213, red 92.
        ImageColors(block)[i] = picture.grey || colors == 2
                                    ? RGBQUAD{level, level, level, 0}
                                    : RGBQUAD{(BYTE)(i * 113), (BYTE)(i * 71), (BYTE)(i * 29 + 5), 0};
    }
    for (LONG y = 0; y < picture.height; ++y) {
        BYTE* row = ImageRow(block, (DWORD)y);
        for (LONG x = 0; x < picture.width; ++x) {
            // Diagonal bands three pixels wide and four rows tall. In the 120 x 60 palette picture
            // the value peaks at 39 + 14 = 53, so it fits a byte unmasked; the smaller depths keep
            // just the low bits.
            const unsigned value = (unsigned)(x / 3 + y / 4);
            switch (picture.bits) {
            // The leftmost pixel is the highest bit: x = 10 lands in byte 1, shifted by 5. OR can
            // only set bits, so the pattern relies on the rows starting at zero.
            case 1: row[x / 8] |= (BYTE)((value & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] |= (BYTE)((value & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[x] = (BYTE)value; break;
            default:
                row[3 * x] = (BYTE)(x * 5);
                row[3 * x + 1] = (BYTE)(y * 9);
                row[3 * x + 2] = (BYTE)(x ^ y);
                break;
            }
        }
    }
    // The caller owns the handle and must free it with MemFree.
    return image;
}

class TiffAddTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(shell.window, nullptr); }
    LRESULT Command(UINT command) {
        // SendMessageA returns only after the window procedure has, so a DialogScript has to exist
        // before this call to answer the dialogs the command opens.
        const LRESULT result = SendMessageA(shell.window, WM_COMMAND, command, 0);
        PumpAll();
        return result;
    }
    // Writes every picture as NAME.tif into `tiffs` and as NAME.bmp into
    // `bitmaps` (directories that are made here).
    void WritePictures(const std::string& tiffs, const std::string& bitmaps) {
        // Missing parents are created too, so passing scan\sub also makes scan.
        std::filesystem::create_directories(tiffs);
        std::filesystem::create_directories(bitmaps);
        for (const TiffPicture& picture : kPictures) {
            // Both files are written from this one image, so any difference between the thumbnails
            // comes from writing or reading a format.
            ImageHandle image = MakePicture(picture);
            ASSERT_NE(image, nullptr);
            const std::string tif = tiffs + "\\" + picture.name + ".tif";
            const std::string bmp = bitmaps + "\\" + picture.name + ".bmp";
            ASSERT_EQ(WriteTiff(nullptr, tif.c_str(), image, picture.compression, picture.grey ? 1 : 0, 300),
                      ERR_NONE);
            ASSERT_EQ(WriteBmp(nullptr, bmp.c_str(), image, BMP_SUBTYPE_WINDOWS), ERR_NONE);
            MemFree(image);
            // Only the bitmaps are remembered; ExpectTiffEntriesShowTheirBitmaps adds them later,
            // after the .tif entries have been counted.
            bitmapPaths.push_back(bmp);
        }
    }
    // After the .tif entries, the bitmaps are added; each .tif entry's
    // thumbnail must be its bitmap's.
    void ExpectTiffEntriesShowTheirBitmaps(size_t tiffEntries) {
        // The count must match exactly, because the code below takes indexes under tiffEntries as
        // .tif files and the rest as bitmaps.
        ASSERT_EQ(theAlbum.count, tiffEntries);
        AddFilesToAlbum(bitmapPaths);
        ASSERT_EQ(theAlbum.count, 2 * tiffEntries);
        const std::vector<std::string> names = AlbumFileNames();
        for (DWORD k = 0; k < tiffEntries; ++k) {
            const std::string stem = names[k].substr(0, names[k].rfind('.'));
            SCOPED_TRACE(names[k]);
            EXPECT_EQ(Lower(names[k].substr(names[k].rfind('.'))), ".tif");
            // The search starts behind the .tif entries, so grey.tif is paired with the grey.bmp
            // added afterwards, wherever it stands among the bitmaps.
            const auto bitmap = std::find(names.begin() + tiffEntries, names.end(), stem + ".bmp");
            ASSERT_NE(bitmap, names.end());
            BYTE ours[THUMBNAIL_SLOT_SIZE], theirs[THUMBNAIL_SLOT_SIZE];
            ASSERT_EQ(CopyThumbnail(ours, k), ERR_NONE);
            ASSERT_EQ(CopyThumbnail(theirs, (DWORD)(bitmap - names.begin())), ERR_NONE);
            const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(ours);
            // Two empty thumbnails would compare equal, so an empty one has to fail here.
            EXPECT_GT(header->biWidth, 0);
            // The 40-byte header plus rows of one byte per pixel, padded to four: a width of 50
            // takes 52 bytes. Whatever follows in the slot is not compared.
            const size_t bytes = 40 + (size_t)((header->biWidth + 3) & ~3) * (size_t)header->biHeight;
            // Must be fatal, since memcmp would otherwise read past both arrays.
            ASSERT_LE(bytes, sizeof ours);
            EXPECT_EQ(std::memcmp(ours, theirs, bytes), 0);
        }
    }
    static void CheckRadio(HWND dialog, int first, int last, int control) { CheckRadioButton(dialog, first, last, control); }
    // Declared before the shell window, which is constructed from it and therefore destroyed
    // first.
    ShellScratch scratch;
    ShellWindow shell{scratch};
    std::vector<std::string> bitmapPaths;
};

TEST_F(TiffAddTest, SelectingEveryTifFileOfAFolderAddsThemWithTheirThumbnails) {
    const std::string folder = scratch.dir + "\\selected";
    // The bitmaps go to another folder so that selecting everything in the first one cannot add
    // them early and upset the count.
    WritePictures(folder, scratch.dir + "\\bitmaps");
    WriteSolidBmp(folder + "\\other.bmp", 20, 10, RGB(0, 0, 255));  // not of the TIF type
    EmptyAlbum();
    scratch.WriteIni("Image", "Open", folder.c_str());
    scratch.WriteIni("Image", "Type", "20");  // "TIF - Tagged Image File Format"
    DialogScript script(SelectAllAnswers());
    Command(IDM_ADD);
    ASSERT_EQ(script.captions.size(), 2u);
    std::vector<std::string> names = AlbumFileNames();
    // Sorted because the order of the selection does not matter here; the thumbnail check fetches
    // the names again in album order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bilevel.tif", "grey.tif", "palette.tif", "rgb.tif"}));
    ExpectTiffEntriesShowTheirBitmaps(4);
}

TEST_F(TiffAddTest, ScanningADirectoryAddsItsTifFilesWithTheirThumbnails) {
    const std::string scan = scratch.dir + "\\scan";
    // The files lie one level below the scanned directory, so they are found only if the scan
    // descends as ScanSubDir asks.
    WritePictures(scan + "\\sub", scratch.dir + "\\bitmaps");
    scratch.WriteIni("Album", "ScanDir", scan.c_str());
    scratch.WriteIni("Album", "ScanSubDir", "1");
    EmptyAlbum();
    // One answer per dialog, in order: the first switches from selecting to scanning, the second
    // accepts the directory as the dialog offers it.
    DialogScript script({[&](HWND dialog) {
                             CheckRadio(dialog, IDC_INPUT_SELECTING, IDC_INPUT_SCANNING, IDC_INPUT_SCANNING);
                             return IDOK;
                         },
                         [&](HWND) { return IDOK; }});
    Command(IDM_ADD);
    EXPECT_EQ(script.captions, (std::vector<std::string>{"Add Files by", "Select Directory"}));
    ExpectTiffEntriesShowTheirBitmaps(4);
}

}  // namespace
