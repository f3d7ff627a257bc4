// The scan on decoding threads in the Win32 build: over a folder of many
// formats it gives the album of the one-thread scan byte for byte, and the
// threads leave nothing behind in the program's memory manager table.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "native/support/mixedfolder.h"
#include "shell_support.h"
#include "thumbkp/album/adding.h"
#include "thumbkp/album/album.h"
#include "thumbkp/album/albumfile.h"
#include "thumbkp/base/memory.h"

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Scans the folder into an empty album with `threads` and saves it; returns
// the album file's bytes.
std::string ScanAndSave(const std::string& folder, const std::string& album, int threads, DWORD* found) {
    EmptyAlbum();
    AlbumTask task;
    task.scanThreads = threads;
    ScanDirectory(task, folder.c_str(), 0, "*.*", true);
    *found = task.found;
    theAlbum.creationTime = 0;
    if (SaveAlbum(nullptr, album.c_str()) != ERR_NONE) return "";
    EmptyAlbum();
    return FileBytes(album);
}

TEST(ScanThreads, ManyThreadsGiveTheAlbumOfOne) {
    ShellScratch scratch;
    const std::string folder = scratch.dir + "\\pictures";
    const int pictures = testsupport::WriteMixedFolder(folder);
    ASSERT_GE(pictures, 55);
    const int handles = MemHandlesInUse();
    DWORD found = 0;
    const std::string one = ScanAndSave(folder, scratch.dir + "\\one.alb", 1, &found);
    EXPECT_EQ(found, (DWORD)pictures);
    ASSERT_GT(one.size(), 1024u);
    for (int threads : {4, 0}) {
        const std::string many = ScanAndSave(folder, scratch.dir + "\\many.alb", threads, &found);
        EXPECT_EQ(found, (DWORD)pictures) << threads;
        EXPECT_TRUE(many == one) << threads << " threads";
    }
    EXPECT_EQ(MemHandlesInUse(), handles);
}

}  // namespace
