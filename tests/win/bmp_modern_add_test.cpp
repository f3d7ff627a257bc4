// Bitmaps as current programs write them added to an album through the real
// Add command (selecting files of the BMP type, Select All): 32-bit pixels
// with alpha behind a 124-byte header, 5-6-5 masks behind a 40-byte one, and
// top-down rows. Each entry is a 24-bit image of the file's size with a
// thumbnail; the transparent picture's thumbnail is white.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shared/bmpfiles.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/resources/resource.h"

namespace {

using bmpfiles::BmpSpec;
using testsupport::DialogScript;

constexpr int kWidth = 23, kHeight = 11;
constexpr BYTE CUBE_WHITE = 215;  // red, green and blue 5 in the colour cube

std::vector<uint8_t> Bitmap(int bits, bool topDown, uint32_t pixel) {
    BmpSpec spec;
    spec.width = kWidth, spec.height = topDown ? -kHeight : kHeight, spec.bits = (uint16_t)bits;
    spec.headerSize = bits == 16 ? 40 : 124;
    if (bits == 16) spec.compression = 3, spec.masks = {0xF800, 0x07E0, 0x001F};
    if (bits == 32) spec.compression = 3, spec.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const int stride = ((bits * kWidth + 31) / 32) * 4;
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            if (bits == 16) bmpfiles::Word(spec.rows, (uint16_t)pixel);
            else if (bits == 32) bmpfiles::Dword(spec.rows, pixel);
            else for (int shift : {0, 8, 16}) spec.rows.push_back((uint8_t)(pixel >> shift));
        }
        spec.rows.resize((size_t)stride * (row + 1), 0);
    }
    return bmpfiles::BuildBmp(spec);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

class BmpModernAddTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(shell.window, nullptr); }
    void Command(UINT command) {
        SendMessageA(shell.window, WM_COMMAND, command, 0);
        PumpAll();
    }
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(BmpModernAddTest, SelectingModernBitmapsAddsThemWithThumbnails) {
    WriteBytes(scratch.dir + "\\masks.bmp", Bitmap(16, false, 0xF800));
    WriteBytes(scratch.dir + "\\topdown.bmp", Bitmap(24, true, 0x0000FF));
    // Transparent but for the last pixel, a shade opaque so that the alpha counts.
    std::vector<uint8_t> alpha = Bitmap(32, false, 0x00123456);
    alpha.back() = 1;
    WriteBytes(scratch.dir + "\\alpha.bmp", alpha);
    EmptyAlbum();
    std::snprintf(theAlbum.fileName, sizeof theAlbum.fileName, "bitmaps.alb");
    scratch.WriteIni("Image", "Open", scratch.dir.c_str());
    scratch.WriteIni("Image", "Type", "2");  // "BMP - OS/2 or Windows Bitmap"
    DialogScript script(SelectAllAnswers());
    Command(IDM_ADD);
    std::vector<std::string> names = AlbumFileNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.bmp", "masks.bmp", "topdown.bmp"}));
    for (DWORD index = 0; index < theAlbum.count; ++index) {
        AlbumEntry entry;
        ASSERT_TRUE(ReadAlbumEntry(index, &entry));
        SCOPED_TRACE(entry.path);
        EXPECT_EQ(entry.width, (DWORD)kWidth);
        EXPECT_EQ(entry.height, (DWORD)kHeight);
        EXPECT_EQ(entry.bitsPerPixel, 24u);
        static BYTE thumbnail[6440];
        ASSERT_EQ(CopyThumbnail(thumbnail, index), ERR_NONE);
        const BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(thumbnail);
        EXPECT_EQ(header->biWidth, kWidth);
        if (std::string(entry.path).find("alpha.bmp") != std::string::npos) {
            // The top row's first pixel (the last row of the thumbnail's bits).
            const DWORD stride = ((header->biWidth * 8 + 31) / 32) * 4;
            const BYTE* bits = thumbnail + 40;
            EXPECT_EQ(bits[0], CUBE_WHITE);
            EXPECT_EQ(bits[(header->biHeight - 1) * stride], CUBE_WHITE);
        }
    }
}

}  // namespace
