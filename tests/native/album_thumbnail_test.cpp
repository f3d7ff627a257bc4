// Thumbnails and new entries: sizes, the colour cube, the fields of a new
// entry, and an add that runs out of memory at any of its allocations.
#include "album_fixtures.h"

#include <chrono>
#include <set>

#include "thumbkp/album/albumpaths.h"
#include "thumbkp/imaging/palettes.h"
#include "thumbkp/base/paths.h"

namespace albumtest {
namespace {

// The set of pixel values of an 8-bit image.
std::set<BYTE> PixelValues(HGLOBAL image) {
    std::set<BYTE> values;
    MemLockGuard lock(image);
    const BITMAPINFOHEADER* header = ImageHeader(lock.get());
    // Only biWidth bytes of each row are read, so padding at the row's end never enters the set.
    // The height must be positive; a negative one would give an empty set.
    for (LONG y = 0; y < header->biHeight; ++y) {
        const BYTE* row = ImageRow(lock.get(), (DWORD)y);
        for (LONG x = 0; x < header->biWidth; ++x) values.insert(row[x]);
    }
    return values;
}

TEST(ThumbnailSize, FitsInEightyByEightyKeepingProportions) {
    // The longer side becomes 80 and the other follows: 80x1000 gives 80 * 80 / 1000 = 6.4, so 6.
    // For 8000x10 the result would be 0.1, but no side falls below 1. A picture that already fits,
    // such as 64x48, is not enlarged.
    const struct {
        DWORD w, h, tw, th;
    } cases[] = {
        {640, 480, 80, 60}, {300, 1200, 20, 80}, {100, 100, 80, 80}, {64, 48, 64, 48},
        {80, 80, 80, 80},   {81, 80, 80, 79},    {1, 1, 1, 1},       {8000, 10, 80, 1},
        {10, 8000, 1, 80},  {80, 1000, 6, 80},
    };
    for (const auto& c : cases) {
        DWORD w = 0, h = 0;
        ThumbnailSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.th) << c.w << "x" << c.h;
    }
}

class Thumbnails : public AlbumTest {};

TEST_F(Thumbnails, MakeThumbnailGivesEightBitsOnTheColourCube) {
    // The sources cover 1, 4, 8 and 24 bits, both shrunk and already small enough, and each must
    // come out with 8 bits.
    const struct {
        LONG w, h;
        WORD bits;
        LONG tw, th;
    } cases[] = {
        {640, 480, 24, 80, 60}, {300, 1200, 8, 20, 80}, {100, 100, 4, 80, 80},
        {64, 48, 24, 64, 48},   {80, 80, 1, 80, 80},    {3000, 20, 24, 80, 1},
    };
    for (const auto& c : cases) {
        ImageHandle image = MakeImage(c.w, c.h, c.bits, [](LONG x, LONG y) { return (DWORD)(x ^ y); });
        ASSERT_NE(image, nullptr);
        HGLOBAL thumbnail = nullptr;
        ASSERT_EQ(MakeThumbnail(image, &thumbnail), ERR_NONE) << c.w << "x" << c.h;
        BITMAPINFOHEADER header = HeaderOf(thumbnail);
        EXPECT_EQ(header.biWidth, c.tw);
        EXPECT_EQ(header.biHeight, c.th);
        EXPECT_EQ(header.biBitCount, 8);
        EXPECT_LE(header.biSizeImage, THUMBNAIL_MAX_PIXELS);
        {
            MemLockGuard lock(thumbnail);
            // All 256 colours of four bytes are compared, including those after the cube's own
            // 216.
            EXPECT_EQ(std::memcmp(ImageColors(lock.get()), ColorCubePalette(), 256 * 4), 0);
        }
        // The cube has 6 * 6 * 6 = 216 colours, so valid pixels are 0 to 215.
        for (BYTE v : PixelValues(thumbnail)) EXPECT_LT(v, 216) << "outside the cube";
        // The source is left alone.
        EXPECT_EQ(HeaderOf(image).biWidth, c.w);
        // MakeThumbnail must release every lock it takes on the source.
        EXPECT_EQ(MemLockCount(image), 0);
        MemFree(thumbnail);
        MemFree(image);
    }
}

// The picture shrinks from 200x150 to 80x60 over a pattern only a few pixels wide. Blended pixels
// would show up as greys of the cube, such as index 43.
TEST_F(Thumbnails, OneBitImagesUseOnlyTheCubesBlackAndWhite) {
    ImageHandle image = MakeImage(200, 150, 1, [](LONG x, LONG y) { return (DWORD)(((x / 3) + (y / 2)) & 1); },
                                  {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}});
    HGLOBAL thumbnail = nullptr;
    ASSERT_EQ(MakeThumbnail(image, &thumbnail), ERR_NONE);
    EXPECT_EQ(PixelValues(thumbnail), (std::set<BYTE>{0, 215}));
    MemFree(thumbnail);
    MemFree(image);
}

