// The album tests' fixture: a clean album and heap for every test in a scratch
// directory of its own, entries added straight into the stores, and images
// built in memory (support/imagefixtures.h) with a grey ramp for a palette.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/imagefixtures.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/base/paths.h"

namespace albumtest {

using ProgressRecorder = testsupport::RecordingProgress;

// An image of the given shape whose pixel (x, y) (y = 0 the top row) gets
// `pixel(x, y)`: a palette index for 1, 4 and 8 bits, 0xRRGGBB for 24 bits.
// The colour table of 1-, 4- and 8-bit images is `palette` (or black/white,
// a grey ramp).
inline ImageHandle MakeImage(LONG width, LONG height, WORD bits, const std::function<DWORD(LONG, LONG)>& pixel,
                             const std::vector<RGBQUAD>& palette = {}) {
    const DWORD colors = FullColorCount(bits);
    return testsupport::BuildImage(
        width, height, bits,
        [&](DWORD i) {
            RGBQUAD entry = {};
            if (i < palette.size()) {
                entry = palette[i];
            } else {
                const BYTE level = (BYTE)(colors > 1 ? i * 255 / (colors - 1) : 0);
                entry.rgbBlue = entry.rgbGreen = entry.rgbRed = level;
            }
            entry.rgbReserved = 0;
            return entry;
        },
        pixel);
}

// The header of a managed image.
inline BITMAPINFOHEADER HeaderOf(HGLOBAL image) {
    BITMAPINFOHEADER header = {};
    GetImageHeader(image, &header);
    return header;
}

// Every album test starts with an empty album, an unlimited heap and quiet
// message boxes, in a scratch directory of its own, and checks at its end that
// emptying the album gives back every block it took.
class AlbumTest : public testsupport::QuietHeapTest {
protected:
    void SetUp() override {
        QuietHeapTest::SetUp();
        EmptyAlbum();
        baselineBlocks_ = HeapLiveBlocks();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = std::filesystem::temp_directory_path() /
                     (std::string("thumbkp-album-") + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" +
                      info->name());
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override {
        HeapClearLimits();
        EmptyAlbum();
        EXPECT_EQ(HeapLiveBlocks(), baselineBlocks_) << "blocks left after EmptyAlbum";
        std::error_code error;
        std::filesystem::remove_all(directory_, error);
        QuietHeapTest::TearDown();
    }
    std::string PathIn(const std::string& name) const { return (directory_ / name).string(); }

    // Adds an image of the given shape without a file behind it under `name`.
    void AddSynthetic(const std::string& name, LONG width, LONG height, WORD bits = 24, DWORD colour = 0x336699) {
        ImageHandle image = MakeImage(width, height, bits, [&](LONG, LONG) { return colour; });
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(AddEntry(image, PathIn(name).c_str()), ERR_NONE);
        MemFree(image);
    }
    AlbumEntry Entry(DWORD index) const {
        AlbumEntry entry = {};
        ReadAlbumEntry(index, &entry);
        return entry;
    }
    std::string FileName(DWORD index) const {
        AlbumEntry entry = Entry(index);
        return std::string(entry.path + FileNameOffset(entry.path));
    }

    // Appends an entry with the given fields and a thumbnail of w x h pixels,
    // every pixel `value`, straight into the stores (no image, no file).
    void AppendRaw(const AlbumEntry& entry, LONG width = 8, LONG height = 6, BYTE value = 5) {
        DWORD index = theAlbum.count;
        DWORD needed = (index + 1) * ALBUM_ENTRY_SIZE;
        if (!theAlbum.entryStore) {
            theAlbum.entryStore = MemAlloc(MEM_FLAGS, needed);
        } else if (GlobalSize(theAlbum.entryStore) < needed) {
            theAlbum.entryStore = MemReAlloc(theAlbum.entryStore, needed, GMEM_MOVEABLE);
        }
        ASSERT_NE(theAlbum.entryStore, nullptr);
        {
            MemLockGuard store(theAlbum.entryStore);
            std::memcpy(store.as<AlbumEntry>() + index, &entry, sizeof entry);
        }
        std::vector<BYTE> thumbnail(40 + THUMBNAIL_MAX_PIXELS, value);
        BITMAPINFOHEADER header = {};
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = 8;
        header.biSizeImage = (DWORD)(((width * 8 + 31) / 32) * 4 * height);
        header.biClrUsed = header.biClrImportant = 256;
        std::memcpy(thumbnail.data(), &header, 40);
        ASSERT_EQ(StoreThumbnailData(&header, thumbnail.data() + 40, index), ERR_NONE);
        theAlbum.count = index + 1;
        theAlbum.current = theAlbum.count;
    }
    static AlbumEntry MakeEntry(const std::string& path, DWORD width = 10, DWORD height = 10) {
        AlbumEntry entry = {};
        std::strncpy(entry.path, path.c_str(), sizeof entry.path - 1);
        entry.width = width;
        entry.height = height;
        entry.bitsPerPixel = 24;
        entry.unpackedSize = ((width * 24 + 31) / 32) * 4 * height;
        return entry;
    }
    // The thumbnail of entry `index`: header and pixels.
    std::vector<BYTE> Thumbnail(DWORD index) const {
        std::vector<BYTE> slot(THUMBNAIL_SLOT_SIZE, 0);
        CopyThumbnail(slot.data(), index);
        return slot;
    }

    size_t baselineBlocks_ = 0;
    std::filesystem::path directory_;
};

}  // namespace albumtest
