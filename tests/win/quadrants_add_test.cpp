// The window's Add by scanning over the folder of today's bitmaps, PNG and
// JPEG files (shared/quadrantfolder.h), on one decoding thread and on one per
// core: the album holds the entries and thumbnails of the native thumbkp-cli's
// scan of the same folder byte for byte (its album is made before this suite
// runs when the build knows the native build, see quadrants_native.cmake),
// each entry the file's upright full size and each thumbnail upright.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "albumview_support.h"
#include "shared/quadrantfolder.h"
#include "shell_support.h"
#include "support/messageboxes.h"
#include "thumbkp/album/addingdialogs.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/album/thumbnail.h"
#include "thumbkp/resources/resource.h"

namespace {

using testsupport::DialogScript;

// The album's entries and thumbnail slots (the header and the pixels it
// covers), in its order.
struct AlbumContents {
    std::vector<AlbumEntry> entries;
    std::vector<std::vector<BYTE>> thumbnails;
};

AlbumContents TakeContents() {
    AlbumContents contents;
    for (DWORD index = 0; index < theAlbum.count; ++index) {
        AlbumEntry entry = {};
        EXPECT_TRUE(ReadAlbumEntry(index, &entry));
        contents.entries.push_back(entry);
        std::vector<BYTE> slot(THUMBNAIL_SLOT_SIZE, 0);
        EXPECT_EQ(CopyThumbnail(slot.data(), index), ERR_NONE);
        BITMAPINFOHEADER header;
        std::memcpy(&header, slot.data(), sizeof header);
        const size_t bytes = sizeof header + (size_t)RowStride(header) * (size_t)header.biHeight;
        slot.resize(bytes < slot.size() ? bytes : slot.size());
        contents.thumbnails.push_back(slot);
    }
    return contents;
}

// "Z:\..." for a path of the Linux file system under Wine.
std::string DriveZPath(const std::string& path) {
    std::string out = "Z:" + path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

class QuadrantFolderAdd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(shell.window, nullptr); }
    // The window's Add, answered as a user scanning the folder (and not its
    // sub-folders) with `threads` decoding threads.
    void AddByScanning(const std::string& folder, const char* threads) {
        scratch.WriteIni("Album", "ScanDir", folder.c_str());
        scratch.WriteIni("Album", "ScanSubDir", "0");
        scratch.WriteIni("Album", "ScanThreads", threads);
        DialogScript script({[&](HWND dialog) {
                                 CheckRadioButton(dialog, IDC_INPUT_SELECTING, IDC_INPUT_SCANNING, IDC_INPUT_SCANNING);
                                 return IDOK;
                             },
                             [&](HWND) { return IDOK; }});
        SendMessageA(shell.window, WM_COMMAND, IDM_ADD, 0);
        PumpAll();
        EXPECT_EQ(script.captions, (std::vector<std::string>{"Add Files by", "Select Directory"}));
    }
    ShellScratch scratch;
    ShellWindow shell{scratch};
};

TEST_F(QuadrantFolderAdd, ScanningGivesTheNativeAlbumWithUprightThumbnails) {
    AlbumContents native;
#ifdef THUMBKP_QUADRANTS_NATIVE_ALBUM
    const std::string nativeAlbum = THUMBKP_QUADRANTS_NATIVE_ALBUM;
    ASSERT_TRUE(std::filesystem::exists(nativeAlbum))
        << nativeAlbum << " is made by the test quadrants_native_album, which ctest runs ahead of this suite";
    EmptyAlbum();
    ASSERT_EQ(OpenAlbum(nullptr, DriveZPath(nativeAlbum).c_str()), ERR_NONE);
    native = TakeContents();
    ASSERT_EQ(native.entries.size(), (size_t)quadrants::kPictureCount);
#else
    std::printf("No native build known: the window's album is not compared with thumbkp-cli's.\n");
#endif

    for (const char* threads : {"1", "0"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        EmptyAlbum();
        AddByScanning(DriveZPath(quadrants::Folder()), threads);
        const AlbumContents window = TakeContents();
        ASSERT_EQ(window.entries.size(), (size_t)quadrants::kPictureCount);
        for (size_t index = 0; index < window.entries.size(); ++index) {
            const AlbumEntry& entry = window.entries[index];
            const quadrants::Picture* picture = quadrants::PictureOf(entry.path);
            ASSERT_NE(picture, nullptr) << entry.path;
            SCOPED_TRACE(picture->name);
            if (!native.entries.empty()) {
                EXPECT_EQ(std::memcmp(&entry, &native.entries[index], sizeof entry), 0)
                    << entry.path << " beside " << native.entries[index].path;
                EXPECT_TRUE(window.thumbnails[index] == native.thumbnails[index]);
            }

            EXPECT_EQ(entry.width, picture->width);
            EXPECT_EQ(entry.height, picture->height);
            EXPECT_EQ(entry.bitsPerPixel, picture->bitsPerPixel);
            DWORD width, height;
            ThumbnailSize(picture->width, picture->height, &width, &height);
            const thumbnailtest::Colours thumbnail = thumbnailtest::SlotColours(window.thumbnails[index].data());
            EXPECT_EQ(thumbnail.width, (int)width);
            EXPECT_EQ(thumbnail.height, (int)height);
            EXPECT_EQ(quadrants::MisplacedQuadrant(thumbnail, *picture), "");
        }
    }
}

}  // namespace