TEST_F(Thumbnails, ExactCubeColoursSurviveTheDithering) {
    // Pure red is cube entry 5, pure blue 180, white 215.
    const struct {
        // Written as 0xRRGGBB with each channel a multiple of 0x33. The index is red + 6 * green +
        // 36 * blue in those steps: 0x33CC66 has steps 1, 4 and 2, so 1 + 24 + 72 = 97.
        DWORD colour;
        BYTE index;
    } cases[] = {{0xFF0000, 5}, {0x0000FF, 180}, {0xFFFFFF, 215}, {0x000000, 0}, {0x33CC66, 2 * 36 + 4 * 6 + 1}};
    for (const auto& c : cases) {
        ImageHandle image = MakeImage(120, 90, 24, [&](LONG, LONG) { return c.colour; });
        HGLOBAL thumbnail = nullptr;
        ASSERT_EQ(MakeThumbnail(image, &thumbnail), ERR_NONE);
        // A colour that is exactly in the cube leaves no error to spread, so the whole thumbnail
        // must hold a single index.
        EXPECT_EQ(PixelValues(thumbnail), (std::set<BYTE>{c.index})) << std::hex << c.colour;
        MemFree(thumbnail);
        MemFree(image);
    }
}

TEST_F(Thumbnails, BadArguments) {
    // Starts as a non-null value so that the check below proves the failed call cleared it.
    HGLOBAL thumbnail = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(MakeThumbnail(nullptr, &thumbnail), ERR_BAD_ARGUMENT);
    EXPECT_EQ(thumbnail, nullptr);
    ImageHandle image = MakeImage(4, 4, 8, [](LONG, LONG) { return 0u; });
    EXPECT_EQ(MakeThumbnail(image, nullptr), ERR_BAD_ARGUMENT);
    EXPECT_EQ(AddEntry(nullptr, PathIn("a.bmp").c_str()), ERR_BAD_ARGUMENT);
    MemFree(image);
    EXPECT_EQ(theAlbum.count, 0u);
}

TEST_F(Thumbnails, AddEntryFillsTheRecordFromImageAndFile) {
    std::string file = PathIn("Photo.BMP");
    // The content is no bitmap: the file supplies only its size, date and path, while the picture
    // comes from the image handle.
    WriteFileBytes(file, std::vector<BYTE>(1234, 7));
    // Set after the write, which would itself change the time. The entry must hold the same number
    // of seconds since 1970.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type(std::chrono::file_clock::from_sys(
                                               std::chrono::sys_seconds(std::chrono::seconds(1000000000)))));
    ImageHandle image = MakeImage(33, 10, 1, [](LONG x, LONG) { return (DWORD)(x & 1); });
    // Cleared so that the flag checked below can only come from AddEntry.
    theAlbum.changed = 0;
    ASSERT_EQ(AddEntry(image, file.c_str()), ERR_NONE);
    // Freed before the checks, so the entry and its thumbnail must stand without the source image.
    MemFree(image);

    ASSERT_EQ(theAlbum.count, 1u);
    EXPECT_EQ(theAlbum.current, 1u);
    EXPECT_EQ(theAlbum.changed, 1);
    AlbumEntry entry = Entry(0);
    EXPECT_EQ(entry.width, 33u);
    EXPECT_EQ(entry.height, 10u);
    EXPECT_EQ(entry.bitsPerPixel, 1u);  // of the image, not of the thumbnail
    // A row of 33 one-bit pixels needs 5 bytes and is padded to 8; ten rows make 80.
    EXPECT_EQ(entry.unpackedSize, 80u);
    EXPECT_EQ(entry.fileSize, 1234u);
    EXPECT_EQ(entry.fileDate, 1000000000u);
    char expected[256];
    // The expected path is built by the same function, since the test folder's own path varies.
    ASSERT_TRUE(MakeAlbumPath(file.c_str(), expected, sizeof expected));
    EXPECT_STREQ(entry.path, expected);
    EXPECT_EQ(std::string(entry.path + FileNameOffset(entry.path)), "Photo.BMP");
    for (BYTE b : std::vector<BYTE>(entry.diskId, entry.diskId + 12)) EXPECT_EQ(b, 0);
    for (DWORD k = 0; k < 10; ++k) EXPECT_EQ(entry.keywords[k][0], 0);
    EXPECT_EQ(entry.comment[0], 0);
    std::vector<BYTE> slot = Thumbnail(0);
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(slot.data());
    EXPECT_EQ(header->biWidth, 33);
    EXPECT_EQ(header->biHeight, 10);
    // The thumbnail keeps 33x10 but has 8 bits: rows of 33 bytes are padded to 36, and ten rows
    // make 360.
    EXPECT_EQ(header->biSizeImage, 360u);
}

