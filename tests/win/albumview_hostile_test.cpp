// Albums whose stored thumbnail headers are not the ones this program writes:
// the loader refuses them and the view paints on; and albums at the edges of
// what the loader takes paint exactly their stored thumbnails.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shell_support.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/albumview.h"
#include "thumbkp/base/windowservices.h"
#include "thumbkp/imaging/palettes.h"

namespace {

// The first record's thumbnail header in a version 2 album file: behind the
// 1024-byte file header and the record's 804 bytes of disk, path, numbers,
// keywords and comment.
constexpr size_t FIRST_THUMBNAIL_HEADER = 1024 + 804;

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

void PutDword(std::vector<char>& bytes, size_t at, DWORD value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = (char)(value >> (8 * k));
}

class AlbumViewHostile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(shell.window, nullptr); }
    // Paints the whole view now and returns its colours.
    std::vector<COLORREF> Paint(int* width) {
        RefreshAlbumView();
        InvalidateRect(App.albumView, nullptr, TRUE);
        UpdateWindow(App.albumView);
        int height = 0;
        return ReadViewColors(App.albumView, width, &height);
    }
    // Pixels of cell k (of six columns) that differ from its stored thumbnail.
    int Mismatches(const std::vector<COLORREF>& colors, int width, int k) {
        BYTE slot[THUMBNAIL_SLOT_SIZE];
        if (CopyThumbnail(slot, k) != ERR_NONE) return -1;
        const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(slot);
        const int w = header->biWidth, h = header->biHeight, stride = (w + 3) & ~3;
        const int tx = (k % 6) * 105 + 15 + (80 - w) / 2, ty = (k / 6) * 110 + 10 + (80 - h) / 2;
        int mismatches = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column) {
                const RGBQUAD cube = ColorCubePalette()[slot[40 + (h - 1 - row) * stride + column]];
                if (colors[(size_t)(ty + row) * width + tx + column] != RGB(cube.rgbRed, cube.rgbGreen, cube.rgbBlue))
                    ++mismatches;
            }
        return mismatches;
    }
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

}  // namespace

TEST_F(AlbumViewHostile, HeadersGdiWouldMisreadAreRefusedAndTheViewPaintsOn) {
    const std::string good = SaveFixtureAlbum(scratch.dir, "good.alb", 3);
    const std::vector<char> bytes = FileBytes(good);
    ASSERT_GT(bytes.size(), FIRST_THUMBNAIL_HEADER + 40);
    struct Case {
        const char* name;
        size_t field;  // offset in the header
        DWORD value;
    };
    const Case cases[] = {
        {"biSize 12", 0, 12},           {"biSize 124", 0, 124},        {"biSize huge", 0, 0x7FFFFFF0},
        {"2 planes", 12, 8u << 16 | 2}, {"RLE8", 16, BI_RLE8},         {"bitfields", 16, BI_BITFIELDS},
        {"257 colours", 32, 257},       {"huge colour count", 32, 0x40000000}, {"257 important", 36, 257},
    };
    const std::string hostile = scratch.dir + "\\hostile.alb";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The album that was open stays on screen while the hostile one is refused.
        ASSERT_EQ(OpenAlbum(nullptr, good.c_str()), ERR_NONE);
        std::vector<char> damaged = bytes;
        PutDword(damaged, FIRST_THUMBNAIL_HEADER + c.field, c.value);
        WriteBytes(hostile, damaged);
        EXPECT_EQ(OpenAlbum(nullptr, hostile.c_str()), ERR_BAD_ALBUM);
        EXPECT_EQ(theAlbum.count, 0u);
        int width = 0;
        const std::vector<COLORREF> colors = Paint(&width);
        EXPECT_FALSE(colors.empty());
        EXPECT_EQ(CachedBitmap(0), nullptr) << "no cell is drawn for a refused album";
        EXPECT_TRUE(IsWindow(App.albumView));
    }
}

TEST_F(AlbumViewHostile, ThumbnailsAtTheEdgesOfWhatIsTakenPaintExactly) {
    // One-pixel thumbnails, one of them declaring a full 256-colour table as
    // used and important, and full 80 x 80 ones.
    const std::string tiny = scratch.dir + "\\tiny";
    const std::string full = scratch.dir + "\\full";
    CreateDirectoryA(tiny.c_str(), nullptr);
    CreateDirectoryA(full.c_str(), nullptr);
    MakeFixtureAlbum(tiny, 2, 1, 1);
    const std::string path = scratch.dir + "\\edges.alb";
    ASSERT_EQ(SaveAlbum(nullptr, path.c_str()), ERR_NONE);
    std::vector<char> bytes = FileBytes(path);
    PutDword(bytes, FIRST_THUMBNAIL_HEADER + 32, 256);
    PutDword(bytes, FIRST_THUMBNAIL_HEADER + 36, 256);
    WriteBytes(path, bytes);
    ASSERT_EQ(OpenAlbum(nullptr, path.c_str()), ERR_NONE);
    ASSERT_EQ(theAlbum.count, 2u);
    int width = 0;
    std::vector<COLORREF> colors = Paint(&width);
    EXPECT_EQ(Mismatches(colors, width, 0), 0);
    EXPECT_EQ(Mismatches(colors, width, 1), 0);

    MakeFixtureAlbum(full, 2, 80, 80);
    colors = Paint(&width);
    EXPECT_EQ(Mismatches(colors, width, 0), 0);
    EXPECT_EQ(Mismatches(colors, width, 1), 0);
}
