// A folder of today's bitmaps, PNG and JPEG files (shared/quadrantfolder.h:
// alpha, bitfields, top-down rows, 16-bit and interlaced PNG, progressive
// JPEG, large photos stored turned with an Exif orientation) scanned into an
// album by thumbkp-cli. On one decoding thread and on several the album file
// is the same byte for byte; every entry has the file's upright full size;
// every thumbnail is upright, each quadrant where the upright picture has
// it, and close to ImageMagick's upright thumbnail of the file.
#include "album_fixtures.h"

#include <fstream>
#include <iterator>

#include "shared/quadrantfolder.h"
#include "support/shellcommand.h"

namespace albumtest {
namespace {

using quadrants::Picture;
using testsupport::Shell;

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Mean difference per channel over the dither cells allowed between our
// thumbnail and ImageMagick's of the same size: the two resize filters part
// only along the quadrants' edges (about 3 at most here), while a thumbnail
// turned or mirrored the wrong way is more than 100 away.
constexpr double kPeerTolerance = 8;

class QuadrantFolderScan : public AlbumTest {
protected:
    // thumbkp-cli's scan of the folder with `threads` into a new album;
    // the album's path.
    std::string ScanWithCli(const std::string& threads) {
        const std::string album = PathIn("scan" + threads + ".alb");
        const std::string cli = std::string(THUMBKP_BINARY_DIR) + "/bin/thumbkp-cli";
        if (!std::filesystem::exists(PathIn("empty.alb"))) {
            EXPECT_EQ(Shell(cli + " album create '" + PathIn("empty.alb") + "' --title Quadrants").status, 0);
        }
        std::filesystem::copy_file(PathIn("empty.alb"), album);
        const testsupport::ShellResult scan =
            Shell(cli + " album scan '" + album + "' '" + quadrants::Folder() + "' --threads " + threads + " 2>&1");
        EXPECT_EQ(scan.status, 0) << scan.out;
        EXPECT_EQ(scan.out, std::to_string(quadrants::kPictureCount) + " image(s) added\n");
        return album;
    }
    // Opens the album; each entry's picture, in the album's order.
    std::vector<const Picture*> OpenScanned(const std::string& album) {
        EXPECT_EQ(OpenAlbum(nullptr, album.c_str()), ERR_NONE);
        EXPECT_EQ(theAlbum.count, (DWORD)quadrants::kPictureCount);
        std::vector<const Picture*> pictures;
        for (DWORD index = 0; index < theAlbum.count; ++index) {
            pictures.push_back(quadrants::PictureOf(Entry(index).path));
            EXPECT_NE(pictures.back(), nullptr) << Entry(index).path;
            if (!pictures.back()) return {};
            for (DWORD before = 0; before < index; ++before) EXPECT_NE(pictures[before], pictures.back());
        }
        return pictures;
    }
};

TEST_F(QuadrantFolderScan, EveryEntryIsUprightAtFullSizeOnAnyNumberOfThreads) {
    const std::string one = ScanWithCli("1");
    for (const char* threads : {"4", "0"})
        EXPECT_TRUE(FileBytes(ScanWithCli(threads)) == FileBytes(one)) << threads << " threads";
    const std::vector<const Picture*> pictures = OpenScanned(one);
    for (DWORD index = 0; index < pictures.size(); ++index) {
        const Picture& picture = *pictures[index];
        SCOPED_TRACE(picture.name);
        const AlbumEntry entry = Entry(index);
        EXPECT_EQ(entry.width, picture.width);
        EXPECT_EQ(entry.height, picture.height);
        EXPECT_EQ(entry.bitsPerPixel, picture.bitsPerPixel);
        EXPECT_EQ(entry.fileSize, (DWORD)std::filesystem::file_size(quadrants::Folder() + "/" + picture.name));
        const std::vector<BYTE> slot = Thumbnail(index);
        DWORD width, height;
        ThumbnailSize(picture.width, picture.height, &width, &height);
        const thumbnailtest::Colours thumbnail = thumbnailtest::SlotColours(slot.data());
        EXPECT_EQ(thumbnail.width, (int)width);
        EXPECT_EQ(thumbnail.height, (int)height);
        EXPECT_EQ(quadrants::MisplacedQuadrant(thumbnail, picture), "");
    }
}

TEST_F(QuadrantFolderScan, ThumbnailsAreCloseToImageMagicksUprightThumbnails) {
    if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const std::vector<const Picture*> pictures = OpenScanned(ScanWithCli("0"));
    for (DWORD index = 0; index < pictures.size(); ++index) {
        const Picture& picture = *pictures[index];
        SCOPED_TRACE(picture.name);
        const thumbnailtest::Colours ours = thumbnailtest::SlotColours(Thumbnail(index).data());
        const std::string ppm = PathIn(std::string(picture.name) + ".ppm");
        ASSERT_EQ(RunCommand("convert '" + quadrants::Folder() + "/" + picture.name +
                             "' -auto-orient -background white -alpha remove -alpha off -thumbnail " +
                             std::to_string(ours.width) + "x" + std::to_string(ours.height) + "! -depth 8 '" + ppm +
                             "'"),
                  0);
        RgbPicture peer;
        ASSERT_TRUE(ReadPnm(ppm, &peer));
        ASSERT_EQ(peer.width, ours.width);
        ASSERT_EQ(peer.height, ours.height);
        thumbnailtest::Colours theirs;
        theirs.width = peer.width, theirs.height = peer.height, theirs.rgb = peer.rgb;
        EXPECT_LE(thumbnailtest::MeanDifferenceOfCells(ours, theirs), kPeerTolerance);

    }
}

}  // namespace
}  // namespace albumtest