TEST_F(Thumbnails, AddEntryOutOfMemoryAtEveryAllocationLeavesTheAlbumAsItWas) {
    AddSynthetic("first.bmp", 100, 50);
    ImageHandle image = MakeImage(640, 480, 4, [](LONG x, LONG y) { return (DWORD)((x + y) & 15); });
    std::string path = PathIn("second.bmp");
    size_t blocksBefore = HeapLiveBlocks();
    std::vector<BYTE> thumbnailBefore = Thumbnail(0);
    theAlbum.changed = 0;
    int failures = 0;
    // Each pass lets one more allocation succeed before the failure, so the failure moves through
    // AddEntry step by step until a pass completes. The bound of 100 only keeps the loop from
    // running forever.
    for (long successes = 0; successes < 100; ++successes) {
        HeapFailAfter(successes);
        ErrorCode result = AddEntry(image, path.c_str());
        // The limit is lifted before anything is checked, so that it affects AddEntry alone.
        HeapClearLimits();
        if (result == ERR_NONE) break;
        ++failures;
        EXPECT_EQ(result, ERR_OUT_OF_MEMORY) << "after " << successes;
        EXPECT_EQ(theAlbum.count, 1u);
        EXPECT_EQ(theAlbum.current, 1u);
        EXPECT_EQ(theAlbum.changed, 0);
        // An equal block count shows that whatever was allocated before the failure has been freed
        // again.
        EXPECT_EQ(HeapLiveBlocks(), blocksBefore) << "after " << successes;
        EXPECT_EQ(Thumbnail(0), thumbnailBefore);
        EXPECT_EQ(Entry(0).width, 100u);
    }
    EXPECT_GE(failures, 3);  // resize, increase, reduce and the store each allocate
    // Just one entry was added over all the passes. This also fails if the loop reached its bound
    // without a success.
    EXPECT_EQ(theAlbum.count, 2u);
    EXPECT_EQ(Entry(1).width, 640u);
    MemFree(image);
}

TEST_F(Thumbnails, UpdateEntryRefreshesImageFieldsAndKeepsTheRest) {
    AddSynthetic("a.bmp", 100, 50);
    // Entry returns a copy, so the edited comment and keyword reach the album only through
    // WriteAlbumEntry.
    AlbumEntry entry = Entry(0);
    std::strcpy(entry.comment, "kept");
    std::strcpy(entry.keywords[2], "sea");
    WriteAlbumEntry(0, entry);
    ImageHandle image = MakeImage(40, 20, 8, [](LONG, LONG) { return 255u; });
    EXPECT_EQ(UpdateEntry(image, PathIn("a.bmp").c_str(), 0), ERR_NONE);
    MemFree(image);
    AlbumEntry updated = Entry(0);
    EXPECT_EQ(updated.width, 40u);
    EXPECT_EQ(updated.height, 20u);
    EXPECT_EQ(updated.bitsPerPixel, 8u);
    EXPECT_STREQ(updated.comment, "kept");
    EXPECT_STREQ(updated.keywords[2], "sea");
    EXPECT_STREQ(updated.path, entry.path);
    // The thumbnail is replaced too: 40x20 already fits, so its width is 40 and not 80.
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(Thumbnail(0).data())->biWidth, 40);
}

}  // namespace
}  // namespace albumtest
