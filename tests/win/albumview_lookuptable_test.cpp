// On a 16-colour display the album view draws its cells through the colour
// lookup table that the main window read at creation: the lookup file is not
// read again, so a file removed or changed afterwards changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/imaging/reducedepth.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/shell/mainwindow.h"
#include "thumbkp/base/memory.h"

namespace {

// The display claims 4 bits from before the main window exists until the test ends.
struct SixteenColourDisplay {
    SixteenColourDisplay() { ForceDisplayBitsPerPixel(4); }
    ~SixteenColourDisplay() { ForceDisplayBitsPerPixel(0); }
};

class SixteenColourViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(shell.window, nullptr);
        // Wide enough that no part of the view is clipped by the main window.
        SetWindowPos(shell.window, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOMOVE);
        MakeFixtureAlbum(scratch.dir, count);
        RefreshAlbumView();
    }
    void Repaint() {
        FlushCache();
        InvalidateRect(App.albumView, nullptr, TRUE);
        UpdateWindow(App.albumView);
    }
    // The thumbnail of image `index` (from 0) reduced to 16 colours from the
    // lookup file at `path`, as a 4-bit image made from the colour cube.
    std::vector<BYTE> ReducedThroughFile(DWORD index, const std::string& path, int* width, int* height) {
        BYTE slot[THUMBNAIL_SLOT_SIZE];
        EXPECT_EQ(CopyThumbnail(slot, index), ERR_NONE);
        BITMAPINFOHEADER header = *reinterpret_cast<const BITMAPINFOHEADER*>(slot);
        *width = header.biWidth;
        *height = header.biHeight;
        header.biClrUsed = 256;
        HGLOBAL source = MemAlloc(MEM_FLAGS, 40 + 1024 + header.biSizeImage);
        BYTE* block = static_cast<BYTE*>(MemLock(source));
        std::memcpy(block, &header, 40);
        std::memcpy(block + 40, ColorCubePalette(), 1024);
        std::memcpy(block + 40 + 1024, slot + 40, header.biSizeImage);
        MemUnlock(source);
        ImageHandle reduced = nullptr;
        EXPECT_EQ(ReduceColorDepth(nullptr, source, &reduced, 4, nullptr, DITHER_ERROR_DIFFUSION, path.c_str()),
                  ERR_NONE);
        MemFree(source);
        std::vector<BYTE> bytes;
        if (!reduced) return bytes;
        const BYTE* reducedBlock = static_cast<const BYTE*>(MemLock(reduced));
        bytes.assign(reducedBlock, reducedBlock + GlobalSize(reduced));
        MemUnlock(reduced);
        MemFree(reduced);
        return bytes;
    }

    static constexpr int count = 4;
    SixteenColourDisplay display;
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(SixteenColourViewTest, CellsComeFromTheTableReadAtCreationNotFromTheFile) {
    ASSERT_NE(App.colorLookup, nullptr) << "a 16-colour display keeps the lookup table";
    ASSERT_EQ(theAlbum.count, (DWORD)count);
    ASSERT_EQ(theAlbum.top, 1u);
    // The answers the file gives, taken while it is there (a copy, so that
    // the program's file can go).
    const std::string copy = scratch.dir + "\\lookup-copy.dat";
    std::filesystem::copy_file(scratch.dat, copy);
    Repaint();
    const WindowPixels before(App.albumView);

    struct Change {
        const char* what;
        bool remove;
        BYTE fill;  // the file's new bytes when it is not removed
    } changes[] = {
        {"file removed", true, 0},
        {"file now maps every colour to red", false, 9},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        if (change.remove) {
            std::filesystem::remove(scratch.dat);
            ASSERT_FALSE(std::filesystem::exists(scratch.dat));
        } else {
            std::ofstream(scratch.dat, std::ios::binary) << std::string(32768, char(change.fill));
        }
        Repaint();
        const WindowPixels after(App.albumView);
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);
        int changed = 0;
        for (int y = 0; y < after.height; ++y)
            for (int x = 0; x < after.width; ++x)
                if (after.At(x, y) != before.At(x, y)) ++changed;
        EXPECT_EQ(changed, 0) << "pixels that differ from the first paint";

        // Each cell shows the thumbnail as the file's table reduces it, in
        // the 16 output colours, with its bitmap cached and its caption drawn.
        const RGBQUAD* palette = SixteenColorOutputPalette();
        for (int k = 0; k < count; ++k) {
            int w = 0, h = 0;
            const std::vector<BYTE> expected = ReducedThroughFile(k, copy, &w, &h);
            ASSERT_FALSE(expected.empty());
            const int stride = ((w * 4 + 31) / 32) * 4;
            const int x = k * CELL_WIDTH + CELL_MARGIN, y = CELL_MARGIN;
            const int tx = x + 10 + (80 - w) / 2, ty = y + 5 + (80 - h) / 2;
            int mismatches = 0;
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column) {
                    const BYTE packed = expected[40 + 64 + (h - 1 - row) * stride + column / 2];
                    const RGBQUAD& c = palette[column % 2 ? packed & 15 : packed >> 4];
                    if (after.At(tx + column, ty + row) != RGB(c.rgbRed, c.rgbGreen, c.rgbBlue)) ++mismatches;
                }
            EXPECT_EQ(mismatches, 0) << "cell " << k;
            EXPECT_NE(CachedBitmap(k), nullptr) << "cell " << k;
            // The caption's text: black on grey, white on the current image's band.
            const COLORREF text = (DWORD)k + 1 == theAlbum.current ? RGB(255, 255, 255) : RGB(0, 0, 0);
            int captionPixels = 0;
            for (int yy = y + 87; yy < y + 103; ++yy)
                for (int xx = x + 3; xx < x + 98; ++xx)
                    if (after.At(xx, yy) == text) ++captionPixels;
            EXPECT_GT(captionPixels, 0) << "cell " << k;
        }
    }
}

}  // namespace
