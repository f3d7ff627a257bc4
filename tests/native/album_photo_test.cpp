// Large photos in albums: the JPEG decoded reduced for the thumbnail, the
// entry keeping the file's full (upright) width, height and sizes, and the
// thumbnail close to the one made from the full-size decode.
#include "album_fixtures.h"

#include <cmath>
#include <cstdlib>

#include "shared/thumbnailcolours.h"
#include "support/exiffiles.h"
#include "support/jpegfiles.h"
#include "support/shellcommand.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/formats/readimage.h"

namespace albumtest {
namespace {

// A photograph-like picture: smooth colour fields with a gentle ripple.
RgbPicture SmoothPhoto(int width, int height) {
    // Rows run from the top, three bytes a pixel in red, green, blue order and without padding.
    // The picture is computed, so every run gives the encoder the same pixels.
    RgbPicture picture{width, height, {}};
    picture.rgb.reserve((size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // u and v run from 0 to just under 1, so the colour fields stretch with the picture;
            // only the ripple in green is tied to pixels, one wave in about 126 columns.
            const double u = (double)x / width, v = (double)y / height;
            // Offsets and amplitudes keep red and green within 28 to 228 and blue within 20 to
            // 220, so the casts to uint8_t below can't wrap round and put hard edges into the
            // picture.
            const int red = (int)(128 + 100 * std::sin(6.0 * u + 2.0 * v));
            const int green = (int)(128 + 90 * std::cos(4.0 * v - 3.0 * u) + 10 * std::sin(x * 0.05));
            const int blue = (int)(120 + 100 * std::sin(9.0 * u * v + 1.0));
            picture.rgb.insert(picture.rgb.end(), {(uint8_t)red, (uint8_t)green, (uint8_t)blue});
        }
    return picture;
}

// The shorter side decides: 64000 x 640 is reduced by 8, while 639 x 4000 stays whole because one
// side is under 8 * 80 = 640.
TEST(ThumbnailReduction, OnlyPicturesEightTimesTheThumbnailSideAreReduced) {
    const struct {
        DWORD width, height;
        int reduction;
    } cases[] = {
        {4000, 3000, 8}, {640, 640, 8},  {3000, 4000, 8}, {64000, 640, 8}, {639, 4000, 1},
        {4000, 639, 1},  {320, 240, 1},  {80, 80, 1},     {1, 1, 1},       {65535, 65535, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThumbnailReduction(c.width, c.height), c.reduction) << c.width << "x" << c.height;
        // The reduced picture still holds the thumbnail.
        DWORD width, height;
        ThumbnailSize(c.width, c.height, &width, &height);
        // A reduced side is rounded up, as a partly filled last block still gives a pixel. 640 x
        // 640 becomes exactly 80 x 80, with nothing to spare.
        EXPECT_GE((c.width + c.reduction - 1) / c.reduction, width);
        EXPECT_GE((c.height + c.reduction - 1) / c.reduction, height);
    }
}

class AlbumPhotos : public AlbumTest {
protected:
    void SetUp() override {
        // The base set-up comes before the skip because TearDown runs for a skipped test too and
        // needs the block baseline and the directory.
        AlbumTest::SetUp();
        if (!HaveProgram("cjpeg")) GTEST_SKIP() << "cjpeg is not installed";
    }
};

// Tolerance of the reduced thumbnail: at most this mean difference per
// channel over the dither's cells (the cube's steps are 51 apart; this
// picture comes to about 1).
constexpr double kCellTolerance = 3.0;

TEST_F(AlbumPhotos, LargePhotosKeepTheirSizeAndGetThumbnailsCloseToTheFullDecode) {
    // Both sides are over 640, so the reduction applies in either orientation, and both divide by
    // 8, giving 161 x 121.
    const jpegtest::Bytes plain = jpegtest::CjpegFile(SmoothPhoto(1288, 968), "-quality 90 -sample 2x2");
    ASSERT_FALSE(plain.empty());
    const struct {
        const char* name;
        int orientation;
        DWORD width, height;  // upright
        LONG thumbnailWidth, thumbnailHeight;
    } photos[] = {
        {"level.jpg", 1, 1288, 968, 80, 60},
        {"turned.jpg", 6, 968, 1288, 60, 80},
        {"mirrored.jpg", 7, 968, 1288, 60, 80},
    };
    std::vector<std::string> paths;
    for (const auto& photo : photos) {
        paths.push_back(PathIn(photo.name));
        // Orientation 1 is written without an Exif segment, so the plain file is covered as well;
        // 6 and 7 swap width and height when turned upright.
        WriteFileBytes(paths.back(), photo.orientation == 1 ? plain
                                                            : exiftest::WithExifSegment(
                                                                  plain, exiftest::OrientationTiff(
                                                                             (uint16_t)photo.orientation, false)));
    }
    // The pointers lead into the strings of `paths`, so they are taken only once that vector has
    // stopped growing.
    std::vector<const char*> names;
    for (const std::string& path : paths) names.push_back(path.c_str());
    AlbumTask task;
    ASSERT_EQ(AddSelectedFiles(task, names.data(), (DWORD)names.size()), ERR_NONE);
    ASSERT_EQ(theAlbum.count, 3u);
    for (DWORD index = 0; index < 3; ++index) {
        const auto& photo = photos[index];
        const AlbumEntry entry = Entry(index);
        EXPECT_EQ(entry.width, photo.width) << photo.name;
        EXPECT_EQ(entry.height, photo.height) << photo.name;
        EXPECT_EQ(entry.bitsPerPixel, 24u) << photo.name;
        // Rows of 24-bit pixels are rounded up to 4 bytes: 1288 * 3 = 3864 needs no padding, and
        // 3864 * 968 = 3740352.
        EXPECT_EQ(entry.unpackedSize, (photo.width * 3 + 3) / 4 * 4 * photo.height) << photo.name;
        EXPECT_EQ(entry.fileSize, (DWORD)ReadFileBytes(paths[index]).size()) << photo.name;

        // The album's read: reduced to an eighth, upright.
        ReadReduction read;
        read.choose = ThumbnailReduction;
        ImageHandle reduced = nullptr;
        ASSERT_EQ(ReadImage(paths[index].c_str(), &reduced, READTYPE_JPG, nullptr, 0, FALSE, &read), ERR_NONE);
        EXPECT_EQ(read.reduction, 8) << photo.name;
        EXPECT_EQ(read.fullWidth, photo.width) << photo.name;
        EXPECT_EQ(HeaderOf(reduced).biWidth, (LONG)(photo.width + 7) / 8) << photo.name;
        EXPECT_EQ(HeaderOf(reduced).biHeight, (LONG)(photo.height + 7) / 8) << photo.name;
        // Freed by hand, since TearDown counts the heap blocks left over.
        MemFree(reduced);

        // The viewers' read: the whole picture, upright.
        ImageHandle full = nullptr;
        ASSERT_EQ(ReadImage(paths[index].c_str(), &full, READTYPE_JPG, nullptr, 0, FALSE), ERR_NONE);
        EXPECT_EQ(HeaderOf(full).biWidth, (LONG)photo.width) << photo.name;
        EXPECT_EQ(HeaderOf(full).biHeight, (LONG)photo.height) << photo.name;
        HGLOBAL reference = nullptr;
        ASSERT_EQ(MakeThumbnail(full, &reference), ERR_NONE);
        MemFree(full);
        // Holds the reference until the end of this pass, also when an ASSERT below returns early.
        MemOwner referenceOwner(reference);
        const BITMAPINFOHEADER referenceHeader = HeaderOf(reference);
        thumbnailtest::Colours expected;
        {
            MemLockGuard lock(reference);
            expected = thumbnailtest::CubeColours(referenceHeader, ImageBits(lock.get()));
        }

        const std::vector<BYTE> slot = Thumbnail(index);
        BITMAPINFOHEADER header;
        // In the slot the pixels follow the 40-byte header directly, with no colour table between
        // them.
        std::memcpy(&header, slot.data(), sizeof header);
        // The cells can be compared only between thumbnails of the same shape, so a difference in
        // size ends the test here.
        ASSERT_EQ(header.biWidth, photo.thumbnailWidth) << photo.name;
        ASSERT_EQ(header.biHeight, photo.thumbnailHeight) << photo.name;
        ASSERT_EQ(referenceHeader.biWidth, header.biWidth);
        ASSERT_EQ(referenceHeader.biHeight, header.biHeight);
        const thumbnailtest::Colours ours = thumbnailtest::CubeColours(header, slot.data() + sizeof header);
        EXPECT_LE(thumbnailtest::MeanDifferenceOfCells(ours, expected), kCellTolerance) << photo.name;
    }
}

}  // namespace
}  // namespace albumtest
